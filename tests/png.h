// SPDX-License-Identifier: Zlib
// Reads a PNG file of 8-bit RGB or RGBA, not interlaced, as screenshots
// come, into its pixels; enough to compare two pictures pixel for pixel.
#ifndef ZOREZ_TESTS_PNG_H
#define ZOREZ_TESTS_PNG_H

#include <string>
#include <vector>

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;  // three bytes a pixel, row after row
    std::string error;               // set when the file could not be read
};

Picture ReadPng(const std::string& path);

#endif

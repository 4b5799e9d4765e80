// SPDX-License-Identifier: Zlib
// Pictures from PNG files, for comparing screens pixel for pixel.
#ifndef ZOREZ_TESTS_PNG_READ_H
#define ZOREZ_TESTS_PNG_READ_H

#include <string>
#include <vector>

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top down
};

// Reads a PNG file of any colour type as 8-bit RGB; fails the current
// test, naming the file and the cause, and returns an empty picture when
// it cannot.
Picture ReadPng(const std::string& path);

// Empty when the pictures are the same size and every pixel is equal;
// otherwise how many pixels differ and where the first one is.
std::string PictureDifference(const Picture& seen, const Picture& expected);

#endif

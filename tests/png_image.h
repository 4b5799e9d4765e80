// SPDX-License-Identifier: Zlib
// Pictures as PNG files, written with stored (uncompressed) deflate
// blocks, in 4-bit indexed colour when they have sixteen colours or
// fewer and in 8-bit RGB otherwise, and read back when written that way.
#ifndef ZOREZ_TESTS_PNG_IMAGE_H
#define ZOREZ_TESTS_PNG_IMAGE_H

#include <string>
#include <vector>

#include "support.h"

struct RgbImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgb;  // three bytes a pixel, row after row
};

Bytes EncodePng(const RgbImage& picture);

// Reads a PNG file as EncodePng writes them: 8-bit RGB or 4-bit indexed
// colour, not interlaced, stored deflate blocks and no filters; anything
// else is refused with the reason in `why`.
bool DecodePng(const Bytes& png, RgbImage* picture, std::string* why);

#endif

// SPDX-License-Identifier: Zlib
// Pictures as PNG files. The writer stores the image data in stored
// (uncompressed) deflate blocks, without filters, as two-bit palette
// indices for four colours or fewer, four-bit ones for sixteen or fewer
// and 8-bit RGB otherwise. The reader takes what the writer writes and
// what the emulators' screenshots hold: 8-bit RGB or RGBA, or palette
// indices of 1, 2, 4 or 8 bits, not interlaced, with any row filters;
// compressed image data needs zlib (ZOREZ_HAVE_ZLIB), stored blocks not.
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

// Reads a PNG file's pixels; anything it cannot read is refused with the
// reason in `why`.
bool DecodePng(const Bytes& png, RgbImage* picture, std::string* why);

// Reads the PNG file at `path`; the reason for a refusal names the file.
bool ReadPng(const std::string& path, RgbImage* picture, std::string* why);

// Empty when both pictures have the same size and every pixel is equal;
// otherwise the sizes, or how many pixels differ and where the first is.
std::string PixelDifference(const RgbImage& seen, const RgbImage& expected);

#endif

// SPDX-License-Identifier: Zlib
// Loading a packer's input: the whole file in one heap block.
#ifndef ZOREZ_INPUT_H
#define ZOREZ_INPUT_H

#include <cstdint>
#include <cstdio>

// The input's data as loaded.
struct Loaded {
    unsigned char* data;
    int32_t length;
};

// Loads the whole input, whose stream is open, into one heap block with
// a spare byte after the data: a block of its size + 1 bytes when the
// system knows the size, else one that grows until the stream ends.
// Returns true with `*loaded` filled in (free() its data); prints the
// "ERROR! :: " line and returns false when the input cannot be read or
// held, or holds more than a signed 32-bit offset can reach.
bool LoadInput(FILE* input, const char* path, Loaded* loaded);

#endif

// SPDX-License-Identifier: Zlib
// zorez-unpack's packed file, read a block at a time, so that memory stays
// the same whatever the size of the file.
#ifndef ZOREZ_BLOCK_READER_H
#define ZOREZ_BLOCK_READER_H

#include <cstddef>
#include <cstdio>

#include "unpack_fault.h"

// The bytes held at a time; also how much of an input that cannot go back
// (a pipe) is looked at to tell a listing from a binary stream.
const size_t BlockSize = 1 << 16;

// `at` is the next byte to use; `base` is the offset in the file of
// block[0].
struct BlockInput {
    FILE* file;
    const char* path;
    unsigned char block[BlockSize];
    size_t size, at;
    Count base;
    bool failed;  // a read failed
    int cause;    // its errno
};

// Makes `input` read `file`, named `path`, from where the file stands;
// `file` must not have been read yet, as its own buffer is turned off.
void StartBlockInput(BlockInput* input, FILE* file, const char* path);

// Returns the bytes in the block not used yet.
size_t BytesLeft(const BlockInput& input);

// Keeps the bytes not used yet and reads more behind them, until the
// block is full or the file ends. Returns false once a read has failed,
// with `failed` set and its errno in `cause`.
bool RefillBlock(BlockInput* input);

// Returns true when `n` bytes are at hand, reading more if need be; fewer
// are at hand only at the end of the file or after a failure.
bool NeedBytes(BlockInput* input, size_t n);

// Goes back to the start of the file, with an empty block. Returns false,
// with `failed` and `cause` set, when the file cannot go back.
bool RewindBlockInput(BlockInput* input);

// Fills in `fault` as the failed read of `input`.
void NoteReadFault(const BlockInput& input, UnpackFault* fault);

#endif

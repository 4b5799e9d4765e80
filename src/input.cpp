// SPDX-License-Identifier: Zlib
#include "input.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "fileio.h"
#include "refusals.h"

// The most bytes an input may hold: offsets are signed 32-bit.
static const size_t LargestInput = INT32_MAX;

// The first block for an input whose size shows only as it is read (a
// pipe, a FIFO, a /proc file).
static const size_t FirstBlock = 64 << 10;

static void PrintTooLarge(const char* path, long long size)
{
    printf("ERROR! :: Input file too large : %s : %lld bytes, "
           "the limit is %ld\n", Shown(path), size, static_cast<long>(INT32_MAX));
}

// Returns a block of `capacity` bytes holding the `kept` bytes of `old`,
// which it frees; prints the error and returns nullptr when there is none.
static unsigned char* Grow(unsigned char* old, size_t kept, size_t capacity)
{
    unsigned char* block = static_cast<unsigned char*>(AllocateLarge(capacity));
    if (!block) {
        printf("ERROR! :: Cannot allocate memory for the input file : "
               "%lld KB\n", static_cast<long long>(capacity / 1024));
    } else if (kept > 0) {
        memcpy(block, old, kept);
    }
    free(old);
    return block;
}

bool LoadInput(FILE* input, const char* path, Loaded* loaded)
{
    const long long size = StreamSize(input);
    if (size > static_cast<long long>(LargestInput)) {
        PrintTooLarge(path, size);
        return false;
    }
    size_t capacity = size > 0 ? static_cast<size_t>(size) + 1 : FirstBlock;
    unsigned char* buffer = Grow(nullptr, 0, capacity);
    if (!buffer)
        return false;
    // Reads until the stream ends; a file larger than it said (one that
    // grows meanwhile, a /proc file) makes the block grow, up to one byte
    // past the limit, so that nothing is read for ever.
    size_t used = 0;
    for (;;) {
        used += fread(buffer + used, 1, capacity - used, input);
        if (used < capacity || capacity > LargestInput)
            break;
        const size_t larger = capacity > LargestInput / 2 ? LargestInput + 1 : capacity * 2;
        if (!(buffer = Grow(buffer, used, larger)))
            return false;
        capacity = larger;
    }
    if (ferror(input)) {
        PrintReadFailure(path);
        free(buffer);
        return false;
    }
    if (used > LargestInput) {
        PrintTooLarge(path, static_cast<long long>(used));
        free(buffer);
        return false;
    }
    loaded->data = buffer;
    loaded->length = static_cast<int32_t>(used);
    return true;
}

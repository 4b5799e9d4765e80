// SPDX-License-Identifier: Zlib
// The run scanner and the writer of the stream's tokens (stream.h).
//
// Each token goes at once to the writer of the export mode in `format`:
// its raw bytes in binary mode, the text listing writer otherwise.
#ifndef ZOREZ_ENCODER_H
#define ZOREZ_ENCODER_H

#include <cstdint>
#include <cstdio>

// Returns true when encoding positions start to end - 1 of `length` bytes
// of data reads only positions inside the data: the range is empty
// (start >= end) or it lies within 0 .. length.
bool RangeInsideData(int32_t length, int32_t start, int32_t end);

// Scans data[start .. end - 1] left to right in one greedy pass and writes
// its tokens to `out` through the writer of `format`; the end marker is
// not written; every token is in `out` when it returns. A run that starts
// before `end` is measured over the whole data and may cover bytes at or
// past `end`. Returns false, writing
// nothing, when RangeInsideData() is false; no byte outside
// data[0 .. length - 1] is ever read.
bool EncodeRange(const unsigned char* data, int32_t length, int32_t start,
                 int32_t end, FILE* out);

// Writes the end marker through the writer of the export mode in `format`.
void WriteEndMarker(FILE* out);

#endif

// SPDX-License-Identifier: Zlib
// zorez-unpack's decode loop: a packed file, binary stream or listing,
// back into the bytes it stands for, checked token by token, with the
// margin that unpacking it in place needs.
#ifndef ZOREZ_DECODE_H
#define ZOREZ_DECODE_H

#include <cstdio>

#include "block_reader.h"
#include "form.h"
#include "listing_reader.h"

// A packed file as it is read: its bytes, its form, and for a listing
// the values read from its text.
struct PackedInput {
    BlockInput bytes;
    PackedForm form;
    ListingReader listing;
};

struct Unpacked {
    Count streamSize;  // the stream's bytes, end marker included
    Count size;        // the bytes it unpacks to
    Count margin;      // the in-place margin
};

// Decodes the whole stream of `input` into `output`, writing the bytes as
// they are decoded, a block at a time. Returns true with `*result` filled
// in for a whole, valid stream. Returns false with `*fault` filled in for
// one that is malformed (BadToken, or NoValue in a listing), ends without
// its end marker (NoEndMarker) or goes on after it (AfterEnd), each with
// its place, and for an input that cannot be read (ReadFailed) or an
// output that cannot be written (WriteFailed). The bytes before a fault
// may have been written.
bool Decode(PackedInput* input, FILE* output, Unpacked* result, UnpackFault* fault);

#endif

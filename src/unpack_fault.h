// SPDX-License-Identifier: Zlib
// What zorez-unpack's core returns when a packed file cannot be unpacked:
// the kind of fault, its cause and where it lies. The core never prints;
// the front end prints the fault through refusals.h.
#ifndef ZOREZ_UNPACK_FAULT_H
#define ZOREZ_UNPACK_FAULT_H

typedef unsigned long long Count;

// A place in the text: line and column counted from 1, a column for each
// byte.
struct Position {
    Count line, column;
};

enum class FaultKind {
    None,
    ReadFailed,   // the packed file could not be read, errno `cause`
    WriteFailed,  // the output could not be written, errno `cause`
    NoValue,      // listing text that is neither a value nor a separator
    BadToken,     // a marker followed by `code`: 01, FC to FE, or FF not
                  // followed by 80 FF
    NoEndMarker,  // the stream ends without its end marker
    AfterEnd      // `extra` bytes follow the end marker
};

// The fault and its place: for a fault of the stream's bytes, `offset` in
// a binary stream or the `position` of the value in a listing; for
// NoValue, the `position` of the text.
struct UnpackFault {
    FaultKind kind;
    int cause;           // errno of a failed read or write
    unsigned char code;  // BadToken: the byte after the marker
    Count extra;         // AfterEnd: the bytes after the end marker
    bool inListing;      // the place is `position`, not `offset`
    Count offset;
    Position position;
};

#endif

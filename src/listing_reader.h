// SPDX-License-Identifier: Zlib
// The reader of the listings that listing.h writes, for zorez-unpack: the
// values of an ASM listing (".db #0x41,#0x42") or of a C one
// (" 0x41, 0x42"), with blanks, commas and line ends of any kind (LF,
// CR LF, a lone CR) between them, each value with its place in the text.
#ifndef ZOREZ_LISTING_READER_H
#define ZOREZ_LISTING_READER_H

#include <cstddef>

#include "block_reader.h"

// The values held at a time.
const size_t ListingValues = 4096;

// A block of the listing's values with the place of each, and what
// reading its text has met so far.
struct ListingReader {
    unsigned char values[ListingValues];
    Position positions[ListingValues];
    Position next;  // that of the next byte of text
    bool afterCR;   // the last byte was CR: an LF now ends no line
    bool isAsm;     // a ".db" or a "#" was met
};

// Makes `reader` ready for a listing's first byte.
void StartListingReader(ListingReader* reader);

// Returns true for a byte a listing may hold: printable ASCII, blanks
// and line ends.
bool IsListingText(unsigned char c);

// Moves the values from index `used` to `*count` to the front of the
// block and reads values from `input` behind them until the block is full
// or the text ends; `*count` becomes the number of values held, those
// before a fault included. Returns false with `*fault` filled in when the
// input cannot be read (ReadFailed) or holds text that is neither a value
// nor a separator (NoValue, at its place); `*fault` is untouched on true.
bool ReadListingValues(BlockInput* input, ListingReader* reader, size_t used, size_t* count,
                       UnpackFault* fault);

#endif

// SPDX-License-Identifier: Zlib
// The ZOR-EZ stream: a sequence of tokens closed by an end marker.
//
//   literal       v            one byte v, any value but 0x80
//   run token     80 n v       n copies of v, 2 <= n <= 251, v any value
//   escape token  80 00        one byte 0x80
//   end marker    80 FF 80 FF  the end of the stream
//
// The count and value bytes of a run token are never escaped. There is no
// header, length or checksum. The packer writes streams, zorez-unpack and
// the depackers read them; this header is the one place of its constants.
#ifndef ZOREZ_STREAM_H
#define ZOREZ_STREAM_H

#include <cstdint>

const unsigned char ControlCode = 0x80;  // first byte of every non-literal
const unsigned char EscapeCode = 0x00;   // after the marker: one byte 0x80
const unsigned char EndCode = 0xFF;      // after the marker: the end marker
const int32_t LongestRun = 251;          // longest run one token holds

#endif

// SPDX-License-Identifier: Zlib
// Intel HEX, as the simulators and sdcc's tools load programs and data:
// the one writer the tests (support.h's WriteIntelHex) and the target
// benchmarks (through write_ihx) share.
#ifndef ZOREZ_TESTS_INTEL_HEX_H
#define ZOREZ_TESTS_INTEL_HEX_H

#include <string>

// Returns `image` as the text of an Intel HEX file placed from address
// `base` on: data records of 16 bytes at most, then the end record; each
// line ends in a line feed. The addresses are taken modulo 64 KiB.
std::string IntelHex(const std::string& image, unsigned base);

#endif

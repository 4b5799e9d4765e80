// SPDX-License-Identifier: Zlib
// The inputs every depacker in a simulator is proven on, and what zorez
// and zorez-unpack make of one.
#ifndef ZOREZ_TESTS_CORPUS_H
#define ZOREZ_TESTS_CORPUS_H

#include <ostream>
#include <string>
#include <vector>

#include "support.h"

struct Sample {
    std::string name;
    Bytes data;
};

// Fixtures and generated inputs rich in runs, 0x80 bytes, runs of 251 and
// 252 and stretches that cross 256-byte pages.
std::vector<Sample> Corpus();

void PrintTo(const Sample& s, std::ostream* os);

// A sample packed by zorez (in `dir`: in.bin, stream.bin, listing.asm,
// listing.inc) and unpacked by zorez-unpack, with the margin it printed.
struct Packed {
    Bytes stream;
    Bytes expected;
    size_t margin = 0;
};

// Fails the current test when a program fails.
Packed PackSample(const TempDir& dir, const Bytes& data);

#endif

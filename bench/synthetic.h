// SPDX-License-Identifier: Zlib
// Generated inputs for the benchmarks: the same bytes for the same kind,
// size and seed on every machine.
#ifndef ZOREZ_BENCH_SYNTHETIC_H
#define ZOREZ_BENCH_SYNTHETIC_H

#include <cstddef>
#include <string>

enum class SyntheticKind {
    Random,    // uniformly random bytes: almost all literals
    Graphics,  // runs of 2 to 300 equal bytes (0x80 among them) between
               // short stretches of random bytes
    Zeros      // one long run
};

// Returns false for a name that is none of "random", "graphics", "zeros".
bool ParseSyntheticKind(const std::string& name, SyntheticKind* kind);

// Returns `size` bytes of the kind.
std::string MakeSynthetic(SyntheticKind kind, size_t size);

#endif

// SPDX-License-Identifier: Zlib
// Programs in ucsim's sz80 simulator, as a Z80 or as the Game Boy's
// LR35902: run until they halt, then read back the memory they left.
#ifndef ZOREZ_TESTS_SZ80_H
#define ZOREZ_TESTS_SZ80_H

#include <string>
#include <vector>

#include "support.h"

// The simulated memory after a run, as far as it was dumped.
struct Machine {
    std::vector<int> memory = std::vector<int>(0x10000, -1);  // -1: not dumped
    long ticks = -1;

    // Fails the current test for a byte that was not dumped.
    Bytes Read(unsigned address, size_t size) const;
    unsigned Word(unsigned address) const;  // little-endian
};

struct Region {
    unsigned address;
    size_t size;
};

// The CPU the simulator plays, and the memory it names in a dump.
struct SimulatedCpu {
    const char* options;  // on sz80's command line
    const char* memory;
};
const SimulatedCpu Z80Cpu = {"", "rom"};
const SimulatedCpu GameBoyCpu = {"-t LR35902", "xram"};

// Runs the Intel HEX program in `dir` until it halts, then dumps the
// regions. A routine gone wrong can run for ever: the simulator is given a
// minute, some thousand times what any test program takes.
Machine RunInSimulator(const TempDir& dir, const std::string& ihx, const std::vector<Region>& dumps,
                       const SimulatedCpu& cpu = Z80Cpu);

#endif

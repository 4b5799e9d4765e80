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
    const char* setup = "";  // commands run before the program
};
const SimulatedCpu Z80Cpu = {"", "rom"};
// sz80 stops a Z80 program whose stack pointer goes below its sp_limit
// (0xf000 by default), as a stack overflow: a routine that moves the
// stack pointer into its output on purpose runs with no such limit.
const SimulatedCpu Z80CpuAnyStack = {"", "rom", "sp_limit=0\n"};
const SimulatedCpu GameBoyCpu = {"-t LR35902", "xram"};

// Runs the Intel HEX program in `dir` until it halts, then dumps the
// regions. A routine gone wrong can run for ever: the simulator is given a
// minute, some thousand times what any test program takes.
Machine RunInSimulator(const TempDir& dir, const std::string& ihx, const std::vector<Region>& dumps,
                       const SimulatedCpu& cpu = Z80Cpu);

// The T-states from each write to a port to the next, as sz80 counts
// them, of the Intel HEX program main.ihx in `dir`, which makes `writes`
// writes and then halts; the first write's own time from the start is
// left out.
std::vector<long> GapsBetweenWrites(const TempDir& dir, size_t writes);

#endif

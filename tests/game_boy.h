// SPDX-License-Identifier: Zlib
// Cartridges in libmgba through the tests' own runner (gb_run): it runs a
// ROM headless until the program reaches an address or a number of frames
// has passed, then prints whether it got there ("done: yes") and the
// memory it was asked to dump, sixteen bytes a line ("c000: 5a 61 ...").
#ifndef ZOREZ_TESTS_GAME_BOY_H
#define ZOREZ_TESTS_GAME_BOY_H

#include <string>
#include <vector>

#include "support.h"

// One --dump of a run: where it began and the bytes it read.
struct GameBoyDump {
    unsigned address = 0;
    Bytes bytes;
};

struct GameBoyRun {
    RunResult result;                // the runner's exit status and console text
    bool done = false;               // the program reached the --until address
    std::vector<GameBoyDump> dumps;  // in the order the runner printed them
    std::vector<int> memory = std::vector<int>(0x10000, -1);  // every dumped byte
                                     // by address (the last dump of it), -1 if none
    // `size` bytes from `address`, each expected to have been dumped.
    Bytes Read(unsigned address, size_t size) const;
    // The little-endian word at `address`.
    unsigned Word(unsigned address) const;
};

// Runs the runner `runner` with `args` (the ROM, --frames, --until,
// --bank, --dump ...) in `folder` (empty: the test's own) and reads back
// what it printed. It checks nothing: the caller checks the exit status.
GameBoyRun RunGameBoy(const std::string& runner, const std::vector<std::string>& args,
                      const std::string& folder = "");

#endif

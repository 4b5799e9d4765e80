// SPDX-License-Identifier: Zlib
// Cartridges in MAME, headless: the machine runs as fast as it can, with
// no window and no sound, and a Lua script of the test's own watches it
// frame by frame, reads its memory into files and ends the run.
#ifndef ZOREZ_TESTS_MAME_H
#define ZOREZ_TESTS_MAME_H

#include <string>
#include <vector>

#include "support.h"

// The MAME program: Debian puts it in /usr/games, which is not on PATH.
// Empty when it is not installed.
std::string FindMame();

// What a test needs to skip with: empty when MAME and the data of
// `system` (as `mame -listfull` names it) are there.
std::string MameMissing(const std::string& system);

struct MameRun {
    RunResult result;  // MAME's exit status and console text
    bool ended = false;  // the script called zorez_end, not a limit
    int status = -1;  // the status it passed
};

// Runs `system` with `cartridge`, both in `dir`, and the Lua `script`,
// with `dir` as MAME's working folder and home: files the script writes
// land there, the snapshot as snapshot.png. MAME reads no configuration
// of the user's. The script is called after these helpers:
//   zorez_cpu              the main CPU's program space, where its tag
//                          is :maincpu (nil otherwise: the SG-1000's is :z80)
//   zorez_space(tag, name) any device's address space
//   zorez_dump(space, from, length, file)   bytes into a file
//   zorez_snapshot()       MAME's own picture of the screen
//   zorez_each_frame(fn)   fn(frame number) after every frame
//   zorez_end(status)      ends the run at once with that status
// The run ends with status 3 after `frames` frames, and in any case
// after a minute of the machine's time. `options` go to MAME after the
// others (-debug -debugger none, for a script that uses the debugger).
MameRun RunMame(const TempDir& dir, const std::string& system, const std::string& cartridge,
                const std::string& script, int frames = 600, const std::vector<std::string>& options = {});

#endif

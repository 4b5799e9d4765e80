// SPDX-License-Identifier: Zlib
// Cartridge programs on an emulated MSX, headless, in openMSX with the
// free C-BIOS: the cartridges run one after the other in one emulator
// process, and each has memory blocks read back when its program says
// it is done by writing any byte to I/O port 0x2E (MsxDonePort), or when
// the time for a screenshot of it has come.
#ifndef ZOREZ_TESTS_OPENMSX_H
#define ZOREZ_TESTS_OPENMSX_H

#include <string>
#include <vector>

#include "support.h"

// The port that a cartridge program writes to when its work is done:
// nothing on an MSX answers there.
const unsigned MsxDonePort = 0x2E;

// A block of one of openMSX's debuggables: "memory" (what the CPU sees
// at that moment) or "VRAM", for example.
struct MsxBlock {
    std::string debuggable;
    unsigned address;
    size_t size;
};

struct MsxCartridge {
    std::string rom;              // a plain ROM image, mapped from 0x4000 in slot 1
    std::vector<MsxBlock> reads;  // read back when the program is done
    double seconds = 10;          // emulated seconds it may take, the C-BIOS logo
                                  // (some 2.7 seconds) included
    // When set, the program is not waited for: after `seconds` the screen,
    // border included, is saved as this PNG file in the run's folder, and
    // then the blocks are read back.
    std::string screenshot;
};

struct MsxOutcome {
    bool done = false;            // false: it did not write to MsxDonePort in time,
                                  // or no screenshot was saved
    std::vector<Bytes> blocks;    // as asked, when done
    long tooFastVramAccesses = 0; // VRAM accesses faster than the real VDP allows
};

// Why no MSX can be emulated here, or an empty string.
std::string OpenMsxMissing();

// Runs each cartridge in turn, from a reset, on the machine named (an
// openMSX machine configuration); the files go to `dir`. Fails the
// current test when the emulator fails. The video is drawn only when a
// cartridge wants a screenshot.
std::vector<MsxOutcome> RunOnMsx(const TempDir& dir, const std::vector<MsxCartridge>& cartridges,
                                 const std::string& machine = "C-BIOS_MSX1");

// A ROM image of `size` bytes from an Intel HEX file placed at 0x4000 on,
// padded with zeros; fails the current test when the program lies
// outside it.
Bytes MsxRomFromIntelHex(const std::string& ihx, size_t size = 0x4000);

#endif

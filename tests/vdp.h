// SPDX-License-Identifier: Zlib
// Programs on emulated machines with a TMS9918-family VDP, run headless
// through the shared runners: an MSX1 in openMSX with C-BIOS, which flags
// every VRAM access faster than the VDP allows, and the SG-1000, the Mark
// III (the Master System's VDP) and the Game Gear in MAME.
// The program says it is done as VdpDoneSource has it: by storing
// DoneFlag at the machine's doneAddress (and, on the MSX, writing to
// MsxDonePort); the run then reads back the whole video memory and the
// RAM from the flag on.
#ifndef ZOREZ_TESTS_VDP_H
#define ZOREZ_TESTS_VDP_H

#include <ostream>
#include <string>

#include "support.h"

const unsigned VramSize = 0x4000;
const unsigned DoneFlag = 0xA5;

struct VdpMachine {
    const char* name;
    unsigned dataPort, controlPort;
    unsigned romBase;      // where the cartridge's first byte lies
    unsigned doneAddress;  // in RAM; the 16 bytes from here are read back
    bool mode4 = false;    // the Sega VDP of the Master System and the Game Gear, in its own mode
};
const VdpMachine Msx = {"msx", 0x98, 0x99, 0x4000, 0xE000};
const VdpMachine Sg1000 = {"sg1000", 0xBE, 0xBF, 0x0000, 0xC000};
// The Mark III, whose VDP is the Master System's, and the Game Gear.
const VdpMachine MarkIII = {"sg1000m3", 0xBE, 0xBF, 0x0000, 0xC000, true};
const VdpMachine GameGear = {"gamegear", 0xBE, 0xBF, 0x0000, 0xC000, true};

void PrintTo(const VdpMachine& m, std::ostream* os);

// Why the machine cannot be run here, or "" when it can.
std::string EmulatorMissing(const VdpMachine& machine);

struct VdpRun {
    bool done = false;      // the program stored its flag in time
    Bytes vram;             // all of it, when done
    Bytes ram;              // the 16 bytes from doneAddress, when done
    long tooFast = -1;      // openMSX: VRAM accesses it flagged as too fast
    std::string log;        // what went wrong, for a failure message
};

// Runs the cartridge (its bytes from romBase on) until the program stores
// its flag, at most some emulated seconds.
VdpRun RunCartridge(const TempDir& dir, const VdpMachine& machine, const Bytes& rom);

// Runs the MSX cartridge for `seconds` of emulated time, then saves the
// screen, border included, as the PNG file `png` in `dir` and reads VRAM
// back; `done` says that it got there.
VdpRun ScreenshotOfMsxCartridge(const TempDir& dir, const Bytes& rom, double seconds, const std::string& png);

// The cartridge from an Intel HEX file linked at the machine's romBase:
// 16 KiB (or 32 KiB when the program needs it), padded with FF.
Bytes CartridgeImage(const VdpMachine& machine, const std::string& ihx);

// Assembler source that sets up the VDP in Graphics II (Screen 2), or in
// mode 4 on the Sega VDP, with
// the display on or off, fills all of VRAM with GuardByte(address) and
// leaves the write address at `vramAddress`; at most 48 T-states and never
// less than 29 between two writes, so that it is safe with the display on.
std::string VdpSetupSource(const VdpMachine& machine, bool displayOn, unsigned vramAddress);

// Assembler source that says the program is done, on that machine, and
// parks the CPU.
std::string VdpDoneSource(const VdpMachine& machine);

// What the setup leaves at each VRAM address.
char GuardByte(unsigned address);

#endif

// SPDX-License-Identifier: Zlib
// Harnesses for the NES, in MAME, and the Lua script that reads them.
//
// A harness hands over after each step: it writes the step's number to
// its Ready byte and waits until the script, having read the memory,
// writes the same number to Ack, the byte after Ready; $FF in Ready: all
// done. What the step leaves for the script lies from Results on, the
// byte after Ack.
#ifndef ZOREZ_TESTS_NES_H
#define ZOREZ_TESTS_NES_H

#include <string>

// ld65's configuration of an NROM cartridge: 32 KiB of PRG ROM at $8000,
// CHR RAM, the zero page from $10, read-only data from a page's start.
extern const char* const NesNromConfig;

// ca65: the PPU's registers, and READY, ACK and RESULTS from `ready`.
std::string NesNames(unsigned ready);

// ca65: the iNES header of that cartridge and its vectors (nmi, reset).
extern const char* const NesHeader;

// ca65: `nmi` (an RTI) and `reset` up to the PPU awake, two vertical
// blanks on: interrupts off, the stack at $1FF, no NMI, rendering off,
// READY and ACK 0. The harness's own code follows it.
extern const char* const NesReset;

// ca65: all done (READY $FF, then no more), and `hand_over`, which hands
// over step A.
extern const char* const NesHandOver;

// ca65: `fill_video`, Pattern over `pages` pages of the PPU's memory from
// the page at `from` (a page's address).
std::string NesFillVideo(unsigned from, unsigned pages);

// C for cl65 -t nes: the PPU's registers, READY, ACK and RESULTS as
// macros, from `ready`.
std::string NesCNames(unsigned ready);

// C: `static void hand_over(unsigned char step)`.
extern const char* const NesCHandOver;

// C: main's first lines (no NMI, rendering off), and its end (all done).
extern const char* const NesCMainStart;
extern const char* const NesCMainEnd;

// Lua for RunMame: at each hand-over, `resultSize` bytes from Results into
// results_<step>.bin and `size` bytes of `space` (a Lua expression:
// zorez_cpu, or the PPU's zorez_space(":ppu", "videoram")) from `from`
// into memory_<step>.bin; it ends the run at all done.
std::string NesHandOverScript(unsigned ready, unsigned resultSize, const std::string& space, unsigned from,
                              unsigned size);

// The Lua expression of the PPU's memory.
extern const char* const NesVideoSpace;

#endif

// SPDX-License-Identifier: Zlib
// A ZX Spectrum 48K in fuse, headless, with the program under test as
// its ROM: the run stops at the program's first write to the ULA's port
// 0xFE (the border), where fuse's debugger prints the memory asked for
// and ends the emulator with the status that an expression gives.
#ifndef ZOREZ_TESTS_FUSE_H
#define ZOREZ_TESTS_FUSE_H

#include <string>

#include "support.h"

// Why no Spectrum can be emulated here, or an empty string.
std::string FuseMissing();

struct SpectrumRun {
    int exitCode = -1;  // the value of the exit expression; 137 or 124 when the
                        // program never reached its border write
    Bytes memory;       // the bytes read back, when it did
    std::string log;    // what fuse printed
};

// Runs the 16 KiB ROM image `rom` until the program writes to port 0xFE;
// then reads back `size` bytes from `address` on and exits with the value
// of `exitExpression`, in the debugger's syntax (for example
// "[0x5C00] != 0xA5": the byte at 0x5C00 compared). The files go to `dir`.
// Some 11000 bytes can be read back in one run.
SpectrumRun RunOnSpectrum(const TempDir& dir, const std::string& rom, unsigned address, size_t size,
                          const std::string& exitExpression);

#endif

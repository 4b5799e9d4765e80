// SPDX-License-Identifier: Zlib
// The output sink and the state the writers share: every byte and every
// character of every export mode reaches the output through the two
// functions below, and the program-wide variables select and follow the
// form the writers produce. Nothing here knows the stream's tokens.
#ifndef ZOREZ_SINK_H
#define ZOREZ_SINK_H

#include <cstddef>
#include <cstdio>

// Export modes, as given on the command line.
enum : unsigned char {
    FormatAsm = 1,    // assembler data lines: .db #0x41,...
    FormatC = 2,      // body of a C initializer list:  0x41, ...
    FormatBinary = 3  // the stream's raw bytes
};

const char Numeric = '#';  // value prefix in ASM mode

extern unsigned char format;  // the export mode of this run
extern char NumCar;           // prefix written before each listed value
extern signed char cpt;       // values on the current listing line
extern unsigned char flag;    // 0 until the writers put out their first byte

// Sets the export mode from its command-line number: only the low 8 bits
// count, and anything but 1, 2 or 3 selects ASM text mode. Also sets the
// value prefix and clears the line counter and `flag`, so that the writers
// start a fresh output.
void SetExportMode(int modeArgument);

// Writes the low 8 bits of `value` to `out` as one byte and sets `flag`.
// Errors are not reported here; they stay on the stream for the caller's
// final flush and close to find.
void WriteToFile(int value, FILE* out);

// Writes `count` bytes as they are and sets `flag` when count > 0: what
// calling WriteToFile for each of them does, in one call.
void WriteBytesToFile(const void* bytes, size_t count, FILE* out);

// Returns the number of bytes the two functions above have handed to
// their streams since the process started.
long long BytesWritten();

#endif

// SPDX-License-Identifier: Zlib
// zorez: the front end and the state shared by the writers.
//
// One run per process: main() parses the command line, loads the input,
// has the run scanner hand each token to the writer of the export mode and
// reports the sizes. The writers share the program-wide variables below.
#ifndef ZOREZ_ZOREZ_H
#define ZOREZ_ZOREZ_H

#include <cstddef>
#include <cstdio>

// Export modes, as given on the command line.
enum : unsigned char {
    FormatAsm = 1,    // assembler data lines: .db #0x41,...
    FormatC = 2,      // body of a C initializer list:  0x41, ...
    FormatBinary = 3  // the stream's raw bytes
};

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

// Returns the size in bytes of the file at `path`, found by opening it
// for reading and seeking to its end, or -1 if that fails.
long filelength(const char* path);

#endif

// SPDX-License-Identifier: Zlib
// The refusals that zorez and zorez-unpack share about their files: one
// "ERROR! :: " line on standard output for each, naming the file and the
// cause. The file handling (fileio.h) only reports; this unit speaks.
#ifndef ZOREZ_REFUSALS_H
#define ZOREZ_REFUSALS_H

#include <cstdio>

#include "fileio.h"

// Returns `path` as the console shows it: control characters (a newline,
// a tab, an escape) written as \n, \t, \r or \xNN, so that a message that
// names the file stays one line; other paths as they are. The text lasts
// until the third call after.
const char* Shown(const char* path);

// Opens the input of a run that will write `outputPath`, for reading, and
// guards it with ProtectInput(). Returns the stream, or nullptr with the
// refusal printed when the input is a folder, cannot be opened, or is
// the output file however that is spelled; nothing of the output has
// been touched then.
FILE* OpenCheckedInput(const char* inputPath, const char* outputPath);

// Prints the refusal of an input that could not be read, with the cause
// in errno.
void PrintReadFailure(const char* path);

// Prints the refusal of an output that could not be written, with the
// cause in errno.
void PrintWriteFailure(const char* path);

// Prints the refusal of an output that could not be opened (`opening`),
// or not written and put in place, with the cause in errno; one that
// proved to be the input is named as such.
void PrintOutputFailure(const OutputFile& output, const char* path, bool opening);

#endif

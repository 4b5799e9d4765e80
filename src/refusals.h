// SPDX-License-Identifier: Zlib
// The refusals that zorez and zorez-unpack print about their files: one
// "ERROR! :: " line on standard output for each, naming the file and the
// cause. The file handling (fileio.h) and zorez-unpack's core
// (unpack_fault.h) only report; this unit speaks.
#ifndef ZOREZ_REFUSALS_H
#define ZOREZ_REFUSALS_H

#include <cstdio>

#include "fileio.h"
#include "unpack_fault.h"

// Returns `path` as the console shows it: control characters (a newline,
// a tab, an escape) written as \n, \t, \r or \xNN, so that a message that
// names the file stays one line; other paths as they are. The text lasts
// until the third call after.
const char* Shown(const char* path);

// Prints why OpenCheckedInput() refused `inputPath` for a run that would
// write `outputPath`.
void PrintInputRefusal(InputRefusal refusal, const char* inputPath, const char* outputPath);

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

// Prints the refusal of zorez-unpack's packed file `inputPath` for
// `fault`, a fault other than None: the stream's fault with its place, or
// the read of `inputPath` or the write of `outputPath` that failed, with
// its cause.
void PrintUnpackFault(const UnpackFault& fault, const char* inputPath, const char* outputPath);

#endif

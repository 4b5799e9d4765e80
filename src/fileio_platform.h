// SPDX-License-Identifier: Zlib
// The platform's part of the output handling, which fileio.cpp builds
// OpenOutput, CommitOutput and DiscardOutput on: fileio_posix*.cpp and
// fileio_windows.cpp each define it. Private to the file handling.
#ifndef ZOREZ_FILEIO_PLATFORM_H
#define ZOREZ_FILEIO_PLATFORM_H

#include "output_file.h"

// Opens file->stream for `path`: directly (file->direct), or on a new
// temporary file. Returns false, with nothing created, when that cannot
// be done.
bool OpenOutputStream(const char* path, OutputFile* file);

// Moves the closed temporary file over the target. On success nothing of
// the temporary file is left and nothing of it is held open; on failure
// it stays for RemoveTemporary.
bool MoveIntoPlace(OutputFile* file);

// Removes the temporary file, if any, and lets go of what the output
// still holds open.
void RemoveTemporary(OutputFile* file);

#endif

/* SPDX-License-Identifier: Zlib */
// The file handling that depends on the platform: fileio.cpp holds what
// every platform shares, fileio_posix.cpp what Linux and the other POSIX
// systems do, fileio_windows.cpp what Windows does.
//
// Paths are UTF-8 on every platform. Outputs never destroy what was there
// before: a regular-file output is written to a temporary file in its own
// folder and moved over the target only once it is complete and closed
// without error; a failed run removes the temporary file and leaves the
// target as it was. A symbolic link is written through to its target.
// Outputs that are not regular files (a terminal, a null device, a pipe)
// are written directly. Every function keeps errno from the failing call.
#ifndef ZOREZ_FILEIO_H
#define ZOREZ_FILEIO_H

#include <cstddef>
#include <cstdio>

// The longest path, in bytes, that the output handling keeps.
const size_t LongestPath = 4096;

struct OutputFile {
    FILE* stream;                // where the run writes
    char target[LongestPath];    // the file that receives the finished output
    char temporary[LongestPath]; // empty when the target is written directly
};

// Makes the process speak as on every platform: on Windows the arguments
// become UTF-8 and standard output writes LF line ends untranslated.
// Call it first in main.
void SetUpProcess(int* argc, char*** argv);

// Opens a file by its UTF-8 path, as fopen() does.
FILE* OpenStream(const char* path, const char* mode);

// Returns the size in bytes of the file that `stream` has open, or -1
// with errno set; the stream is left at its start.
long long StreamSize(FILE* stream);

// Returns a heap block of `size` bytes, or nullptr. A large block is
// asked to be backed by huge pages where the system offers them, which
// saves a page fault for every 4 KiB that is read into it. Release it
// with free().
void* AllocateLarge(size_t size);

// Returns true when `path` names a folder.
bool IsDirectoryPath(const char* path);

// Returns true when `path` names the file that `input` has open, however
// the path is spelled (other folders, hard or symbolic links).
bool IsSameFile(FILE* input, const char* path);

// Opens the output for `path`. Returns false, with nothing created, when
// the target cannot be written or the temporary file cannot be made.
bool OpenOutput(const char* path, OutputFile* file);

// Flushes and closes the stream and moves the finished file into place.
// Returns false when any of these fails; the temporary file is then gone
// and the target untouched.
bool CommitOutput(OutputFile* file);

// The platform's part of the output handling, for fileio.cpp.

// Opens file->stream for `path`: directly, or on a new temporary file
// whose name goes into file->temporary. Returns false, with nothing
// created, when that cannot be done.
bool OpenOutputStream(const char* path, OutputFile* file);

// Moves the closed temporary file over the target. On success the
// temporary name is cleared; on failure it stays for RemoveTemporary.
bool MoveIntoPlace(OutputFile* file);

// Removes the temporary file, if any, and clears its name.
void RemoveTemporary(OutputFile* file);

#endif

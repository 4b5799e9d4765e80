// The file handling that depends on the platform.
//
// Outputs never destroy what was there before: a regular-file output is written to a temporary file in its own folder
// and renamed over the target only once it is complete and closed without
// error; a failed run removes the temporary file and leaves the target as
// it was. A symbolic link is written through to its target. Outputs that
// are not regular files (a terminal, /dev/null, a pipe) are written
// directly. Every function keeps errno from the failing call.
#ifndef ZOREZ_FILEIO_H
#define ZOREZ_FILEIO_H

#include <climits>
#include <cstddef>
#include <cstdio>

struct OutputFile {
    FILE* stream;                // where the run writes
    char target[PATH_MAX];       // the file that receives the finished output
    char temporary[PATH_MAX];    // empty when the target is written directly
};

// Returns a heap block of `size` bytes, or nullptr. A large block is
// asked to be backed by huge pages where the system offers them, which
// saves a page fault for every 4 KiB that is read into it. Release it
// with free().
void* AllocateLarge(size_t size);

// Returns true when the stream `input` reads a folder.
bool IsDirectory(FILE* input);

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

// Closes the stream and removes the temporary file; the target stays as
// it was.
void DiscardOutput(OutputFile* file);

#endif

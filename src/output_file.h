// SPDX-License-Identifier: Zlib
// An output being written: what fileio.h's OpenOutput, CommitOutput and
// DiscardOutput and the platform's part under them share.
#ifndef ZOREZ_OUTPUT_FILE_H
#define ZOREZ_OUTPUT_FILE_H

#include <cstddef>
#include <cstdio>

// The longest path, in bytes, that the output handling keeps.
const size_t LongestPath = 4096;

struct OutputFile {
    FILE* stream;                // where the run writes
    bool direct;                 // written as it is, not replaced when done
    bool isInput;                // refused: the target turned out to be the input
    char target[LongestPath];    // the file that receives the finished output
    char name[LongestPath];      // POSIX: its name inside `folder`, links followed
    char temporary[LongestPath]; // a named temporary file, or empty
    int folder;                  // POSIX: the target's folder, open, or -1
    int unnamed;                 // POSIX: the unnamed temporary file, or -1
    void* held;                  // Windows: the temporary file's handle, kept
                                 // open to the commit, or null
};

#endif

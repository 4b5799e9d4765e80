// SPDX-License-Identifier: Zlib
// The file handling that depends on the platform: fileio.cpp holds what
// every platform shares, fileio_posix*.cpp what Linux and the other POSIX
// systems do, fileio_windows.cpp what Windows does; the part each platform
// gives fileio.cpp is declared in the private fileio_platform.h.
//
// Paths are UTF-8 on every platform. Outputs never destroy what was there
// before: a regular-file output is written to a temporary file in its own
// folder (an unnamed one where the system has them) and moved over the
// target only once it is complete and closed without error, and never
// over the input; a failed run removes the temporary file and leaves the
// target as it was. A symbolic link is written through to its target.
// Whether the path may be written at all is the system's to say: the
// output goes only where a plain open of the path for writing, by the
// same caller, would be let through, also when another user plants or
// repoints links on the path while it is looked up. A replaced file keeps its rights
// (its mode and, where the system has them, its access ACL and other
// extended attributes); a new one gets those a plain create gives.
// What the path names decides, never how it is spelled: a path that names
// a file one of the program's own descriptors has open for writing writes
// through that descriptor as it stands (its offset and append mode kept,
// nothing truncated); other outputs that are not regular files (a
// terminal, a null device, a FIFO) are written directly. Every function
// keeps errno from the failing call.
#ifndef ZOREZ_FILEIO_H
#define ZOREZ_FILEIO_H

#include <cstddef>
#include <cstdio>

#include "output_file.h"

// Makes the process speak as on every platform: on Windows the arguments
// become UTF-8 and standard output writes LF line ends untranslated.
// Call it first in main.
void SetUpProcess(int* argc, char*** argv);

// Opens an input for reading ("rb"). A path that names a descriptor the
// process holds (/dev/stdin on a socket, which the system will not open
// again) reads from a copy of that descriptor.
FILE* OpenInputStream(const char* path);

// Returns the size in bytes of the file that `stream` has open, or -1
// with errno set when the system does not know it (a pipe, a terminal);
// the stream is left at its start. A size of 0 may be a file whose size
// shows only when it is read (Linux's /proc).
long long StreamSize(FILE* stream);

// Writes the `count` bytes at `bytes` to `stream`, after what the stream
// holds buffered, straight to its file where it has one (a block of
// bytes is then not copied into the stream's buffer on its way). Returns
// true once all of them are written; false, with errno set, when a write
// fails.
bool WriteThrough(FILE* stream, const void* bytes, size_t count);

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

// Makes the outputs opened from now on refuse to replace the file that
// `input` has open, however their path comes to lead to it meanwhile.
void ProtectInput(FILE* input);

// Why OpenCheckedInput() refused an input.
enum class InputRefusal {
    None,
    Folder,      // the path names a folder
    CannotOpen,  // the system would not open it
    SameFile     // it is the output file
};

// Opens the input of a run that will write `outputPath`, for reading, and
// guards it with ProtectInput(). Returns the stream, or nullptr with
// `*refusal` saying why when the input is a folder (whether or not the
// system would open one), cannot be opened, or is the output file however
// that is spelled; nothing of the output has been touched then.
FILE* OpenCheckedInput(const char* inputPath, const char* outputPath, InputRefusal* refusal);

// Opens the output for `path`. Returns false, with nothing created, when
// the target cannot be written or the temporary file cannot be made, or
// (with file->isInput set) when the target is the protected input.
bool OpenOutput(const char* path, OutputFile* file);

// Flushes and closes the stream and moves the finished file into place.
// Returns false when any of these fails, or (with file->isInput set) when
// the target is now the protected input; the temporary file is then gone
// and the target untouched.
bool CommitOutput(OutputFile* file);

// Closes the stream without committing it: the temporary file goes and
// the target stays as it was. What was written directly stays written.
void DiscardOutput(OutputFile* file);

#endif

// SPDX-License-Identifier: Zlib
// What the POSIX units of the file handling share, private to them:
// fileio_posix.cpp opens the output (its look-up, the kernel's answer,
// the temporary file), fileio_posix_descriptors.cpp tells files apart and
// finds the process's own descriptors, fileio_posix_rights.cpp gives a replacement the rights
// of the file it replaces, fileio_posix_signals.cpp names temporary files
// and removes them when a signal ends the run, and fileio_posix_commit.cpp
// moves the finished output into place.
#ifndef ZOREZ_FILEIO_POSIX_H
#define ZOREZ_FILEIO_POSIX_H

#include <sys/stat.h>

#include "fileio.h"
#include "fileio_platform.h"

// Tells whether `a` and `b` describe the same file
// (fileio_posix_descriptors.cpp).
bool SameFile(const struct stat& a, const struct stat& b);

// Tells whether `st` describes the input that ProtectInput() protects.
bool IsInput(const struct stat& st);

// Returns the descriptor of ours that has the file `st` describes open
// for writing (`writing`) or for reading, or -1.
int OwnDescriptorFor(const struct stat& st, bool writing);

// Keeps the extended attributes of the file `old` has open (the access
// ACL among them, file capabilities not) for KeepRights(); the last call
// counts.
void ReadAttributes(int old);

// Gives the replacement `fd` the rights of the file `st` describes: its
// group where the caller may give it, its permission bits (never
// set-user-ID, set-group-ID or sticky) and the attributes ReadAttributes()
// kept, as far as the caller may set them. Where the group or the ACL
// cannot be had, the group's bits are narrowed instead: no one ends with
// more rights than before.
void KeepRights(int fd, const struct stat& st);

// Puts a fresh hidden name (".zorez-" and six letters or digits) into
// `name`, which holds at least 14 characters.
void HiddenName(char* name);

// Makes SIGINT, SIGTERM and SIGHUP, unless ignored at start, remove the
// pending temporary file (SetPending) before they end the run. Once is
// enough; later calls do nothing.
void GuardSignals();

// Holds the clean-up signals back while a name is made and recorded, so
// that no interrupt falls between the two; ReleaseSignals() puts back the
// mask that was there before, with what the caller blocked still blocked.
void HoldSignals();
void ReleaseSignals();

// Records `name` in `folder` as the file a clean-up signal removes;
// ReleasePending() forgets it.
void SetPending(int folder, const char* name);
void ReleasePending();

#endif

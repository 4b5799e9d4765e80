// SPDX-License-Identifier: Zlib
// The commit: the finished temporary file takes the target's name in its
// folder, in one step, and a failed run's temporary file goes.
#include "fileio_posix.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// Gives the unnamed temporary file the name `name` in the target's
// folder; fails with EEXIST where that name is taken.
static bool LinkUnnamed(OutputFile* file, const char* name)
{
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", file->unnamed);
    if (linkat(AT_FDCWD, self, file->folder, name, AT_SYMLINK_FOLLOW) != 0)
        return false;
    close(file->unnamed);
    file->unnamed = -1;
    return true;
}

// Gives the unnamed temporary file a hidden name in the target's folder,
// which a signal's clean-up removes.
static bool LinkHidden(OutputFile* file)
{
    int cause = EEXIST;
    for (int tries = 0; cause == EEXIST && tries < 100; ++tries) {
        HiddenName(file->temporary);
        HoldSignals();
        const bool linked = LinkUnnamed(file, file->temporary);
        cause = errno;
        if (linked)
            SetPending(file->folder, file->temporary);
        ReleaseSignals();
        if (linked)
            return true;
    }
    file->temporary[0] = '\0';
    errno = cause;
    return false;
}

bool MoveIntoPlace(OutputFile* file)
{
    // The last look before the move: a target that has become the input
    // (moved or linked there during the run) is left alone.
    const char* name = file->name;
    struct stat st;
    const bool there = fstatat(file->folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && IsInput(st)) {
        file->isInput = true;
        errno = EEXIST;
        return false;
    }
    // A new output: the unnamed file gets its name in one step, and only
    // while the name is free. Nothing else is ever named.
    if (file->unnamed >= 0 && !there && LinkUnnamed(file, name)) {
        RemoveTemporary(file);
        return true;
    }
    if (file->unnamed >= 0 && errno != EEXIST && !there)
        return false;
    // A replaced output: a hidden name, then one rename over the target.
    if (file->unnamed >= 0 && !LinkHidden(file))
        return false;
    if (renameat(file->folder, file->temporary, file->folder, name) != 0)
        return false;
    file->temporary[0] = '\0';
    ReleasePending();
    RemoveTemporary(file);
    return true;
}

void RemoveTemporary(OutputFile* file)
{
    const int cause = errno;
    if (file->temporary[0] != '\0')
        unlinkat(file->folder, file->temporary, 0);
    file->temporary[0] = '\0';
    ReleasePending();
    if (file->unnamed >= 0)
        close(file->unnamed);
    file->unnamed = -1;
    if (file->folder >= 0)
        close(file->folder);
    file->folder = -1;
    errno = cause;
}

// SPDX-License-Identifier: Zlib
// Files told apart, and the process's own descriptors: the one that has a
// given file open, and the inputs read through one (a socket on standard
// input).
#include "fileio_posix.h"

#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Tells whether descriptor `fd` is open on the file `st` describes, for
// writing (`writing`) or for reading.
static bool OpenOn(int fd, const struct stat& st, bool writing)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1)
        return false;
    const int access = flags & O_ACCMODE;
    struct stat open;
    return (writing ? access != O_RDONLY : access != O_WRONLY) && fstat(fd, &open) == 0 && SameFile(open, st);
}

int OwnDescriptorFor(const struct stat& st, bool writing)
{
    // Only the open descriptors where the system lists them; else the
    // usual range of numbers.
    if (DIR* fds = opendir("/proc/self/fd")) {
        int found = -1;
        while (const dirent* entry = readdir(fds)) {
            const int fd = atoi(entry->d_name);
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && fd != dirfd(fds) &&
                OpenOn(fd, st, writing)) {
                found = fd;
                break;
            }
        }
        closedir(fds);
        return found;
    }
    for (int fd = 0; fd < 1024; ++fd)
        if (OpenOn(fd, st, writing))
            return fd;
    return -1;
}

FILE* OpenInputStream(const char* path)
{
    FILE* input = fopen(path, "rb");
    if (input || errno != ENXIO)
        return input;
    // A socket is not opened by its path, but one the process holds (on
    // standard input, say) reads like a pipe.
    const int cause = errno;
    struct stat st;
    const int own = stat(path, &st) == 0 && S_ISSOCK(st.st_mode) ? OwnDescriptorFor(st, false) : -1;
    const int copy = own >= 0 ? fcntl(own, F_DUPFD_CLOEXEC, 0) : -1;
    if (copy >= 0 && (input = fdopen(copy, "rb")) == nullptr)
        close(copy);
    if (!input)
        errno = cause;
    return input;
}

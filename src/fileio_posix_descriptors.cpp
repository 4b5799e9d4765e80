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

// Calls `visit` with each open descriptor until it returns false: those
// the system lists, else the usual range of numbers.
template <typename Visit>
static void EachDescriptor(Visit visit)
{
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            const int fd = atoi(entry->d_name);
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && fd != dirfd(fds) && !visit(fd))
                break;
        }
        closedir(fds);
        return;
    }
    for (int fd = 0; fd < 1024; ++fd)
        if (!visit(fd))
            return;
}

// The descriptors open for writing and their files, as the first look for
// one found them. The process's table changes only by what the program
// itself opens, and each file it opens for writing is closed before it
// opens the next output, so that one look serves every output of a run.
struct Writable {
    int fd;
    dev_t device;
    ino_t inode;
};
static Writable WritableFound[64];
static int WritableCount = -1;  // not looked yet; -2: more than can be kept

static void ListWritable()
{
    WritableCount = 0;
    EachDescriptor([](int fd) {
        const int flags = fcntl(fd, F_GETFL);
        struct stat open;
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd, &open) != 0)
            return true;
        if (WritableCount == static_cast<int>(sizeof WritableFound / sizeof WritableFound[0])) {
            WritableCount = -2;
            return false;
        }
        WritableFound[WritableCount++] = Writable{fd, open.st_dev, open.st_ino};
        return true;
    });
}

int OwnDescriptorFor(const struct stat& st, bool writing)
{
    if (writing && WritableCount == -1)
        ListWritable();
    if (writing && WritableCount >= 0) {
        for (int k = 0; k < WritableCount; ++k)
            if (WritableFound[k].device == st.st_dev && WritableFound[k].inode == st.st_ino)
                return WritableFound[k].fd;
        return -1;
    }
    int found = -1;
    EachDescriptor([&](int fd) {
        if (OpenOn(fd, st, writing))
            found = fd;
        return found < 0;
    });
    return found;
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

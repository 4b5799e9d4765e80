// SPDX-License-Identifier: Zlib
#include "fileio.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void SetUpProcess(int*, char***)
{
}

FILE* OpenStream(const char* path, const char* mode)
{
    return fopen(path, mode);
}

long long StreamSize(FILE* stream)
{
    // A regular file has its size; anything else is sought to its end.
    struct stat st;
    if (fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_size;
    if (fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    const long long size = ftello(stream);
    return fseeko(stream, 0, SEEK_SET) == 0 ? size : -1;
}

// The temporary file to remove when a signal ends the run; a fixed array
// so that the handler needs nothing but unlink().
static char PendingTemporary[LongestPath];

static void RemovePendingAndDie(int signum)
{
    if (PendingTemporary[0] != '\0')
        unlink(PendingTemporary);
    signal(signum, SIG_DFL);
    raise(signum);
}

// An interrupted build (Ctrl-C, a killed make) leaves no temporary file,
// and a file-size limit shows as a write error rather than a kill.
static void GuardTemporary(const char* path)
{
    memcpy(PendingTemporary, path, strlen(path) + 1);
    signal(SIGINT, RemovePendingAndDie);
    signal(SIGTERM, RemovePendingAndDie);
    signal(SIGHUP, RemovePendingAndDie);
    signal(SIGXFSZ, SIG_IGN);
}

static void ReleaseTemporary()
{
    PendingTemporary[0] = '\0';
}

// Copies the texts one after the other into `path`, which holds LongestPath
// characters. Returns false, with errno ENAMETOOLONG, when they do not fit.
static bool JoinPath(char* path, const char* first, const char* second,
                     const char* third)
{
    const int n = snprintf(path, LongestPath, "%s%s%s", first, second, third);
    if (n < 0 || static_cast<size_t>(n) >= LongestPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// Puts the folder part of `path` ("." for none) into `folder`, which holds
// LongestPath characters.
static void FolderOf(const char* path, char* folder)
{
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(folder, ".");
        return;
    }
    const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    memcpy(folder, path, n);
    folder[n] = '\0';
}

void* AllocateLarge(size_t size)
{
    const size_t hugePage = 2 << 20;
    if (size < 4 * hugePage)
        return malloc(size);
    const size_t rounded = (size + hugePage - 1) / hugePage * hugePage;
    void* block = aligned_alloc(hugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (block)
        madvise(block, rounded, MADV_HUGEPAGE);  // advice only: failure is fine
#endif
    return block;
}

bool IsDirectoryPath(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSameFile(FILE* input, const char* path)
{
    struct stat in, out;
    if (fstat(fileno(input), &in) != 0 || stat(path, &out) != 0)
        return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// Follows symbolic links from `path` to the file they end at, which may
// not exist yet, and puts its path into `target` (LongestPath characters).
// Returns false for a loop, an unreadable link or a path too long.
static bool FollowLinks(const char* path, char* target)
{
    char current[LongestPath];
    if (!JoinPath(current, path, "", ""))
        return false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) {
            memcpy(target, current, strlen(current) + 1);
            return true;
        }
        char link[LongestPath];
        const ssize_t n = readlink(current, link, sizeof link - 1);
        if (n < 0)
            return false;
        link[n] = '\0';
        char folder[LongestPath];
        FolderOf(current, folder);
        const bool joined = link[0] == '/' ? JoinPath(current, link, "", "")
                                           : JoinPath(current, folder, "/", link);
        if (!joined)
            return false;
    }
    errno = ELOOP;
    return false;
}

// The mode a plain fopen(path, "wb") would have given a new file.
static mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Device and process paths (/dev/null, /dev/stdout, /proc/self/fd/1) are
// written as they are, even where they lead to a regular file: they name
// a place to write to, not a file to replace.
static bool IsDevicePath(const char* path)
{
    return strncmp(path, "/dev/", 5) == 0 || strncmp(path, "/proc/", 6) == 0;
}

// A path that names the program's own standard output shares its stream,
// so that the console text and the output keep their order, and a file
// behind it is neither truncated nor replaced.
static bool OpenDirect(const char* path, OutputFile* file)
{
    if (!JoinPath(file->target, path, "", ""))
        return false;
    file->stream = IsSameFile(stdout, path) ? stdout : fopen(path, "wb");
    return file->stream != nullptr;
}

static bool OpenTemporary(OutputFile* file, mode_t mode)
{
    char folder[LongestPath];
    FolderOf(file->target, folder);
    char* name = file->temporary;
    if (!JoinPath(name, folder, "/", ".zorez-XXXXXX"))
        return false;
    const int fd = mkstemp(name);
    if (fd < 0) {
        name[0] = '\0';
        return false;
    }
    GuardTemporary(name);
    if (fchmod(fd, mode) != 0 || !(file->stream = fdopen(fd, "wb"))) {
        const int cause = errno;
        close(fd);
        unlink(name);
        name[0] = '\0';
        ReleaseTemporary();
        errno = cause;
        return false;
    }
    return true;
}

bool OpenOutputStream(const char* path, OutputFile* file)
{
    struct stat st;
    if (IsDevicePath(path) || (stat(path, &st) == 0 && !S_ISREG(st.st_mode)))
        return OpenDirect(path, file);
    if (!FollowLinks(path, file->target))
        return false;
    mode_t mode = NewFileMode();
    if (stat(file->target, &st) == 0) {
        // What a plain open would refuse stays refused: a read-only target.
        if (access(file->target, W_OK) != 0)
            return false;
        mode = st.st_mode & 07777;
    }
    return OpenTemporary(file, mode);
}

bool MoveIntoPlace(OutputFile* file)
{
    if (rename(file->temporary, file->target) != 0)
        return false;
    file->temporary[0] = '\0';
    ReleaseTemporary();
    return true;
}

void RemoveTemporary(OutputFile* file)
{
    const int cause = errno;
    if (file->temporary[0] != '\0')
        unlink(file->temporary);
    file->temporary[0] = '\0';
    ReleaseTemporary();
    errno = cause;
}

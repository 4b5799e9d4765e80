// SPDX-License-Identifier: Zlib
// The file handling on Linux and the other POSIX systems: the process,
// sizes, the same-file check, and the opening of an output (the look-up
// of its path, the kernel's answer, the temporary file). The units beside
// it hold the process's own descriptors (fileio_posix_descriptors.cpp),
// the rights a replacement keeps (fileio_posix_rights.cpp), the signal
// hold (fileio_posix_signals.cpp) and the commit (fileio_posix_commit.cpp).
#include "fileio_posix.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

void SetUpProcess(int*, char***)
{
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

bool WriteThrough(FILE* stream, const void* bytes, size_t count)
{
    const int fd = fileno(stream);
    if (fd < 0)  // a stream of the C library's own, in memory
        return fwrite(bytes, 1, count, stream) == count;
    if (fflush(stream) != 0)
        return false;
    const char* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = write(fd, at, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;  // no progress, and the system gave no cause
            return false;
        }
        at += n;
        count -= static_cast<size_t>(n);
    }
    return true;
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
    return SameFile(in, out);
}

// The input that no output may replace.
static bool InputKnown = false;
static struct stat Input;

void ProtectInput(FILE* input)
{
    InputKnown = fstat(fileno(input), &Input) == 0;
}

bool IsInput(const struct stat& st)
{
    return InputKnown && SameFile(st, Input);
}

// Copies the texts one after the other into `path`, which holds LongestPath
// characters. Returns false, with errno ENAMETOOLONG, when they do not fit.
static bool JoinPath(char* path, const char* first, const char* second, const char* third)
{
    const int n = snprintf(path, LongestPath, "%s%s%s", first, second, third);
    if (n < 0 || static_cast<size_t>(n) >= LongestPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// Writes through our own descriptor as it stands: its offset and append
// mode kept, nothing truncated. Standard output shares its stream, so
// that the console text and the output keep their order.
static bool OpenShared(int fd, const char* path, OutputFile* file)
{
    if (!JoinPath(file->target, path, "", ""))
        return false;
    file->direct = true;
    if (fd == STDOUT_FILENO) {
        file->stream = stdout;
        return true;
    }
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    file->stream = fdopen(copy, "wb");  // "w" of fdopen truncates nothing
    if (!file->stream) {
        const int cause = errno;
        close(copy);
        errno = cause;
    }
    return file->stream != nullptr;
}

// A device or a FIFO: a place to write to, not a file to replace.
static bool OpenDirect(const char* path, OutputFile* file)
{
    if (!JoinPath(file->target, path, "", ""))
        return false;
    file->direct = true;
    file->stream = fopen(path, "wb");
    return file->stream != nullptr;
}

// Opens the temporary file in the target's folder: an unnamed one where
// the system makes them (nothing to leave behind, even under SIGKILL),
// else one with a hidden name. It is created as a plain create makes a
// file (0666 within the umask or the folder's default ACL); a file that
// is replaced (`replacing`, described by `st`) then lends it its rights.
static bool OpenTemporary(OutputFile* file, bool replacing, const struct stat& st)
{
    GuardSignals();
    const mode_t created = replacing ? 0600 : 0666;
    int fd = -1;
#ifdef O_TMPFILE
    // The commit links it into place through /proc/self/fd, which is
    // there for the whole run or not at all.
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    if (linkable) {
        fd = openat(file->folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, created);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
        if (fd >= 0 && (file->unnamed = fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) {
            const int cause = errno;
            close(fd);
            errno = cause;
            return false;
        }
    }
#endif
    int cause = EEXIST;
    for (int tries = 0; fd < 0 && cause == EEXIST && tries < 100; ++tries) {
        HiddenName(file->temporary);
        HoldSignals();
        fd = openat(file->folder, file->temporary, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, created);
        cause = errno;
        if (fd >= 0)
            SetPending(file->folder, file->temporary);
        ReleaseSignals();
    }
    if (fd < 0) {
        file->temporary[0] = '\0';
        errno = cause;
        return false;
    }
    if (replacing)
        KeepRights(fd, st);
    if (!(file->stream = fdopen(fd, "wb"))) {
        cause = errno;
        close(fd);
        errno = cause;
        return false;
    }
    return true;
}

// Opens the folder part of `path` ("." for none) relative to `base`, by
// the kernel's own look-up, and puts the last part, the name inside it,
// into `name` (LongestPath characters). The folder is opened as
// "<folder>/.", so that a link that ends the folder part is followed as
// a plain open of the whole path follows it, as a folder on the way.
// Returns the folder, open, or -1.
static int OpenFolderOf(int base, const char* path, char* name)
{
    const char* slash = strrchr(path, '/');
    const char* last = slash ? slash + 1 : path;
    memcpy(name, last, strlen(last) + 1);
    char folder[LongestPath + 2];
    if (!slash) {
        strcpy(folder, ".");
    } else {
        const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
        memcpy(folder, path, n);
        strcpy(folder + n, folder[n - 1] == '/' ? "." : "/.");
    }
#ifdef O_PATH
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no read right needed
#else
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    return openat(base, folder, flags);
}

// Tells whether fs.protected_symlinks is on. Where the setting cannot be
// read (no /proc), it is taken to be on, as the distributions ship it.
static bool LinksProtected()
{
    static int known = -1;
    if (known < 0) {
        char setting = '1';
        const int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (read(fd, &setting, 1) != 1)
                setting = '1';
            close(fd);
        }
        known = setting != '0';
    }
    return known != 0;
}

// Tells whether the kernel's protection of links (fs.protected_symlinks)
// lets this caller follow the link `link` that lies in `folder`: a link
// in a sticky, world-writable folder is followed only by its owner, or
// where the folder's owner owns it too.
static bool MayFollow(int folder, const struct stat& link)
{
    if (!LinksProtected() || link.st_uid == geteuid())
        return true;
    struct stat st;
    if (fstat(folder, &st) != 0)
        return false;
    return (st.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || st.st_uid == link.st_uid;
}

// Reads the link `name` in `folder` into `text` (LongestPath characters).
// Returns 1 for a link this caller may follow, 0 (errno kept) for a name
// that is no link (a file, or none yet), -1 for a link the protection of
// links forbids to follow (EACCES) or one that cannot be read. The owner
// judged and the text read are those of one and the same link: it is
// held open meanwhile, where the system lets a link be held, and looked
// at twice where not.
static int ReadLink(int folder, const char* name, char* text)
{
    struct stat st;
    ssize_t n = -1;
#ifdef O_PATH
    const int link = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0)
        return errno == ENOENT ? 0 : -1;
    const bool known = fstat(link, &st) == 0;
    if (known && S_ISLNK(st.st_mode) && MayFollow(folder, st))
        n = readlinkat(link, "", text, LongestPath);
    else if (known && S_ISLNK(st.st_mode))
        errno = EACCES;
    const int cause = errno;
    close(link);
    errno = cause;
    if (!known)
        return -1;
#else
    struct stat again;
    if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : -1;
    if (S_ISLNK(st.st_mode) && MayFollow(folder, st))
        n = readlinkat(folder, name, text, LongestPath);
    else if (S_ISLNK(st.st_mode))
        errno = EACCES;
    if (n >= 0 && (fstatat(folder, name, &again, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, again) ||
                   st.st_uid != again.st_uid)) {
        errno = EAGAIN;  // the link changed under us
        return -1;
    }
#endif
    if (!S_ISLNK(st.st_mode))
        return 0;
    if (n < 0)
        return -1;
    if (static_cast<size_t>(n) >= LongestPath) {
        errno = ENAMETOOLONG;
        return -1;
    }
    text[n] = '\0';
    return 1;
}

// Follows symbolic links from `path` to the file they end at, which may
// not exist yet: file->folder gets its folder, open, and file->name its
// name in there. The kernel opens each folder, the links on the way
// included; a link that ends a path is read relative to the folder it
// lies in, so that no length adds up on the way, as in the system's own
// look-up, and is followed only as far as the kernel's protection of
// links would follow it. Everything after works relative to the folder
// found, so that links repointed meanwhile lead nowhere else. Returns
// false for a loop, a link that may not be followed or cannot be read,
// or a name that is no file's.
static bool FollowLinks(const char* path, OutputFile* file)
{
    file->folder = OpenFolderOf(AT_FDCWD, path, file->name);
    for (int hops = 0; file->folder >= 0 && hops < 40; ++hops) {
        const char* name = file->name;
        if (name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            errno = EISDIR;
            return false;
        }
        char link[LongestPath];
        const int found = ReadLink(file->folder, name, link);
        if (found <= 0)
            return found == 0;  // the end: a file, or none yet
        const int next = OpenFolderOf(file->folder, link, file->name);
        const int cause = errno;
        close(file->folder);
        file->folder = next;
        errno = cause;
    }
    if (file->folder >= 0)
        errno = ELOOP;
    return false;
}

// Makes sure the kernel lets this caller open `path` for writing as a
// plain fopen(path, "wb") would (a read-only file, a link that symlink
// protection forbids to follow, another user's file in a sticky folder
// under fs.protected_regular all stay refused), without truncating or
// creating anything: an existing file is opened with O_CREAT, as such an
// open does, and its descriptor returned; for a missing one, the open
// without O_CREAT must fail only for the file's absence, and -1 is
// returned with errno 0. `st` describes the file; `looked`, when not
// null, is what a stat() of `path` has just said (0 with `*st` filled, or
// its errno), so that the kernel is not asked twice.
static int AskTheKernel(const char* path, struct stat* st, const int* looked)
{
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    bool exists;
    if (looked) {
        exists = *looked == 0;
        errno = *looked;
    } else {
        exists = stat(path, st) == 0;
    }
    if (!exists && errno != ENOENT)
        return -1;
    const int fd = exists ? open(path, flags | O_CREAT, 0666) : open(path, flags);
    struct stat opened;
    if (fd >= 0 && (!exists || fstat(fd, &opened) != 0 || !SameFile(opened, *st))) {
        close(fd);
        errno = EAGAIN;  // the file came or went under us
        return -1;
    }
    if (fd < 0 && !exists && errno == ENOENT)
        errno = 0;
    return fd;
}

// Asks the kernel, then resolves the target and its folder once: the
// temporary file goes into that folder and the commit links or renames
// relative to it. What the walk reached must be what the kernel was
// asked about: the same file, or none in both. `looked` and `seen`: what
// a stat() of `path` has just said (as AskTheKernel() takes it), or null.
static bool OpenReplacement(const char* path, OutputFile* file, const int* looked, const struct stat* seen)
{
    if (!JoinPath(file->target, path, "", ""))
        return false;
    if (path[0] == '\0') {
        errno = ENOENT;  // as open("") says
        return false;
    }
    struct stat st;
    if (seen)
        st = *seen;
    const int old = AskTheKernel(path, &st, looked);
    if (old < 0 && errno != 0)
        return false;
    if (old >= 0) {
        ReadAttributes(old);
        close(old);
    }
    bool ok = FollowLinks(path, file);
    struct stat found;
    const bool there = ok && fstatat(file->folder, file->name, &found, AT_SYMLINK_NOFOLLOW) == 0;
    if (ok && there && IsInput(found)) {
        file->isInput = true;
        ok = false;
    } else if (ok && (there != (old >= 0) || (there && !SameFile(found, st)))) {
        errno = EAGAIN;  // the links changed under us
        ok = false;
    }
    return ok && OpenTemporary(file, old >= 0, st);
}

bool OpenOutputStream(const char* path, OutputFile* file)
{
    // A file-size limit and a reader that went away show as write errors
    // rather than kills.
    static bool ignoring = false;
    if (!ignoring) {
        signal(SIGXFSZ, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        ignoring = true;
    }
    struct stat st{};
    const int looked = stat(path, &st) == 0 ? 0 : errno;
    if (looked == 0) {
        const int own = OwnDescriptorFor(st, true);
        if (own >= 0)
            return OpenShared(own, path, file);
        if (!S_ISREG(st.st_mode))
            return OpenDirect(path, file);
    }
    // Another run may create or replace the same output between our look
    // and our open (a parallel make that names it twice): look again, as
    // a plain open would simply have opened it. The first try takes the
    // look above as its own.
    for (int tries = 0; tries < 20; ++tries) {
        if (OpenReplacement(path, file, tries == 0 ? &looked : nullptr, tries == 0 ? &st : nullptr))
            return true;
        const bool raced = errno == EAGAIN;
        RemoveTemporary(file);
        if (!raced)
            return false;
    }
    return false;
}

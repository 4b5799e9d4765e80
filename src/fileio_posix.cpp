// SPDX-License-Identifier: Zlib
#include "fileio.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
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

static bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

static bool IsInput(const struct stat& st)
{
    return InputKnown && SameFile(st, Input);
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

// Opens the folder part of `path` ("." for none) relative to `base` and
// puts the last part, the name inside it, into `name` (LongestPath
// characters). Returns the folder, open, or -1.
static int OpenFolderOf(int base, const char* path, char* name)
{
    const char* slash = strrchr(path, '/');
    const char* last = slash ? slash + 1 : path;
    memcpy(name, last, strlen(last) + 1);
    char folder[LongestPath];
    if (!slash) {
        strcpy(folder, ".");
    } else {
        const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
        memcpy(folder, path, n);
        folder[n] = '\0';
    }
#ifdef O_PATH
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no read right needed
#else
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    return openat(base, folder, flags);
}

// Follows symbolic links from `path` to the file they end at, which may
// not exist yet: file->folder gets its folder, open, and file->name its
// name in there. Each link is read relative to the folder it lies in, so
// that no length adds up on the way, as in the system's own lookup.
// Returns false for a loop, an unreadable link or a name that is no file's.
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
        const ssize_t n = readlinkat(file->folder, name, link, sizeof link);
        if (n < 0)
            return errno == EINVAL || errno == ENOENT;  // the end: a file, or none yet
        if (static_cast<size_t>(n) >= sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        link[n] = '\0';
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

// The hidden name to remove when a signal ends the run, relative to its
// folder; fixed storage, so that the handler needs nothing but unlinkat().
static int PendingFolder = -1;
static char PendingName[LongestPath];

static void RemovePendingAndDie(int signum)
{
    if (PendingName[0] != '\0')
        unlinkat(PendingFolder, PendingName, 0);
    signal(signum, SIG_DFL);
    raise(signum);
}

// An interrupted build (Ctrl-C, a killed make) leaves no temporary file.
// A signal ignored at start stays ignored: under nohup or trap '' INT the
// caller asked for the run to go on.
static void GuardSignals()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const int guarded[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signum : guarded) {
        struct sigaction now;
        if (sigaction(signum, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            signal(signum, RemovePendingAndDie);
    }
}

// Holds the clean-up signals back while a name is made and recorded, so
// that no interrupt falls between the two; ReleaseSignals() puts back the
// mask that was there before, with what the caller blocked still blocked.
static sigset_t MaskBefore;

static void HoldSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, &MaskBefore);
}

static void ReleaseSignals()
{
    sigprocmask(SIG_SETMASK, &MaskBefore, nullptr);
}

static void SetPending(int folder, const char* name)
{
    PendingFolder = folder;
    memcpy(PendingName, name, strlen(name) + 1);
}

static void ReleasePending()
{
    PendingName[0] = '\0';
}

// Puts a fresh hidden name (".zorez-" and six letters or digits) into
// `name`, which holds at least 14 characters.
static void HiddenName(char* name)
{
    static const char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = 0;
    if (state == 0) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        state = ((static_cast<unsigned long long>(now.tv_nsec) << 20) ^
                 static_cast<unsigned long long>(now.tv_sec) ^
                 (static_cast<unsigned long long>(getpid()) << 40)) | 1;
    }
    memcpy(name, ".zorez-", 7);
    for (int k = 0; k < 6; ++k) {
        state ^= state << 13;  // xorshift64
        state ^= state >> 7;
        state ^= state << 17;
        name[7 + k] = letters[state % (sizeof letters - 1)];
    }
    name[13] = '\0';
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
    return (writing ? access != O_RDONLY : access != O_WRONLY) && fstat(fd, &open) == 0 &&
           SameFile(open, st);
}

// The descriptor of ours that has the file `st` describes open for
// writing (or for reading), or -1.
static int OwnDescriptorFor(const struct stat& st, bool writing)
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

// The access ACL of a file as the system stores it in the extended
// attribute below: a header, then entries of a tag, the rights and an id.
static const char AccessAcl[] = "system.posix_acl_access";
struct AclEntry {
    unsigned short tag, rights;
    unsigned int id;
};
const unsigned short AclGroupOwner = 0x04, AclMask = 0x10;

// The group's permission bits that grant no more than an access ACL
// did, for a file that cannot have the ACL itself: the owning group's
// entry within the mask.
static mode_t GroupBitsWithin(const char* acl, size_t size)
{
    unsigned int group = 07, mask = 07;
    for (size_t at = 4; at + sizeof(AclEntry) <= size; at += sizeof(AclEntry)) {
        AclEntry entry;
        memcpy(&entry, acl + at, sizeof entry);
        if (entry.tag == AclGroupOwner)
            group = entry.rights & 07;
        else if (entry.tag == AclMask)
            mask = entry.rights & 07;
    }
    return static_cast<mode_t>((group & mask) << 3);
}

// The extended attributes of the file to be replaced, read while the
// kernel's answer is open and put on its replacement later: names and
// values one after the other, each value after its size.
static char Attributes[1 << 18];
static size_t AttributesSize = 0;

static void ReadAttributes(int old)
{
    static char names[1 << 16];
    AttributesSize = 0;
    const ssize_t listed = flistxattr(old, names, sizeof names);
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
        const char* name = names + at;
        const size_t length = strlen(name) + 1;
        if (strcmp(name, "security.capability") == 0)
            continue;  // file capabilities go the way of set-user-ID
        char* to = Attributes + AttributesSize;
        const size_t room = sizeof Attributes - AttributesSize;
        if (room < length + sizeof(size_t))
            break;
        const ssize_t size = fgetxattr(old, name, to + length + sizeof(size_t),
                                       room - length - sizeof(size_t));
        if (size < 0)
            continue;  // one the caller may not read, or too large to keep
        memcpy(to, name, length);
        const size_t n = static_cast<size_t>(size);
        memcpy(to + length, &n, sizeof n);
        AttributesSize += length + sizeof n + n;
    }
}

// Gives the replacement `fd` the rights of the file `st` describes: its
// group where the caller may give it, its permission bits (never
// set-user-ID, set-group-ID or sticky: the new file belongs to whoever
// runs the program), and the extended attributes ReadAttributes() kept,
// the access ACL among them, as far as the caller may set them. Where
// the group or the ACL cannot be had, the group's bits are narrowed
// instead, so that no one ends with more rights than before.
static void KeepRights(int fd, const struct stat& st)
{
    // Whatever the folder's default ACL gave the new file goes first.
    fremovexattr(fd, AccessAcl);
    mode_t mode = st.st_mode & 0777;
    struct stat now;
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0 &&
        (fstat(fd, &now) != 0 || now.st_gid != st.st_gid))
        mode &= ~static_cast<mode_t>(070);
    fchmod(fd, mode);
    for (size_t at = 0; at < AttributesSize;) {
        const char* name = Attributes + at;
        const size_t length = strlen(name) + 1;
        size_t size;
        memcpy(&size, name + length, sizeof size);
        const char* value = name + length + sizeof size;
        at += length + sizeof size + size;
        if (fsetxattr(fd, name, value, size, 0) != 0 && strcmp(name, AccessAcl) == 0)
            fchmod(fd, (mode & ~static_cast<mode_t>(070)) | (mode & GroupBitsWithin(value, size)));
    }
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
    // The commit links it into place through /proc/self/fd.
    if (access("/proc/self/fd", X_OK) == 0) {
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

// Makes sure the kernel lets this caller open `path` for writing as a
// plain fopen(path, "wb") would (a read-only file, a link that symlink
// protection forbids to follow, another user's file in a sticky folder
// under fs.protected_regular all stay refused), without truncating or
// creating anything: an existing file is opened with O_CREAT, as such an
// open does, and its descriptor returned; for a missing one, the open
// without O_CREAT must fail only for the file's absence, and -1 is
// returned with errno 0. `st` describes the file.
static int AskTheKernel(const char* path, struct stat* st)
{
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const bool exists = stat(path, st) == 0;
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
// relative to it, so that links repointed meanwhile lead nowhere else.
static bool OpenReplacement(const char* path, OutputFile* file)
{
    if (!JoinPath(file->target, path, "", ""))
        return false;
    if (path[0] == '\0') {
        errno = ENOENT;  // as open("") says
        return false;
    }
    struct stat st;
    const int old = AskTheKernel(path, &st);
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
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    struct stat st;
    if (stat(path, &st) == 0) {
        const int own = OwnDescriptorFor(st, true);
        if (own >= 0)
            return OpenShared(own, path, file);
        if (!S_ISREG(st.st_mode))
            return OpenDirect(path, file);
    }
    // Another run may create or replace the same output between our look
    // and our open (a parallel make that names it twice): look again, as
    // a plain open would simply have opened it.
    for (int tries = 0; tries < 20; ++tries) {
        if (OpenReplacement(path, file))
            return true;
        const bool raced = errno == EAGAIN;
        RemoveTemporary(file);
        if (!raced)
            return false;
    }
    return false;
}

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

#include "fileio.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// Large writes: the writers hand over one byte or four at a time.
static char OutputBuffer[1 << 16];

// The temporary file to remove when a signal ends the run; a fixed array
// so that the handler needs nothing but unlink().
static char PendingTemporary[PATH_MAX];

static void RemovePendingAndDie(int signum)
{
    if (PendingTemporary[0] != '\0')
        unlink(PendingTemporary);
    signal(signum, SIG_DFL);
    raise(signum);
}

// An interrupted build (Ctrl-C, a killed make) leaves no temporary file,
// and a file-size limit shows as a write error rather than a kill.
static void GuardTemporary(const std::string& path)
{
    if (path.size() >= sizeof PendingTemporary)
        return;
    memcpy(PendingTemporary, path.c_str(), path.size() + 1);
    signal(SIGINT, RemovePendingAndDie);
    signal(SIGTERM, RemovePendingAndDie);
    signal(SIGHUP, RemovePendingAndDie);
    signal(SIGXFSZ, SIG_IGN);
}

static void ReleaseTemporary()
{
    PendingTemporary[0] = '\0';
}

bool IsDirectory(FILE* input)
{
    struct stat st;
    return fstat(fileno(input), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSameFile(FILE* input, const char* path)
{
    struct stat in, out;
    if (fstat(fileno(input), &in) != 0 || stat(path, &out) != 0)
        return false;
    return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

static std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from `path` to the file they end at, which may
// not exist yet. Returns false for a loop or an unreadable link.
static bool FollowLinks(const char* path, std::string* target)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = current;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n < 0)
            return false;
        link[n] = '\0';
        current = link[0] == '/' ? std::string(link)
                                 : FolderOf(current) + "/" + link;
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
    file->target = path;
    file->temporary.clear();
    file->stream = IsSameFile(stdout, path) ? stdout : fopen(path, "wb");
    return file->stream != nullptr;
}

static bool OpenTemporary(OutputFile* file, mode_t mode)
{
    std::string name = FolderOf(file->target) + "/.zorez-XXXXXX";
    const int fd = mkstemp(&name[0]);
    if (fd < 0)
        return false;
    file->temporary = name;
    GuardTemporary(name);
    if (fchmod(fd, mode) != 0 || !(file->stream = fdopen(fd, "wb"))) {
        const int cause = errno;
        close(fd);
        unlink(name.c_str());
        ReleaseTemporary();
        errno = cause;
        return false;
    }
    return true;
}

static bool OpenOutputStream(const char* path, OutputFile* file)
{
    struct stat st;
    if (IsDevicePath(path) || (stat(path, &st) == 0 && !S_ISREG(st.st_mode)))
        return OpenDirect(path, file);
    if (!FollowLinks(path, &file->target))
        return false;
    mode_t mode = NewFileMode();
    if (stat(file->target.c_str(), &st) == 0) {
        // What a plain open would refuse stays refused: a read-only target.
        if (access(file->target.c_str(), W_OK) != 0)
            return false;
        mode = st.st_mode & 07777;
    }
    return OpenTemporary(file, mode);
}

bool OpenOutput(const char* path, OutputFile* file)
{
    if (!OpenOutputStream(path, file))
        return false;
    if (file->stream != stdout)
        setvbuf(file->stream, OutputBuffer, _IOFBF, sizeof OutputBuffer);
    return true;
}

bool CommitOutput(OutputFile* file)
{
    const bool written = fflush(file->stream) == 0 && !ferror(file->stream);
    int cause = errno;
    const bool closed = file->stream == stdout || fclose(file->stream) == 0;
    file->stream = nullptr;
    if (written && !closed)
        cause = errno;
    bool ok = written && closed;
    if (ok && !file->temporary.empty()) {
        ok = rename(file->temporary.c_str(), file->target.c_str()) == 0;
        cause = errno;
    }
    if (!ok && !file->temporary.empty())
        unlink(file->temporary.c_str());
    ReleaseTemporary();
    errno = cause;
    return ok;
}

void DiscardOutput(OutputFile* file)
{
    const int cause = errno;
    if (file->stream && file->stream != stdout)
        fclose(file->stream);
    file->stream = nullptr;
    if (!file->temporary.empty())
        unlink(file->temporary.c_str());
    ReleaseTemporary();
    errno = cause;
}

// SPDX-License-Identifier: Zlib
// The file handling on Windows: wide-character system calls under UTF-8
// paths, the volume and file index for the same-file check, and a
// replacing move to put a finished output in place.
#include "fileio.h"
#include "fileio_platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

// Paths are handed to the system as UTF-16; those too long for the plain
// form are made full and normal first (".", ".." and "/" resolved as the
// system resolves them for short paths) and then get the \\?\ prefix,
// which lifts the limit but takes the path as it stands.
struct WidePath {
    wchar_t text[LongestPath + 16];
};

static bool Widen(const char* path, WidePath* wide)
{
    const int room = static_cast<int>(sizeof wide->text / sizeof wide->text[0]);
    WidePath given;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, given.text, room) == 0) {
        errno = ENAMETOOLONG;
        return false;
    }
    const bool prefixed = wcsncmp(given.text, L"\\\\?\\", 4) == 0 || wcsncmp(given.text, L"\\\\.\\", 4) == 0;
    if (prefixed || wcslen(given.text) < MAX_PATH - 12) {
        wcscpy(wide->text, given.text);
        return true;
    }
    WidePath full;
    const DWORD n = GetFullPathNameW(given.text, room, full.text, nullptr);
    if (n == 0 || n >= static_cast<DWORD>(room) - 8) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (full.text[0] == L'\\' && full.text[1] == L'\\') {  // \\server\share: \\?\UNC\server\share
        wcscpy(wide->text, L"\\\\?\\UNC");
        wcscat(wide->text, full.text + 1);
    } else {
        wcscpy(wide->text, L"\\\\?\\");
        wcscat(wide->text, full.text);
    }
    return true;
}

static bool Narrow(const wchar_t* wide, char* path, size_t size)
{
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, static_cast<int>(size), nullptr, nullptr) != 0;
}

void SetUpProcess(int* argc, char*** argv)
{
    // LF line ends on the console as everywhere; UTF-8 for the paths in it.
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return;
    char** utf8 = static_cast<char**>(calloc(static_cast<size_t>(count) + 1, sizeof *utf8));
    for (int i = 0; utf8 && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        utf8[i] = static_cast<char*>(malloc(static_cast<size_t>(size)));
        if (!utf8[i] || !Narrow(wide[i], utf8[i], static_cast<size_t>(size)))
            return;  // keep the arguments as the C library gave them
    }
    LocalFree(wide);
    if (utf8) {
        *argc = count;
        *argv = utf8;  // held until the process ends
    }
}

// Opens a file by its UTF-8 path, as fopen() does.
static FILE* OpenStream(const char* path, const char* mode)
{
    WidePath wide;
    wchar_t wideMode[8];
    if (!Widen(path, &wide) || MultiByteToWideChar(CP_UTF8, 0, mode, -1, wideMode, 8) == 0)
        return nullptr;
    return _wfopen(wide.text, wideMode);
}

FILE* OpenInputStream(const char* path)
{
    return OpenStream(path, "rb");
}

long long StreamSize(FILE* stream)
{
    if (_fseeki64(stream, 0, SEEK_END) != 0)
        return -1;
    const long long size = _ftelli64(stream);
    return _fseeki64(stream, 0, SEEK_SET) == 0 ? size : -1;
}

bool WriteThrough(FILE* stream, const void* bytes, size_t count)
{
    // Through the stream, as every other write on Windows goes.
    return fwrite(bytes, 1, count, stream) == count;
}

void* AllocateLarge(size_t size)
{
    return malloc(size);
}

bool IsDirectoryPath(const char* path)
{
    WidePath wide;
    if (!Widen(path, &wide))
        return false;
    const DWORD attributes = GetFileAttributesW(wide.text);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens `path` for asking about it, not for reading or writing; folders
// and links are followed to what they name.
static HANDLE OpenForQuery(const char* path)
{
    WidePath wide;
    if (!Widen(path, &wide))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

static bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// Tells whether `path` names the file `info` describes.
static bool PathIsFile(const char* path, const BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE out = OpenForQuery(path);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION b;
    const bool same = GetFileInformationByHandle(out, &b) && SameFile(info, b);
    CloseHandle(out);
    return same;
}

bool IsSameFile(FILE* input, const char* path)
{
    const HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    BY_HANDLE_FILE_INFORMATION a;
    return GetFileInformationByHandle(in, &a) && PathIsFile(path, a);
}

// The input that no output may replace.
static bool InputKnown = false;
static BY_HANDLE_FILE_INFORMATION Input;

void ProtectInput(FILE* input)
{
    const HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    InputKnown = GetFileInformationByHandle(in, &Input) != 0;
}

// The temporary file to remove when Ctrl-C or a kill ends the run.
static wchar_t PendingTemporary[LongestPath + 8];

static void RemovePendingAndDie(int signum)
{
    if (PendingTemporary[0] != L'\0')
        DeleteFileW(PendingTemporary);
    signal(signum, SIG_DFL);
    raise(signum);
}

// A signal ignored at start stays ignored.
static void GuardTemporary(const wchar_t* path)
{
    wcscpy(PendingTemporary, path);
    static const int guarded[] = {SIGINT, SIGTERM};
    for (int signum : guarded)
        if (signal(signum, RemovePendingAndDie) == SIG_IGN)
            signal(signum, SIG_IGN);
}

static void ReleaseTemporary()
{
    PendingTemporary[0] = L'\0';
}

static bool CopyPath(char* to, const char* from)
{
    if (strlen(from) >= LongestPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(to, from);
    return true;
}

// A device (the null device, the console) or a pipe is a place to write
// to, not a file to replace: the system says which a path names, however
// it is spelled (NUL, NUL:, c:\\nul, nul.txt, \\\\.\\nul, CONOUT$).
static bool IsDevice(const char* path)
{
    WidePath wide;
    if (!Widen(path, &wide))
        return false;
    const HANDLE handle = CreateFileW(wide.text, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

static bool OpenDirect(const char* path, OutputFile* file)
{
    if (!CopyPath(file->target, path))
        return false;
    file->direct = true;
    file->stream = IsSameFile(stdout, path) ? stdout : OpenStream(path, "wb");
    return file->stream != nullptr;
}

// Puts into file->target the file that `path` ends at, following links,
// and tells whether it exists and may be written.
static bool FindTarget(const char* path, OutputFile* file, bool* exists)
{
    *exists = false;
    const HANDLE handle = OpenForQuery(path);
    if (handle == INVALID_HANDLE_VALUE)
        return CopyPath(file->target, path);
    *exists = true;
    WidePath final;
    const DWORD n = GetFinalPathNameByHandleW(handle, final.text, LongestPath, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (n == 0 || n >= LongestPath || !Narrow(final.text, file->target, LongestPath))
        return CopyPath(file->target, path);
    return true;
}

static bool OpenTemporary(OutputFile* file)
{
    WidePath target;
    if (!Widen(file->target, &target))
        return false;
    // The folder of the target: everything before its last separator.
    WidePath folder;
    wcscpy(folder.text, target.text);
    wchar_t* slash = wcsrchr(folder.text, L'\\');
    wchar_t* forward = wcsrchr(folder.text, L'/');
    if (!slash || (forward && forward > slash))
        slash = forward;
    if (slash)
        slash[1] = L'\0';
    else
        wcscpy(folder.text, L".");
    wchar_t name[LongestPath + 16];
    if (GetTempFileNameW(folder.text, L"zrz", 0, name) == 0) {
        errno = EACCES;
        return false;
    }
    GuardTemporary(name);
    // Open so that the file may be deleted while open, and marked to go
    // when its last handle closes: an interrupt, a kill or a crash leaves
    // nothing; the commit takes the mark off just before the move.
    const HANDLE handle = CreateFileW(name, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    FILE_DISPOSITION_INFO gone = {TRUE};
    HANDLE held = nullptr;
    const int fd = handle == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0 && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    if (fd >= 0 && (!SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone) ||
                    !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &held, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS)))
        held = nullptr;
    file->stream = held ? _fdopen(fd, "wb") : nullptr;
    if (!file->stream || !Narrow(name, file->temporary, LongestPath)) {
        if (file->stream)
            fclose(file->stream);
        else if (fd >= 0)
            _close(fd);
        file->stream = nullptr;
        if (held)
            CloseHandle(held);
        DeleteFileW(name);
        ReleaseTemporary();
        errno = EACCES;
        return false;
    }
    file->held = held;
    return true;
}

bool OpenOutputStream(const char* path, OutputFile* file)
{
    if (path[0] == '\0') {
        errno = ENOENT;  // names no file: refused before anything is made
        return false;
    }
    struct _stat64 st;
    WidePath wide;
    if (IsDevice(path) ||
        (Widen(path, &wide) && _wstat64(wide.text, &st) == 0 && !(st.st_mode & _S_IFREG)))
        return OpenDirect(path, file);
    bool exists = false;
    if (!FindTarget(path, file, &exists))
        return false;
    if (exists) {
        // What a plain open would refuse stays refused: a read-only target.
        WidePath target;
        if (!Widen(file->target, &target))
            return false;
        const DWORD attributes = GetFileAttributesW(target.text);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            errno = EACCES;
            return false;
        }
    }
    return OpenTemporary(file);
}

bool MoveIntoPlace(OutputFile* file)
{
    // The last look before the move: a target that has become the input
    // is left alone.
    if (InputKnown && PathIsFile(file->target, Input)) {
        file->isInput = true;
        errno = EEXIST;
        return false;
    }
    WidePath from, to;
    if (!Widen(file->temporary, &from) || !Widen(file->target, &to))
        return false;
    // The mark to delete the file comes off just before the move: Windows
    // moves no file whose deletion is pending, and a moved file that kept
    // the mark would go when its handle closes. The handle stays open
    // through the move, which lets others delete and move the file, so
    // that a failed move can put the mark back.
    const HANDLE held = static_cast<HANDLE>(file->held);
    FILE_DISPOSITION_INFO keep = {FALSE};
    if (!held || !SetFileInformationByHandle(held, FileDispositionInfo, &keep, sizeof keep)) {
        errno = EACCES;
        return false;
    }
    if (MoveFileExW(from.text, to.text, MOVEFILE_REPLACE_EXISTING) == 0) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
        FILE_DISPOSITION_INFO gone = {TRUE};
        SetFileInformationByHandle(held, FileDispositionInfo, &gone, sizeof gone);
        return false;
    }
    file->temporary[0] = '\0';
    ReleaseTemporary();
    CloseHandle(held);
    file->held = nullptr;
    return true;
}

void RemoveTemporary(OutputFile* file)
{
    const int cause = errno;
    WidePath temporary;
    if (file->temporary[0] != '\0' && Widen(file->temporary, &temporary))
        DeleteFileW(temporary.text);
    if (file->held)
        CloseHandle(static_cast<HANDLE>(file->held));
    file->held = nullptr;
    file->temporary[0] = '\0';
    ReleaseTemporary();
    errno = cause;
}

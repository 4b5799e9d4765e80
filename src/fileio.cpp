// SPDX-License-Identifier: Zlib
#include "fileio.h"
#include "fileio_platform.h"

#include <cerrno>

// Large writes: binary mode hands over single bytes and short stretches.
static char OutputBuffer[1 << 16];

FILE* OpenCheckedInput(const char* inputPath, const char* outputPath, InputRefusal* refusal)
{
    *refusal = InputRefusal::None;
    // Checked before the open, since a POSIX system may open a folder for reading and fail only at
    // the read; errno is set by hand, as no call failed.
    if (IsDirectoryPath(inputPath)) {
        *refusal = InputRefusal::Folder;
        errno = EISDIR;
        return nullptr;
    }
    FILE* input = OpenInputStream(inputPath);
    if (!input) {
        *refusal = InputRefusal::CannotOpen;
        return nullptr;
    }
    ProtectInput(input);
    if (IsSameFile(input, outputPath)) {
        *refusal = InputRefusal::SameFile;
        fclose(input);
        return nullptr;
    }
    return input;
}

bool OpenOutput(const char* path, OutputFile* file)
{
    file->stream = nullptr;
    file->direct = false;
    file->isInput = false;
    file->target[0] = '\0';
    file->name[0] = '\0';
    file->temporary[0] = '\0';
    // Descriptors start at -1 because 0 is a valid one.
    file->folder = -1;
    file->unnamed = -1;
    file->held = nullptr;
    if (!OpenOutputStream(path, file))
        return false;
    // setvbuf must come before any other use of a stream, which stdout may already have had.
    if (file->stream != stdout)
        setvbuf(file->stream, OutputBuffer, _IOFBF, sizeof OutputBuffer);
    return true;
}

bool CommitOutput(OutputFile* file)
{
    // ferror catches an earlier failed write that a flush succeeding now would hide.
    const bool written = fflush(file->stream) == 0 && !ferror(file->stream);
    int cause = errno;
    const bool closed = file->stream == stdout || fclose(file->stream) == 0;
    file->stream = nullptr;
    // The first failure names the cause: errno from the close counts only after a good flush.
    if (written && !closed)
        cause = errno;
    bool ok = written && closed;
    if (ok && !file->direct) {
        ok = MoveIntoPlace(file);
        cause = errno;
    }
    if (!ok)
        RemoveTemporary(file);
    errno = cause;
    return ok;
}

void DiscardOutput(OutputFile* file)
{
    // stdout belongs to the whole process, so it stays open.
    if (file->stream != stdout)
        fclose(file->stream);
    file->stream = nullptr;
    RemoveTemporary(file);
}

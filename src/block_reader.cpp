// SPDX-License-Identifier: Zlib
#include "block_reader.h"

#include <cerrno>
#include <cstring>

void StartBlockInput(BlockInput* input, FILE* file, const char* path)
{
    // The block is the only buffer: whole blocks are read straight into it.
    setvbuf(file, nullptr, _IONBF, 0);
    input->file = file;
    input->path = path;
    input->size = input->at = 0;
    input->base = 0;
    input->failed = false;
    input->cause = 0;
}

size_t BytesLeft(const BlockInput& input)
{
    return input.size - input.at;
}

static bool NoteReadFailure(BlockInput* input)
{
    // Only the first failure sets the cause, so a later one cannot overwrite the errno that
    // explains it.
    if (!input->failed)
        input->cause = errno;
    input->failed = true;
    return false;
}

void NoteReadFault(const BlockInput& input, UnpackFault* fault)
{
    *fault = UnpackFault{};
    fault->kind = FaultKind::ReadFailed;
    fault->cause = input.cause;
}

bool RefillBlock(BlockInput* input)
{
    const size_t left = BytesLeft(*input);
    // The unread tail moves to the front, and the ranges may overlap. With size 10 and at 7, 3
    // bytes move and base grows by 7, so base + at still gives the same file offset.
    memmove(input->block, input->block + input->at, left);
    input->base += input->at;
    input->size = left;
    input->at = 0;
    input->size += fread(input->block + left, 1, sizeof input->block - left, input->file);
    if (ferror(input->file))
        return NoteReadFailure(input);
    // End of file still returns true, perhaps with nothing added.
    return !input->failed;
}

bool NeedBytes(BlockInput* input, size_t n)
{
    // False means either too few bytes remain or a read failed; input->failed tells which.
    return BytesLeft(*input) >= n || (RefillBlock(input) && BytesLeft(*input) >= n);
}

bool RewindBlockInput(BlockInput* input)
{
    input->size = input->at = 0;
    input->base = 0;
    if (fseek(input->file, 0, SEEK_SET) != 0)
        return NoteReadFailure(input);
    // Rewinding does not clear an earlier failure.
    return !input->failed;
}

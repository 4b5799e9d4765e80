// SPDX-License-Identifier: Zlib
#include "refusals.h"

#include <cerrno>
#include <cstring>

static void PrintSameFile(const char* outputPath)
{
    printf("ERROR! :: Output file is the input file : %s\n", outputPath);
}

FILE* OpenCheckedInput(const char* inputPath, const char* outputPath)
{
    // A folder is refused alike whether or not the system opens it.
    if (IsDirectoryPath(inputPath)) {
        errno = EISDIR;
        PrintReadFailure(inputPath);
        return nullptr;
    }
    FILE* input = OpenInputStream(inputPath);
    if (!input) {
        printf("ERROR! :: Cannot open File : %s\n", inputPath);
        return nullptr;
    }
    ProtectInput(input);
    if (IsSameFile(input, outputPath)) {
        PrintSameFile(outputPath);
        fclose(input);
        return nullptr;
    }
    return input;
}

void PrintReadFailure(const char* path)
{
    printf("ERROR! :: Cannot read File : %s : %s\n", path, strerror(errno));
}

void PrintWriteFailure(const char* path)
{
    printf("ERROR! :: Cannot write file : %s : %s\n", path, strerror(errno));
}

void PrintOutputFailure(const OutputFile& output, const char* path, bool opening)
{
    if (output.isInput)
        PrintSameFile(path);
    else if (opening)
        printf("ERROR! :: Cannot open file : %s\n", path);
    else
        PrintWriteFailure(path);
}

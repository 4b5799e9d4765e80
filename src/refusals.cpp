// SPDX-License-Identifier: Zlib
#include "refusals.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char* Shown(const char* path)
{
    size_t controls = 0, length = 0;
    for (; path[length] != '\0'; ++length)
        controls += static_cast<unsigned char>(path[length]) < 0x20 || path[length] == 0x7F;
    if (controls == 0)
        return path;
    // A few texts at a time: a message may name two files.
    static char* texts[3] = {nullptr, nullptr, nullptr};
    static int next = 0;
    char*& text = texts[next];
    next = (next + 1) % 3;
    free(text);
    text = static_cast<char*>(malloc(length + 3 * controls + 1));
    if (!text)
        return "?";
    char* out = text;
    for (const char* c = path; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte != 0x7F)
            *out++ = *c;
        else if (byte == '\n' || byte == '\t' || byte == '\r')
            out += sprintf(out, "\\%c", byte == '\n' ? 'n' : byte == '\t' ? 't' : 'r');
        else
            out += sprintf(out, "\\x%02x", byte);
    }
    *out = '\0';
    return text;
}

static void PrintSameFile(const char* outputPath)
{
    printf("ERROR! :: Output file is the input file : %s\n", Shown(outputPath));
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
        printf("ERROR! :: Cannot open File : %s\n", Shown(inputPath));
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
    printf("ERROR! :: Cannot read File : %s : %s\n", Shown(path), strerror(errno));
}

void PrintWriteFailure(const char* path)
{
    printf("ERROR! :: Cannot write file : %s : %s\n", Shown(path), strerror(errno));
}

void PrintOutputFailure(const OutputFile& output, const char* path, bool opening)
{
    if (output.isInput)
        PrintSameFile(path);
    else if (opening)
        printf("ERROR! :: Cannot open file : %s\n", Shown(path));
    else
        PrintWriteFailure(path);
}

// SPDX-License-Identifier: Zlib
#include "refusals.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Turns the faults and refusals that the callers hand over into console lines. The read and write
// printers take their cause from errno, so a caller that holds the cause elsewhere stores it there
// just before the call. File names pass through Shown() and stream places through Place(); both
// may return static storage that later calls reuse, so the texts are used at once and not kept.
const char* Shown(const char* path)
{
    size_t controls = 0, length = 0;
    // The cast keeps bytes from 0x80 up, such as those of UTF-8 names, from counting as controls
    // where char is signed.
    for (; path[length] != '\0'; ++length)
        controls += static_cast<unsigned char>(path[length]) < 0x20 || path[length] == 0x7F;
    // Here the caller gets its own pointer back, so the result lives only as long as `path`, and
    // no slot is used up.
    if (controls == 0)
        return path;
    // A few texts at a time: a message may name two files.
    static char* texts[3] = {nullptr, nullptr, nullptr};
    static int next = 0;
    char*& text = texts[next];
    next = (next + 1) % 3;
    free(text);
    // A control byte grows to at most four characters, three more than it had. For a, ESC, b that
    // is 3 + 3 * 1 + 1 = 7 bytes: a, \x1b, b and the terminator.
    text = static_cast<char*>(malloc(length + 3 * controls + 1));
    // The slot now holds null, which the free() of a later round accepts.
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

void PrintInputRefusal(InputRefusal refusal, const char* inputPath, const char* outputPath)
{
    if (refusal == InputRefusal::Folder) {
        // No read has failed here, so the cause that PrintReadFailure() prints is set by hand.
        errno = EISDIR;
        PrintReadFailure(inputPath);
    } else if (refusal == InputRefusal::CannotOpen) {
        printf("ERROR! :: Cannot open File : %s\n", Shown(inputPath));
    } else if (refusal == InputRefusal::SameFile) {
        PrintSameFile(outputPath);
    }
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
    // Tested first, so this cause wins whether the output was being opened or committed.
    if (output.isInput)
        PrintSameFile(path);
    else if (opening)
        printf("ERROR! :: Cannot open file : %s\n", Shown(path));
    else
        PrintWriteFailure(path);
}

// "offset N" in a binary stream, "line L, column C" in a listing.
static const char* Place(const UnpackFault& fault)
{
    // Two 20-digit numbers and the words around them take 54 characters, so the text fits.
    static char text[64];
    if (fault.inListing)
        snprintf(text, sizeof text, "line %llu, column %llu", fault.position.line, fault.position.column);
    else
        snprintf(text, sizeof text, "offset %llu", fault.offset);
    return text;
}

void PrintUnpackFault(const UnpackFault& fault, const char* inputPath, const char* outputPath)
{
    const char* path = Shown(inputPath);
    switch (fault.kind) {
    case FaultKind::None: break;
    case FaultKind::ReadFailed:
        errno = fault.cause;
        PrintReadFailure(inputPath);
        break;
    case FaultKind::WriteFailed:
        errno = fault.cause;
        PrintWriteFailure(outputPath);
        break;
    case FaultKind::NoValue:
        printf("ERROR! :: Bad listing : %s : line %llu, column %llu holds no value\n", path,
               fault.position.line, fault.position.column);
        break;
    case FaultKind::BadToken:
        // FF can only begin the end marker 80 FF 80 FF, so this message names the bytes expected
        // next; another code, such as 01, is itself the fault.
        if (fault.code == 0xFF)
            printf("ERROR! :: Bad stream : %s : 80 FF is not followed by 80 FF, at %s\n", path, Place(fault));
        else
            printf("ERROR! :: Bad stream : %s : 80 %02X is no token, at %s\n", path, fault.code,
                   Place(fault));
        break;
    case FaultKind::NoEndMarker:
        printf("ERROR! :: Bad stream : %s : the stream ends without an end marker, at %s\n", path,
               Place(fault));
        break;
    case FaultKind::AfterEnd:
        printf("ERROR! :: Bad stream : %s : %llu byte%s after the end marker, at %s\n", path, fault.extra,
               fault.extra == 1 ? "" : "s", Place(fault));
        break;
    }
}

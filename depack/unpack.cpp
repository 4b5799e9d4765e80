// SPDX-License-Identifier: Zlib
// zorez-unpack <packed file> <output file>: turns a ZOR-EZ stream, or an
// ASM or C listing that zorez wrote, back into the bytes it stands for,
// and prints the margin that unpacking it in place needs.
//
// It keeps zorez's rules for files: every refusal is one "ERROR! :: " line
// on standard output and exit status -1, the output is replaced only by a
// complete result, and the output is never the input.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileio.h"
#include "zorez_depack.h"

using Bytes = std::vector<unsigned char>;

static bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

static int HexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A listing is text that opens with a line break; a stream never is all
// text, since its end marker is not.
static bool LooksLikeListing(const Bytes& file)
{
    if (file.empty() || file[0] != '\n')
        return false;
    for (unsigned char c : file)
        if (!IsBlank(c) && (c < 0x20 || c > 0x7E))
            return false;
    return true;
}

// Reads the values of an ASM listing (".db #0x41,#0x42") or of a C one
// (" 0x41, 0x42") into `stream`. Blanks and line ends of any kind are
// allowed between values. Returns false with the line of the first text
// that is neither.
static bool ParseListing(const Bytes& file, Bytes* stream, bool* isAsm, long* badLine)
{
    long line = 1;
    *isAsm = false;
    size_t i = 0;
    while (i < file.size()) {
        const unsigned char c = file[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (IsBlank(c) || c == ',') {
            ++i;
        } else if (file.size() - i >= 3 && memcmp(&file[i], ".db", 3) == 0) {
            *isAsm = true;
            i += 3;
        } else {
            const size_t at = i + (c == '#' ? 1 : 0);
            if (c == '#')
                *isAsm = true;
            const bool isValue = file.size() - at >= 4 && file[at] == '0' &&
                                 (file[at + 1] == 'x' || file[at + 1] == 'X') &&
                                 HexDigit(file[at + 2]) >= 0 && HexDigit(file[at + 3]) >= 0 &&
                                 (file.size() - at == 4 || IsBlank(file[at + 4]) ||
                                  file[at + 4] == ',');
            if (!isValue) {
                *badLine = line;
                return false;
            }
            stream->push_back(
                static_cast<unsigned char>(HexDigit(file[at + 2]) * 16 + HexDigit(file[at + 3])));
            i = at + 4;
        }
    }
    return true;
}

// The fewest bytes by which the stream, placed at the end of the area it
// unpacks into, must stick out past that area's end so that no byte is
// written over before it is read. Each token is read whole before its
// bytes are written, and the end marker is read after the last write, so
// after every token (and at the end) what was written must stay at or
// below what has been read. The stream must be valid.
static size_t InPlaceMargin(const Bytes& stream, size_t unpackedSize)
{
    size_t in = 0, out = 0;
    long long worst = 0;  // the largest out - in after a token
    while (!(stream[in] == 0x80 && stream[in + 1] == 0xFF)) {
        if (stream[in] != 0x80) {
            in += 1;
            out += 1;
        } else if (stream[in + 1] == 0x00) {
            in += 2;
            out += 1;
        } else {
            out += stream[in + 1];
            in += 3;
        }
        const long long ahead = static_cast<long long>(out) - static_cast<long long>(in);
        if (ahead > worst)
            worst = ahead;
    }
    // Reading the end marker: everything written, the marker not yet read.
    const long long atEnd = static_cast<long long>(out) - static_cast<long long>(in);
    if (atEnd > worst)
        worst = atEnd;
    return static_cast<size_t>(worst + static_cast<long long>(stream.size()) -
                               static_cast<long long>(unpackedSize));
}

// Reads the whole of the open `input` into `file`. Prints the error and
// returns false when it cannot.
static bool ReadWhole(FILE* input, const char* path, Bytes* file)
{
    unsigned char block[1 << 16];
    size_t n;
    while ((n = fread(block, 1, sizeof block, input)) > 0)
        file->insert(file->end(), block, block + n);
    if (ferror(input)) {
        printf("ERROR! :: Cannot read File : %s : %s\n", path, strerror(errno));
        return false;
    }
    return true;
}

static const char* Cause(zorez_depack_result result, const Bytes& stream, size_t at)
{
    static char text[32];
    switch (result) {
    case ZOREZ_DEPACK_TRUNCATED:
        return "the stream ends without an end marker";
    case ZOREZ_DEPACK_BAD_TOKEN:
        if (stream[at + 1] == 0xFF)
            return "80 FF is not followed by 80 FF";
        snprintf(text, sizeof text, "80 %02X is no token", stream[at + 1]);
        return text;
    default:
        return "the stream does not unpack";
    }
}

// Unpacks the stream, printing the error for one that is malformed or
// has bytes after its end marker.
static bool Unpack(const Bytes& stream, const char* path, Bytes* data)
{
    size_t read = 0, written = 0;
    zorez_depack_result result =
        zorez_depack_checked(stream.data(), stream.size(), nullptr, 0, &read, &written);
    if (result == ZOREZ_DEPACK_DONE) {
        data->resize(written);
        result = zorez_depack_checked(stream.data(), stream.size(), data->data(), data->size(),
                                      &read, &written);
    }
    if (result != ZOREZ_DEPACK_DONE) {
        printf("ERROR! :: Bad stream : %s : %s, at offset %lu\n", path,
               Cause(result, stream, read), static_cast<unsigned long>(read));
        return false;
    }
    if (read != stream.size()) {
        printf("ERROR! :: Bad stream : %s : %lu bytes after the end marker, at offset %lu\n",
               path, static_cast<unsigned long>(stream.size() - read),
               static_cast<unsigned long>(read));
        return false;
    }
    return true;
}

static bool WriteOutput(const Bytes& data, const char* path)
{
    OutputFile output;
    if (!OpenOutput(path, &output)) {
        printf("ERROR! :: Cannot open file : %s\n", path);
        return false;
    }
    if (!data.empty())
        fwrite(data.data(), 1, data.size(), output.stream);
    if (!CommitOutput(&output)) {
        printf("ERROR! :: Cannot write file : %s : %s\n", path, strerror(errno));
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    SetUpProcess(&argc, &argv);
    if (argc != 3) {
        printf("Usage: %s <packed file> <output file>\n"
               "- packed file is a binary stream, an ASM listing or a C listing from zorez\n"
               "- output file receives the unpacked bytes\n",
               argv[0]);
        return -1;
    }
    const char* inputPath = argv[1];
    const char* outputPath = argv[2];
    if (IsDirectoryPath(inputPath)) {
        printf("ERROR! :: Cannot read File : %s : %s\n", inputPath, strerror(EISDIR));
        return -1;
    }
    FILE* input = OpenStream(inputPath, "rb");
    if (!input) {
        printf("ERROR! :: Cannot open File : %s\n", inputPath);
        return -1;
    }
    Bytes file;
    bool loaded = false;
    ProtectInput(input);
    if (IsSameFile(input, outputPath))
        printf("ERROR! :: Output file is the input file : %s\n", outputPath);
    else
        loaded = ReadWhole(input, inputPath, &file);
    fclose(input);
    if (!loaded)
        return -1;

    const char* form = "binary stream";
    Bytes stream;
    if (LooksLikeListing(file)) {
        bool isAsm = false;
        long badLine = 0;
        if (!ParseListing(file, &stream, &isAsm, &badLine)) {
            printf("ERROR! :: Bad listing : %s : line %ld holds no value\n", inputPath, badLine);
            return -1;
        }
        form = isAsm ? "ASM listing" : "C listing";
    } else {
        stream.swap(file);
    }

    Bytes data;
    if (!Unpack(stream, inputPath, &data) || !WriteOutput(data, outputPath))
        return -1;
    printf("Unpacked %s (%s, %lu bytes) into %s : %lu bytes\n", inputPath, form,
           static_cast<unsigned long>(stream.size()), outputPath,
           static_cast<unsigned long>(data.size()));
    printf("In-place margin: %lu bytes\n",
           static_cast<unsigned long>(InPlaceMargin(stream, data.size())));
    return 0;
}

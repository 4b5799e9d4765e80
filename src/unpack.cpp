// SPDX-License-Identifier: Zlib
// zorez-unpack <packed file> <output file>: turns a ZOR-EZ stream, or an
// ASM or C listing that zorez wrote, back into the bytes it stands for,
// and prints the margin that unpacking it in place needs.
//
// It keeps zorez's rules for files: every refusal is one "ERROR! :: " line
// on standard output and exit status -1, the output is replaced only by a
// complete result, and the output is never the input.
//
// Input and output go through fixed blocks: the input is read a block at
// a time and the output written as it is decoded, so memory stays the
// same whatever the size of the stream or of what it unpacks to. It
// allocates nothing of its own, so no stream can make it run out of memory.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fileio.h"
#include "zorez_depack.h"

namespace {

typedef unsigned long long Count;

// How much of a non-seekable input is looked at to tell a listing from a
// binary stream; a file is looked at whole.
const size_t LookAhead = 1 << 16;

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsText(unsigned char c)
{
    return IsBlank(c) || (c >= 0x20 && c <= 0x7E);
}

int HexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The packed file, read a block at a time. `at` is the next byte to use;
// `base` is the offset in the file of block[0].
struct Input {
    FILE* file;
    const char* path;
    unsigned char block[LookAhead];
    size_t size, at;
    Count base;
    bool failed;  // a read failed; the error is printed

    size_t Left() const { return size - at; }

    // Keeps the bytes not used yet and reads more behind them, until the
    // block is full or the file ends. Returns false when reading fails.
    bool Refill()
    {
        memmove(block, block + at, Left());
        base += at;
        size -= at;
        at = 0;
        size += fread(block + size, 1, sizeof block - size, file);
        if (ferror(file) && !failed) {
            printf("ERROR! :: Cannot read File : %s : %s\n", path, strerror(errno));
            failed = true;
        }
        return !failed;
    }

    // Returns true when `n` bytes are at hand, reading more if need be;
    // fewer are at hand only at the end of the file or after a failure.
    bool Need(size_t n) { return Left() >= n || (Refill() && Left() >= n); }

    // Goes back to the start of the file. Returns false when it cannot.
    bool Rewind()
    {
        size = at = 0;
        base = 0;
        if (fseek(file, 0, SEEK_SET) != 0) {
            printf("ERROR! :: Cannot read File : %s : %s\n", path, strerror(errno));
            failed = true;
        }
        return !failed;
    }
};

Input In;

// A listing is text that opens with a line break (LF, CR LF or a lone
// CR); a stream never is all text, since its end marker is not. A file is
// looked at to its end and read again from its start; an input that
// cannot go back (a pipe) is taken for a listing when its first LookAhead
// bytes are, and a stream whose start is text and whose first non-text
// byte lies beyond them is then refused as a bad listing.
bool IsListing(Input* input, bool* listing)
{
    const bool seekable = fseek(input->file, 0, SEEK_CUR) == 0;
    if (!input->Refill())
        return false;
    *listing = input->size > 0 && (input->block[0] == '\n' || input->block[0] == '\r');
    for (;;) {
        for (size_t i = 0; *listing && i < input->size; ++i)
            *listing = IsText(input->block[i]);
        if (!*listing || input->size < sizeof input->block || !seekable)
            break;
        input->at = input->size;
        if (!input->Refill())
            return false;
    }
    return input->base == 0 || input->Rewind();
}

// Where a fault lies: "offset N" in a binary stream, "line L, column C"
// (counted from 1, a column for each byte) in a listing.
struct Where {
    char text[64];
};

Where AtOffset(Count offset)
{
    Where where;
    snprintf(where.text, sizeof where.text, "offset %llu", offset);
    return where;
}

struct Position {
    Count line, column;
};

Where AtPosition(Position position)
{
    Where where;
    snprintf(where.text, sizeof where.text, "line %llu, column %llu", position.line,
             position.column);
    return where;
}

// The bytes of the stream a block at a time: the file's own bytes in a
// binary stream, the values read from its text in a listing. `used` bytes
// of the block are decoded.
struct Stream {
    bool listing;
    const unsigned char* bytes;
    size_t size, used;

    size_t Left() const { return size - used; }
};

// A listing's values, with the place in the file of each, and what
// reading its text has met so far.
struct Listing {
    unsigned char values[4096];
    Position positions[4096];
    Position next;  // that of the next byte of text
    bool afterCR;   // the last byte was CR: an LF now ends no line
    bool isAsm;     // a ".db" or a "#" was met
};

Listing Text = {{}, {}, {1, 1}, false, false};

bool MoreBytes(Stream* stream)
{
    In.at = stream->used;
    const bool read = In.Refill();
    stream->bytes = In.block;
    stream->size = In.size;
    stream->used = 0;
    return read;
}

// Takes `n` bytes of text that stand on one line.
void Step(size_t n)
{
    In.at += n;
    Text.next.column += n;
}

// Reads one value of a listing, "0x41" or "#0x41", ending at a blank, a
// comma or the end of the file, into values[*count]. Prints the error and
// returns false for anything else.
bool ReadValue(size_t* count)
{
    const size_t hash = In.block[In.at] == '#' ? 1 : 0;
    In.Need(hash + 5);
    const unsigned char* at = In.block + In.at + hash;
    const size_t left = In.Left() - hash;
    const bool isValue = left >= 4 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') &&
                         HexDigit(at[2]) >= 0 && HexDigit(at[3]) >= 0 &&
                         (left == 4 || IsBlank(at[4]) || at[4] == ',');
    if (In.failed)
        return false;
    if (!isValue) {
        printf("ERROR! :: Bad listing : %s : line %llu, column %llu holds no value\n", In.path,
               Text.next.line, Text.next.column);
        return false;
    }
    Text.isAsm = Text.isAsm || hash;
    Text.values[*count] = static_cast<unsigned char>(HexDigit(at[2]) * 16 + HexDigit(at[3]));
    Text.positions[(*count)++] = Text.next;
    Step(hash + 4);
    return true;
}

// Reads the values of an ASM listing (".db #0x41,#0x42") or of a C one
// (" 0x41, 0x42"), with blanks, commas and line ends of any kind between
// them, until the block of values is full or the text ends.
bool MoreValues(Stream* stream)
{
    size_t count = stream->Left();
    memmove(Text.values, Text.values + stream->used, count);
    memmove(Text.positions, Text.positions + stream->used, count * sizeof *Text.positions);
    while (count < sizeof Text.values && In.Need(1)) {
        const unsigned char c = In.block[In.at];
        if (c == '\r' || c == '\n') {
            if (c == '\r' || !Text.afterCR)  // the LF of a CR LF ends no line of its own
                Text.next = Position{Text.next.line + 1, 1};
            Text.afterCR = c == '\r';
            In.at += 1;
            continue;
        }
        Text.afterCR = false;
        if (c == ' ' || c == '\t' || c == ',') {
            Step(1);
        } else if (In.Need(3) && memcmp(In.block + In.at, ".db", 3) == 0) {
            Text.isAsm = true;
            Step(3);
        } else if (!ReadValue(&count)) {
            return false;
        }
    }
    stream->bytes = Text.values;
    stream->size = count;
    stream->used = 0;
    return !In.failed;
}

// Keeps the bytes of the block not used yet and adds more behind them;
// adds none at the end of the input. Returns false, with the error
// printed, when the input cannot be read or a listing holds text that is
// no value.
bool More(Stream* stream)
{
    return stream->listing ? MoreValues(stream) : MoreBytes(stream);
}

// Where the byte at `index` in the block stands in the file; an index at
// the block's end stands for the end of the input.
Where At(const Stream& stream, size_t index)
{
    if (!stream.listing)
        return AtOffset(In.base + index);
    return AtPosition(index < stream.size ? Text.positions[index] : Text.next);
}

// The in-place margin: the fewest bytes by which the stream, placed at
// the end of the area it unpacks into, must stick out past that area's
// end so that no byte is written over before it is read. Each token is
// read whole before its bytes are written, and the end marker is read
// after the last write, so after every token (and at the end) what was
// written must stay at or below what has been read. It follows the
// tokens as they are decoded.
struct Margin {
    long long ahead = 0;  // written less read, after the last token
    long long worst = 0;  // the largest `ahead` so far

    // Follows `n` bytes of whole, valid tokens. Only a marker moves
    // `ahead`: a literal is one byte read and one written.
    void Follow(const unsigned char* tokens, size_t n)
    {
        const unsigned char* end = tokens + n;
        while (const void* found = memchr(tokens, 0x80, static_cast<size_t>(end - tokens))) {
            const unsigned char* marker = static_cast<const unsigned char*>(found);
            if (marker[1] == 0x00) {
                ahead -= 1;
                tokens = marker + 2;
            } else {
                ahead += marker[1] - 3;
                tokens = marker + 3;
            }
            if (ahead > worst)
                worst = ahead;
        }
    }

    // The margin once the whole stream of `streamSize` bytes, end marker
    // included, is followed. `worst` covers the moment the marker is read,
    // as only a marker moves `ahead`.
    Count Final(Count streamSize, Count unpackedSize) const
    {
        return static_cast<Count>(worst + static_cast<long long>(streamSize) -
                                  static_cast<long long>(unpackedSize));
    }
};

const char* BadTokenCause(const unsigned char* token)
{
    static char text[32];
    if (token[1] == 0xFF)
        return "80 FF is not followed by 80 FF";
    snprintf(text, sizeof text, "80 %02X is no token", token[1]);
    return text;
}

struct Unpacked {
    Count streamSize, size, margin;
};

// The decoded bytes on their way to the output.
unsigned char Decoded[1 << 16];

bool Deliver(size_t* filled, FILE* output, const char* outputPath)
{
    if (fwrite(Decoded, 1, *filled, output) != *filled) {
        printf("ERROR! :: Cannot write file : %s : %s\n", outputPath, strerror(errno));
        return false;
    }
    *filled = 0;
    return true;
}

// After the end marker: refuses a stream that goes on. The marker may
// close a block, so the input is read past it.
bool CheckEnd(Stream* stream)
{
    if (stream->Left() == 0 && !More(stream))
        return false;
    if (stream->Left() == 0)
        return true;
    const Where where = At(*stream, stream->used);
    Count extra = 0;
    do {
        extra += stream->Left();
        stream->used = stream->size;
        if (!More(stream))
            return false;
    } while (stream->Left() > 0);
    printf("ERROR! :: Bad stream : %s : %llu byte%s after the end marker, at %s\n", In.path, extra,
           extra == 1 ? "" : "s", where.text);
    return false;
}

// Decodes the stream into `output` as it is read, checking every token
// with the C depacker, a block at a time: on a token cut by the end of a
// block it resumes there once more bytes are in, and on a full block of
// decoded bytes once they are written. Prints the error and returns false
// for a stream that is malformed or goes on after its end marker, and
// for an output that cannot be written.
bool Decode(Stream* stream, FILE* output, const char* outputPath, Unpacked* result)
{
    Margin margin;
    *result = Unpacked{0, 0, 0};
    size_t filled = 0;
    if (!More(stream))
        return false;
    for (;;) {
        const unsigned char* tokens = stream->bytes + stream->used;
        size_t read = 0, made = 0;
        const zorez_depack_result step = zorez_depack_checked(
            tokens, stream->Left(), Decoded + filled, sizeof Decoded - filled, &read, &made);
        margin.Follow(tokens, step == ZOREZ_DEPACK_DONE ? read - 4 : read);
        stream->used += read;
        result->streamSize += read;
        result->size += made;
        filled += made;
        if (step == ZOREZ_DEPACK_DONE)
            break;
        if (step == ZOREZ_DEPACK_OUTPUT_FULL && !Deliver(&filled, output, outputPath))
            return false;
        if (step == ZOREZ_DEPACK_BAD_TOKEN) {
            printf("ERROR! :: Bad stream : %s : %s, at %s\n", In.path,
                   BadTokenCause(tokens + read), At(*stream, stream->used).text);
            return false;
        }
        if (step == ZOREZ_DEPACK_TRUNCATED) {
            const size_t left = stream->Left();
            if (!More(stream))
                return false;
            if (stream->Left() == left) {
                printf("ERROR! :: Bad stream : %s : the stream ends without an end marker, at %s\n",
                       In.path, At(*stream, stream->used).text);
                return false;
            }
        }
    }
    if (!CheckEnd(stream) || !Deliver(&filled, output, outputPath))
        return false;
    result->margin = margin.Final(result->streamSize, result->size);
    return true;
}

// The refusal of an output that could not be opened (`opening`), or not
// written and put in place; one that proved to be the input is named as
// such, as zorez does.
void PrintOutputFailure(const OutputFile& output, const char* path, bool opening)
{
    if (output.isInput)
        printf("ERROR! :: Output file is the input file : %s\n", path);
    else if (opening)
        printf("ERROR! :: Cannot open file : %s\n", path);
    else
        printf("ERROR! :: Cannot write file : %s : %s\n", path, strerror(errno));
}

}  // namespace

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
    In.file = OpenStream(inputPath, "rb");
    In.path = inputPath;
    if (!In.file) {
        printf("ERROR! :: Cannot open File : %s\n", inputPath);
        return -1;
    }
    bool listing = false;
    ProtectInput(In.file);
    if (IsSameFile(In.file, outputPath)) {
        printf("ERROR! :: Output file is the input file : %s\n", outputPath);
        fclose(In.file);
        return -1;
    }
    if (!IsListing(&In, &listing)) {
        fclose(In.file);
        return -1;
    }

    OutputFile output;
    if (!OpenOutput(outputPath, &output)) {
        PrintOutputFailure(output, outputPath, true);
        fclose(In.file);
        return -1;
    }
    Stream stream = {listing, In.block, 0, 0};
    Unpacked unpacked;
    bool ok = Decode(&stream, output.stream, outputPath, &unpacked);
    if (fclose(In.file) != 0 && ok) {
        printf("ERROR! :: Cannot read File : %s : %s\n", inputPath, strerror(errno));
        ok = false;
    }
    if (!ok) {
        DiscardOutput(&output);
        return -1;
    }
    if (!CommitOutput(&output)) {
        PrintOutputFailure(output, outputPath, false);
        return -1;
    }
    const char* form = !listing ? "binary stream" : Text.isAsm ? "ASM listing" : "C listing";
    printf("Unpacked %s (%s, %llu bytes) into %s : %llu bytes\n", inputPath, form,
           unpacked.streamSize, outputPath, unpacked.size);
    printf("In-place margin: %llu bytes\n", unpacked.margin);
    return 0;
}

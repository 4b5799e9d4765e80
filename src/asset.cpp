// SPDX-License-Identifier: Zlib
// zorez-asset: packs one asset for a build and writes every file the
// build integration makes of it, in one run: the stream, the C and
// assembler sources that hold it, the header with its sizes and its
// in-place margin, and the log with the packer's report.
//
//   zorez-asset [-n] [-r <offsets file>] [-m <make fragment>] [-s <syntax>]...
//               [-b <bank> [-k <bank size>] [-g <segment prefix>]] [-p <part size>]
//               <input file> <output folder> <name> <form> [<start offset> [<end offset>]]
//
// With -b the data is placed in that bank as each toolchain takes it; with
// -p the range is cut into parts, each a complete stream of at most that
// many bytes, part i in bank <bank> + i. With -n it writes nothing and
// prints one line for each stream it would make.
//
// It packs with the packer's own units (encoder, listing writer, sink), so
// every form holds the bytes zorez writes for the same range. The outputs
// go through the packer's file handling: each is replaced only by a
// complete file, and none is ever the input. On success it prints nothing;
// a refusal is one "ERROR! :: " line on standard output and exit status -1.
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L  // open_memstream, mkdir
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <sys/stat.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "encoder.h"
#include "fileio.h"
#include "input.h"
#include "refusals.h"
#include "report.h"
#include "sink.h"
#include "stream.h"
#include "zorez_depack.h"

namespace {

// The assemblers whose own data file the run can write beside the asxxxx
// listing (sdas) and the ca65 source that takes in the stream (ca65): the
// stream's bytes between the labels <name>_start and <name>_end, then the
// sizes as constants, for the program to include. Each file is named after
// its assembler, so that the files of one asset lie side by side, and none
// ends in .asm, which sdcc writes for each C file it compiles.
struct Syntax {
    const char* name;
    const char* suffix;    // of the file made
    const char* open;      // a comment's start
    const char* close;     // its end
    const char* colon;     // after a label
    const char* bytes;     // the directive of the data
    const char* hex;       // a byte's digits, for printf
    const char* constant;  // a constant: its name, then its value, for printf
};

const Syntax Syntaxes[] = {
    {"64tass", ".64tass.s", "; ", "", "", ".byte", "$%02x", "%s = %lu\n"},
    {"acme", ".acme.a", "; ", "", "", "!byte", "$%02x", "%s = %lu\n"},
    {"dasm", ".dasm.s", "; ", "", "", ".byte", "$%02x", "%s = %lu\n"},
    // xa parts a line at each colon, a comment's too; it takes C's comments.
    {"xa", ".xa.s", "/* ", " */", "", ".byt", "$%02x", "%s = %lu\n"},
    {"pasmo", ".pasmo.z80", "; ", "", ":", "defb", "0%02xh", "%s equ %lu\n"},
    {"z80asm", ".z80asm.z80", "; ", "", ":", "defb", "0%02xh", "%s: equ %lu\n"},
    {"gas", ".gas.s", "/* ", " */", ":", ".byte", "0x%02x", "        .equ    %s, %lu\n"},
};
const size_t SyntaxCount = sizeof Syntaxes / sizeof Syntaxes[0];

// What the run makes, by the form asked for.
struct Forms {
    bool c, asm_, stream;  // name.c; name.s; name.zez with name.ca65.s
    bool syntax[SyntaxCount];  // the data file of each assembler
};

// The names -s takes, for the refusal of another.
const char* const KnownSyntaxes = "sdas, ca65, 64tass, acme, dasm, xa, pasmo, z80asm or gas";

// Adds the file of the assembler `text` names to `forms`. Returns false
// when it names none.
bool AddSyntax(const char* text, Forms* forms)
{
    if (strcmp(text, "sdas") == 0) {
        forms->asm_ = true;
        return true;
    }
    if (strcmp(text, "ca65") == 0) {
        forms->stream = true;
        return true;
    }
    for (size_t k = 0; k < SyntaxCount; ++k)
        if (strcmp(text, Syntaxes[k].name) == 0) {
            forms->syntax[k] = true;
            return true;
        }
    return false;
}

// Reads the form: c, asm, bin or all, or several of c, asm and bin apart
// by commas ("c,bin"), each file made once however often it is named.
// Returns false when a word names no form, a word is empty or all is one
// of several.
bool ParseForm(const char* text, Forms* forms)
{
    *forms = Forms{false, false, false, {}};
    if (strcmp(text, "all") == 0) {
        *forms = Forms{true, true, true, {}};
        return true;
    }
    for (const char* word = text;;) {
        const char* comma = strchr(word, ',');
        const size_t length = comma ? static_cast<size_t>(comma - word) : strlen(word);
        const auto is = [&](const char* form) { return strlen(form) == length && strncmp(word, form, length) == 0; };
        if (is("c"))
            forms->c = true;
        else if (is("asm"))
            forms->asm_ = true;
        else if (is("bin"))
            forms->stream = true;
        else
            return false;
        if (!comma)
            return true;
        word = comma + 1;
    }
}

const char* const Keywords[] = {
    "auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else", "enum",
    "extern", "float", "for", "goto", "if", "inline", "int", "long", "register", "restrict", "return",
    "short", "signed", "sizeof", "static", "struct", "switch", "typedef", "union", "unsigned", "void",
    "volatile", "while", "_Alignas", "_Alignof", "_Atomic", "_Bool", "_Complex", "_Generic",
    "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local"};

// Returns the reason `name` cannot name the asset's array and macros, or
// nullptr when it can.
const char* NameFault(const char* name)
{
    if (!*name)
        return "it is empty";
    if (*name >= '0' && *name <= '9')
        return "it starts with a digit";
    for (const char* c = name; *c; ++c)
        if (!(*c == '_' || (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
            return "it holds a character other than a letter, a digit or _";
    for (const char* keyword : Keywords)
        if (strcmp(name, keyword) == 0)
            return "it is a C keyword";
    return nullptr;
}

// An offset as the build gives it: decimal, or 0x hexadecimal, within a
// signed 32-bit integer; an empty text is none.
bool ParseOffset(const char* text, int32_t* value)
{
    const char* p = text;
    long long magnitude = 0;
    bool negative = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (!*p)
            return false;
        for (; *p; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (*p >= 'a' && *p <= 'f')
                digit = *p - 'a' + 10;
            else if (*p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            else
                return false;
            magnitude = magnitude * 16 + digit;
            if (magnitude > INT32_MAX)
                return false;
        }
    } else {
        negative = *p == '-';
        if (negative)
            ++p;
        if (!*p)
            return false;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9')
                return false;
            magnitude = magnitude * 10 + (*p - '0');
            if (magnitude > static_cast<long long>(INT32_MAX) + 1)
                return false;
        }
        if (!negative && magnitude > INT32_MAX)
            return false;
    }
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

void PrintNoOffset(const char* name, const char* option, const char* text)
{
    printf("ERROR! :: %s: %s %s is no offset: give a decimal or 0x hexadecimal number "
           "from -2147483648 to 2147483647\n", name, option, Shown(text));
}

// Creates the folder `path` names and the folders above it that are
// missing; `path` is changed meanwhile and given back as it was. Returns
// false with errno set when one cannot be made.
bool MakeFolders(char* path)
{
    if (!*path || IsDirectoryPath(path))
        return true;
    char* slash = strrchr(path, '/');
#if defined(_WIN32)
    if (char* back = strrchr(path, '\\'))
        slash = !slash || back > slash ? back : slash;
#endif
    if (slash && slash > path) {
        const char kept = *slash;
        *slash = '\0';
        const bool above = MakeFolders(path);
        *slash = kept;
        if (!above)
            return false;
    }
#if defined(_WIN32)
    static wchar_t wide[LongestPath];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, LongestPath) <= 0) {
        errno = EINVAL;
        return false;
    }
    if (_wmkdir(wide) == 0)
        return true;
#else
    if (mkdir(path, 0777) == 0)
        return true;
#endif
    // Another run may have made it meanwhile.
    const int cause = errno;
    if (IsDirectoryPath(path))
        return true;
    errno = cause;
    return false;
}

// Removes the file `path` names unless it is a folder. Returns 1 when it
// was removed, 0 when there was none, -1 with errno set when it could not
// be removed.
int RemoveFile(const char* path)
{
    if (IsDirectoryPath(path))
        return 0;
#if defined(_WIN32)
    static wchar_t wide[LongestPath];
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, LongestPath) <= 0) {
        errno = EINVAL;
        return -1;
    }
    if (_wunlink(wide) == 0)
        return 1;
#else
    if (unlink(path) == 0)
        return 1;
#endif
    return errno == ENOENT ? 0 : -1;
}

// The parts that the header at `path` says its asset was cut into, as this
// program writes it ("#define <upper>_PARTS <n>"); 0 when there is no such
// header or it says no such thing. Only the files of those parts are the
// program's to remove: a file of the same name past them is somebody
// else's (another asset's, named like a part).
size_t EarlierParts(const char* path, const char* upper)
{
    static char text[4096];
    size_t length = 0;
#if defined(_WIN32)
    static wchar_t wide[LongestPath];
    struct _stat64 status;
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, LongestPath) <= 0 || _wstat64(wide, &status) != 0 ||
        !(status.st_mode & _S_IFREG))
        return 0;
    FILE* in = _wfopen(wide, L"rb");
    if (!in)
        return 0;
    length = fread(text, 1, sizeof text - 1, in);
    fclose(in);
#else
    // Opened without waiting, and read only when it is a plain file: a FIFO
    // or a device in its place is no header of ours.
    const int in = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return 0;
    struct stat status;
    if (fstat(in, &status) == 0 && S_ISREG(status.st_mode)) {
        const ssize_t got = read(in, text, sizeof text - 1);
        length = got > 0 ? static_cast<size_t>(got) : 0;
    }
    close(in);
#endif
    text[length] = '\0';
    char define[LongestPath + 32];
    snprintf(define, sizeof define, "\n#define %s_PARTS ", upper);
    const char* at = strstr(text, define);
    if (!at)
        return 0;
    at += strlen(define);
    size_t count = 0;
    for (; *at >= '0' && *at <= '9' && count < 100000; ++at)
        count = count * 10 + static_cast<size_t>(*at - '0');
    return *at == '\n' ? count : 0;
}

// Whether a backslash parts the folders of a path.
#if defined(_WIN32)
const bool Backslashes = true;
#else
const bool Backslashes = false;
#endif

// The most a comment's file name takes: four characters for each byte.
const size_t LongestCommentName = 4 * LongestPath + 1;

// Writes the file name of `path` for a comment of what is made into
// `text`: its last part, with every byte outside printable ASCII as \xNN
// and the pairs that open or close a C comment broken by a backslash, so
// that nothing of it ends the comment it stands in or starts another.
void CommentText(const char* path, char (&text)[LongestCommentName])
{
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || (Backslashes && *c == '\\'))
            name = c + 1;
    size_t used = 0;
    for (const char* c = name; *c && used + 5 < sizeof text; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte >= 0x7f) {
            used += static_cast<size_t>(snprintf(text + used, sizeof text - used, "\\x%02X", byte));
        } else {
            text[used++] = static_cast<char>(byte);
            if ((byte == '*' && c[1] == '/') || (byte == '/' && c[1] == '*'))
                text[used++] = '\\';
        }
    }
    text[used] = '\0';
}

// A stream's figures for its header.
struct Figures {
    size_t packed;    // the stream's bytes, end marker included
    size_t unpacked;  // the bytes a depacker writes
    size_t margin;    // the in-place margin
};

// The fewest bytes by which the stream, placed at the end of the area it
// unpacks into, must stick out past that area's end so that no byte is
// written before it is read: a token is read whole before its bytes are
// written, so after each token what was written may not pass what was
// read. `stream` is a whole, valid stream.
size_t InPlaceMargin(const unsigned char* stream, size_t size, size_t unpacked)
{
    long long ahead = 0, worst = 0;  // written less read, after a token
    for (size_t i = 0; i + 1 < size && !(stream[i] == ControlCode && stream[i + 1] == EndCode);) {
        if (stream[i] != ControlCode) {
            ++i;
            continue;
        }
        if (stream[i + 1] == EscapeCode) {
            ahead -= 1;
            i += 2;
        } else {
            ahead += stream[i + 1] - 3;
            i += 3;
        }
        if (ahead > worst)
            worst = ahead;
    }
    return static_cast<size_t>(worst + static_cast<long long>(size) - static_cast<long long>(unpacked));
}

// The stream of a range, built in memory.
struct Stream {
    unsigned char* bytes = nullptr;
    size_t size = 0;
};

// Encodes data[start .. end - 1] in binary mode into `stream`, its runs
// measured over data[0 .. limit - 1] alone. Returns false with errno set
// when no memory stream can be had.
bool EncodeToMemory(const Loaded& input, int32_t limit, int32_t start, int32_t end, Stream* stream)
{
    SetExportMode(FormatBinary);
#if defined(_WIN32)
    FILE* scratch = tmpfile();
    if (!scratch)
        return false;
    EncodeRange(input.data, limit, start, end, scratch);
    WriteEndMarker(scratch);
    const long long size = _ftelli64(scratch);  // past 2 GiB too: long is 32 bits here
    stream->bytes = static_cast<unsigned char*>(malloc(size > 0 ? static_cast<size_t>(size) : 1u));
    bool ok = size >= 0 && stream->bytes && fflush(scratch) == 0 && fseek(scratch, 0, SEEK_SET) == 0 &&
              fread(stream->bytes, 1, static_cast<size_t>(size), scratch) == static_cast<size_t>(size);
    stream->size = ok ? static_cast<size_t>(size) : 0;
    fclose(scratch);
    if (!ok)
        errno = ENOMEM;
    return ok;
#else
    char* bytes = nullptr;
    size_t size = 0;
    FILE* scratch = open_memstream(&bytes, &size);
    if (!scratch)
        return false;
    EncodeRange(input.data, limit, start, end, scratch);
    WriteEndMarker(scratch);
    if (fclose(scratch) != 0) {
        free(bytes);
        return false;
    }
    stream->bytes = reinterpret_cast<unsigned char*>(bytes);
    stream->size = size;
    return true;
#endif
}

// What the run knows of the asset, for the files it writes.
struct Asset {
    char name[LongestPath];     // the asset's, or with parts the part's
    char upper[LongestPath];    // the name in capitals, for the macros
    const char* folder;         // where the files go
    const char* separator;      // between the folder and a file's name
    char inputName[LongestCommentName];  // the input as comments name it
    const Loaded* input;
    int32_t start, end;
    int32_t limit;              // the data the runs are measured over
    bool hasEnd;
    bool banked;
    long bank;                  // with banked: the bank of the stream
    const char* segment;        // with banked: the ca65 segment's prefix
};

// A file's path: the folder and the name with `suffix`.
struct MadePath {
    char text[LongestPath + 64];
};

MadePath Path(const Asset& asset, const char* suffix)
{
    MadePath path;
    snprintf(path.text, sizeof path.text, "%s%s%s%s", asset.folder, asset.separator, asset.name, suffix);
    return path;
}

// Writes what the first line of every file says the file holds.
void PrintOrigin(FILE* out, const Asset& asset)
{
    fprintf(out, "%s: the ZOR-EZ stream packed by zorez from %s, from byte %d", asset.name, asset.inputName,
            static_cast<int>(asset.start));
    if (asset.hasEnd)
        fprintf(out, " to byte %d", static_cast<int>(asset.end));
    else
        fputs(" to its end", out);
    fputs(". Made by the build: do not edit.", out);
}

// Writes one file: `write` fills its stream. Returns false with the
// refusal printed when it cannot be opened, written or put in place.
template <typename Write>
bool WriteOutput(const char* path, Write write)
{
    static OutputFile output;  // large for a stack
    if (!OpenOutput(path, &output)) {
        PrintOutputFailure(output, path, true);
        return false;
    }
    write(output.stream);
    if (!CommitOutput(&output)) {
        PrintOutputFailure(output, path, false);
        return false;
    }
    return true;
}

// Writes the listing of the asset's range in `mode` after what `before`
// writes and before what `after` writes; returns the listing's bytes in
// `listed`.
template <typename Before, typename After>
bool WriteListing(const Asset& asset, const char* path, int mode, Before before, After after, long long* listed)
{
    return WriteOutput(path, [&](FILE* out) {
        before(out);
        SetExportMode(mode);
        const long long first = BytesWritten();
        EncodeRange(asset.input->data, asset.limit, asset.start, asset.end, out);
        WriteEndMarker(out);
        *listed = BytesWritten() - first;
        after(out);
    });
}

void PrintHeader(FILE* out, const Asset& asset, const Figures& figures)
{
    const char* n = asset.upper;
    fputs("/* ", out);
    PrintOrigin(out, asset);
    fprintf(out,
            " */\n"
            "#ifndef ZOREZ_ASSET_%s_H\n"
            "#define ZOREZ_ASSET_%s_H\n"
            "\n"
            "extern const unsigned char %s[];\n"
            "\n"
            "/* The packed bytes, end marker included. */\n"
            "#define %s_SIZE %lu\n"
            "/* The bytes a depacker writes. */\n"
            "#define %s_UNPACKED_SIZE %lu\n"
            "/* Unpacking in place: the packed data ends this many bytes past the\n"
            "   end of the unpacked area. */\n"
            "#define %s_MARGIN %lu\n",
            n, n, asset.name, n, static_cast<unsigned long>(figures.packed), n,
            static_cast<unsigned long>(figures.unpacked), n, static_cast<unsigned long>(figures.margin));
    if (asset.banked)
        fprintf(out, "/* The bank the stream lies in. */\n#define %s_BANK %ld\n", n, asset.bank);
    fputs("\n#endif\n", out);
}

// Writes the data file of `syntax`: the stream's bytes between the labels
// <name>_start and <name>_end, then <name>_size, <name>_unpacked_size and
// <name>_margin as the header has them, and with a bank <name>_bank.
// Nothing sets an origin, a section or a segment: the program that
// includes the file places it.
void PrintSyntaxFile(FILE* out, const Asset& asset, const Syntax& syntax, const Stream& stream,
                     const Figures& figures)
{
    const char* n = asset.name;
    fputs(syntax.open, out);
    PrintOrigin(out, asset);
    fprintf(out, "%s\n%s_start%s\n", syntax.close, n, syntax.colon);
    for (size_t i = 0; i < stream.size; ++i) {
        fputs(i % 16 == 0 ? "        " : ",", out);
        if (i % 16 == 0)
            fprintf(out, "%-8s", syntax.bytes);
        fprintf(out, syntax.hex, stream.bytes[i]);
        if (i % 16 == 15 || i + 1 == stream.size)
            fputc('\n', out);
    }
    fprintf(out, "%s_end%s\n", n, syntax.colon);
    static char constant[LongestPath + 32];
    const struct {
        const char* suffix;
        size_t value;
    } constants[] = {{"_size", figures.packed},
                     {"_unpacked_size", figures.unpacked},
                     {"_margin", figures.margin},
                     {"_bank", static_cast<size_t>(asset.bank)}};
    for (const auto& c : constants) {
        if (!asset.banked && strcmp(c.suffix, "_bank") == 0)
            continue;
        // The name has room for its suffixes: a longer one was refused.
        if (snprintf(constant, sizeof constant, "%s%s", n, c.suffix) < static_cast<int>(sizeof constant))
            fprintf(out, syntax.constant, constant, static_cast<unsigned long>(c.value));
    }
}

// One stream of the asset: the whole range, or a part of it.
struct Part {
    int32_t start, end;  // the input bytes it stands for
    int32_t limit;       // the data its runs are measured over
    Stream stream;
    Figures figures;
};

// The parts of a cut, in a list that grows as they come.
struct Parts {
    Part* list = nullptr;
    size_t count = 0;
    size_t room = 0;
};

// Makes room in `parts` for one more part, zeroed. Returns false with
// errno set when no memory can be had.
bool RoomForPart(Parts* parts)
{
    if (parts->count < parts->room)
        return true;
    const size_t room = parts->room ? parts->room * 2 : 16;
    Part* list = static_cast<Part*>(realloc(parts->list, room * sizeof(Part)));
    if (!list) {
        errno = ENOMEM;
        return false;
    }
    for (size_t i = parts->room; i < room; ++i)
        list[i] = Part{};
    parts->list = list;
    parts->room = room;
    return true;
}

// Encodes a part's range into `part` with its figures. Returns false with
// errno set when no memory stream can be had.
bool EncodePart(const Loaded& input, int32_t limit, int32_t start, int32_t end, Part* part)
{
    part->start = start, part->end = end, part->limit = limit;
    part->stream = Stream{};
    if (!EncodeToMemory(input, limit, start, end, &part->stream))
        return false;
    part->figures = Figures{part->stream.size, 0, 0};
    size_t read = 0;
    zorez_depack_checked(part->stream.bytes, part->stream.size, nullptr, 0, &read, &part->figures.unpacked);
    part->figures.margin = InPlaceMargin(part->stream.bytes, part->stream.size, part->figures.unpacked);
    return true;
}

// The packed size of data[start .. start + length - 1] as a part that ends
// there, its runs stopping at its end; 0 when no memory stream can be had.
size_t PrefixSize(const Loaded& input, int32_t start, int32_t length)
{
    Stream stream;
    if (!EncodeToMemory(input, start + length, start, start + length, &stream))
        return 0;
    free(stream.bytes);
    return stream.size;
}

// Why a cut failed.
enum class CutFault { None, Memory, TooSmall };

// Cuts data[start .. end - 1] into parts of at most `most` packed bytes,
// each the longest stretch of what is left whose stream fits: a stream's
// size never shrinks as its range grows, so a doubling search, then a
// halving one, finds it. Every part but the last ends its runs at its
// end, so that each unpacks its own bytes alone; the last one's runs are
// measured as the whole asset's are. Returns CutFault::None with the
// parts in `parts`; else `*at` is the first byte of the part that fits
// nowhere and `*needed` the fewest bytes it packs into.
CutFault Cut(const Loaded& input, int32_t start, int32_t end, size_t most, Parts* parts, int32_t* at,
             size_t* needed)
{
    int32_t first = start;
    for (;;) {
        if (!RoomForPart(parts))
            return CutFault::Memory;
        Part* part = &parts->list[parts->count];
        const int32_t rest = end - first;
        if (rest == 0) {  // an empty asset: the end marker alone
            if (!EncodePart(input, input.length, first, end, part))
                return CutFault::Memory;
            if (part->stream.size > most) {
                *at = first, *needed = part->stream.size;
                free(part->stream.bytes);
                part->stream = Stream{};
                return CutFault::TooSmall;
            }
            ++parts->count;
            return CutFault::None;
        }
        // The longest stretch that fits, its runs stopping at its end.
        const size_t one = PrefixSize(input, first, 1);
        if (one == 0)
            return CutFault::Memory;
        if (one > most) {
            *at = first, *needed = one;
            return CutFault::TooSmall;
        }
        int32_t fits = 1, over = rest + 1;  // a stretch of `fits` fits; of `over` not, or past the rest
        // Doubling, up to the rest.
        int32_t step = 2;
        while (fits < rest) {
            const size_t size = PrefixSize(input, first, step);
            if (size == 0)
                return CutFault::Memory;
            if (size > most) {
                over = step;
                break;
            }
            fits = step;
            step = step > rest / 2 ? rest : step * 2;
        }
        // Halving between what fits and what does not.
        while (over - fits > 1) {
            const int32_t middle = fits + (over - fits) / 2;
            const size_t size = PrefixSize(input, first, middle);
            if (size == 0)
                return CutFault::Memory;
            (size > most ? over : fits) = middle;
        }
        if (fits == rest) {
            // The rest as the last part, whose runs go on as the whole
            // asset's do; when one then passes the end it no longer fits,
            // and the part stops a byte short.
            if (!EncodePart(input, input.length, first, end, part))
                return CutFault::Memory;
            if (part->stream.size <= most) {
                ++parts->count;
                return CutFault::None;
            }
            if (rest == 1) {
                *at = first, *needed = part->stream.size;
                free(part->stream.bytes);
                part->stream = Stream{};
                return CutFault::TooSmall;
            }
            free(part->stream.bytes);
            part->stream = Stream{};
            fits = rest - 1;
        }
        if (!EncodePart(input, first + fits, first, first + fits, part))
            return CutFault::Memory;
        ++parts->count;
        first += fits;
    }
}

// Writes the one header of an asset cut into parts: their count, each
// part's declaration and figures, the totals and the same figures as
// initializer lists.
void PrintPartsHeader(FILE* out, const Asset& asset, const Parts& parts)
{
    const char* n = asset.upper;
    fputs("/* ", out);
    PrintOrigin(out, asset);
    size_t packed = 0, unpacked = 0;
    for (size_t i = 0; i < parts.count; ++i)
        packed += parts.list[i].figures.packed, unpacked += parts.list[i].figures.unpacked;
    fprintf(out,
            " */\n"
            "#ifndef ZOREZ_ASSET_%s_H\n"
            "#define ZOREZ_ASSET_%s_H\n"
            "\n"
            "/* The parts, each a stream of its own: unpacked one after another they\n"
            "   give the asset. */\n"
            "#define %s_PARTS %lu\n",
            n, n, n, static_cast<unsigned long>(parts.count));
    if (asset.banked)
        fprintf(out, "/* The bank of the first part; part i lies in bank %s_BANK + i. */\n#define %s_BANK %ld\n", n,
                n, asset.bank);
    fprintf(out,
            "/* All parts' packed bytes, end markers included, and all the bytes\n"
            "   they unpack into. */\n"
            "#define %s_SIZE %lu\n"
            "#define %s_UNPACKED_SIZE %lu\n",
            n, static_cast<unsigned long>(packed), n, static_cast<unsigned long>(unpacked));
    for (size_t i = 0; i < parts.count; ++i) {
        const Figures& f = parts.list[i].figures;
        fprintf(out,
                "\n"
                "/* Part %lu: bytes %ld to %ld. */\n"
                "extern const unsigned char %s_%lu[];\n"
                "#define %s_%lu_SIZE %lu\n"
                "#define %s_%lu_UNPACKED_SIZE %lu\n"
                "#define %s_%lu_MARGIN %lu\n",
                static_cast<unsigned long>(i), static_cast<long>(parts.list[i].start),
                static_cast<long>(parts.list[i].end), asset.name, static_cast<unsigned long>(i), n,
                static_cast<unsigned long>(i), static_cast<unsigned long>(f.packed), n,
                static_cast<unsigned long>(i), static_cast<unsigned long>(f.unpacked), n,
                static_cast<unsigned long>(i), static_cast<unsigned long>(f.margin));
        if (asset.banked)
            fprintf(out, "#define %s_%lu_BANK %ld\n", n, static_cast<unsigned long>(i),
                    asset.bank + static_cast<long>(i));
    }
    const auto list = [&](const char* what, auto value) {
        fprintf(out, "#define %s_PART_%s {", n, what);
        for (size_t i = 0; i < parts.count; ++i) {
            fputs(i ? ", " : " ", out);
            value(i);
        }
        fputs(" }\n", out);
    };
    fputs("\n/* The same, as initializer lists for tables of the parts. */\n", out);
    list("SIZES", [&](size_t i) { fprintf(out, "%lu", static_cast<unsigned long>(parts.list[i].figures.packed)); });
    list("UNPACKED_SIZES",
         [&](size_t i) { fprintf(out, "%lu", static_cast<unsigned long>(parts.list[i].figures.unpacked)); });
    list("MARGINS", [&](size_t i) { fprintf(out, "%lu", static_cast<unsigned long>(parts.list[i].figures.margin)); });
    if (asset.banked)
        list("BANKS", [&](size_t i) { fprintf(out, "%ld", asset.bank + static_cast<long>(i)); });
    list("STREAMS", [&](size_t i) { fprintf(out, "%s_%lu", asset.name, static_cast<unsigned long>(i)); });
    fputs("\n#endif\n", out);
}

// Writes the asset's own constants for `syntax` when it is cut into parts:
// <name>_parts and with a bank <name>_bank; each part's file has its own.
void PrintSyntaxConstants(FILE* out, const Asset& asset, const Syntax& syntax, size_t count)
{
    fputs(syntax.open, out);
    PrintOrigin(out, asset);
    fprintf(out, "%s\n", syntax.close);
    static char constant[LongestPath + 32];
    snprintf(constant, sizeof constant, "%s_parts", asset.name);
    fprintf(out, syntax.constant, constant, static_cast<unsigned long>(count));
    if (asset.banked) {
        snprintf(constant, sizeof constant, "%s_bank", asset.name);
        fprintf(out, syntax.constant, constant, static_cast<unsigned long>(asset.bank));
    }
}

// Writes a path into a make fragment: a '$' doubled and a '#' escaped, so
// that make reads it as it is.
void PrintMakeWord(FILE* out, const char* text)
{
    for (const char* c = text; *c; ++c) {
        if (*c == '$')
            fputc('$', out);
        else if (*c == '#')
            fputc('\\', out);
        fputc(*c, out);
    }
}

// What the log reports of each stream: the file and the export mode of
// zorez's run in the asset's form (its listing, or the stream itself).
struct Reported {
    const char* suffix;
    int mode;
};

Reported ReportedFile(const Forms& forms)
{
    if (forms.stream)
        return {".zez", FormatBinary};
    if (forms.c)
        return {".c", FormatC};
    if (forms.asm_)
        return {".s", FormatAsm};
    for (size_t k = 0; k < SyntaxCount; ++k)
        if (forms.syntax[k])
            return {Syntaxes[k].suffix, FormatBinary};
    return {".zez", FormatBinary};
}

// Writes the files of one stream, named after asset.name, in its bank:
// the listings, the stream with its ca65 source and the assemblers'
// files. Returns false with the refusal printed when one cannot be made;
// `*reportedSize` is the size of the file the log reports.
bool WriteStreamFiles(const Asset& asset, const Forms& forms, const Part& part, long long* reportedSize)
{
    const char* name = asset.name;
    *reportedSize = static_cast<long long>(part.stream.size);
    const bool reportC = !forms.stream, reportS = !forms.stream && !forms.c;
    bool ok = true;
    if (forms.c) {
        long long listed = 0;
        ok = WriteListing(
            asset, Path(asset, ".c").text, FormatC,
            [&](FILE* out) {
                fputs("/* ", out);
                PrintOrigin(out, asset);
                fputs(" */\n", out);
                // sdcc's bank puts the array in area _CODE_<n>; cc65
                // puts it in the segment that ca65's file would have.
                if (asset.banked)
                    fprintf(out,
                            "#if defined(__SDCC)\n#pragma bank %ld\n#elif defined(__CC65__)\n"
                            "#pragma rodata-name (push, \"%s%ld\")\n#endif\n",
                            asset.bank, asset.segment, asset.bank);
                fprintf(out, "const unsigned char %s[] = {", name);
            },
            [&](FILE* out) {
                fputs("\n};\n", out);
                if (asset.banked)
                    fputs("#if defined(__CC65__)\n#pragma rodata-name (pop)\n#endif\n", out);
            },
            &listed);
        if (reportC)
            *reportedSize = listed;
    }
    if (ok && forms.asm_) {
        long long listed = 0;
        ok = WriteListing(
            asset, Path(asset, ".s").text, FormatAsm,
            [&](FILE* out) {
                fputs("; ", out);
                PrintOrigin(out, asset);
                if (asset.banked)
                    fprintf(out, "\n        .area   _CODE_%ld\n_%s::", asset.bank, name);
                else
                    fprintf(out, "\n        .area   _CODE\n_%s::", name);
            },
            [&](FILE* out) { fprintf(out, "\n_%s_end::\n", name); }, &listed);
        if (reportS)
            *reportedSize = listed;
    }
    if (ok && forms.stream) {
        ok = WriteOutput(Path(asset, ".zez").text,
                         [&](FILE* out) { fwrite(part.stream.bytes, 1, part.stream.size, out); }) &&
             WriteOutput(Path(asset, ".ca65.s").text, [&](FILE* out) {
                 static char segmentName[LongestPath + 16];
                 if (asset.banked)
                     snprintf(segmentName, sizeof segmentName, "%s%ld", asset.segment, asset.bank);
                 else
                     snprintf(segmentName, sizeof segmentName, "RODATA");
                 fputs("; ", out);
                 PrintOrigin(out, asset);
                 fprintf(out,
                         "\n"
                         "        .export         _%s, _%s_end\n"
                         "        .segment        \"%s\"\n"
                         "_%s:\n"
                         "        .incbin         \"%s.zez\"\n"
                         "_%s_end:\n",
                         name, name, segmentName, name, name, name);
             });
    }
    for (size_t k = 0; ok && k < SyntaxCount; ++k)
        if (forms.syntax[k])
            ok = WriteOutput(Path(asset, Syntaxes[k].suffix).text,
                             [&](FILE* out) { PrintSyntaxFile(out, asset, Syntaxes[k], part.stream, part.figures); });
    return ok;
}

// Gives `asset` the name of stream `index` of `parts`, and its range and
// bank; with `cut` false the asset's own name.
void NameStream(Asset* asset, const char* name, bool cut, size_t index, const Part& part, long firstBank,
                bool lastHasEnd)
{
    if (cut)
        snprintf(asset->name, sizeof asset->name, "%s_%lu", name, static_cast<unsigned long>(index));
    else
        snprintf(asset->name, sizeof asset->name, "%s", name);
    size_t k = 0;
    for (; asset->name[k]; ++k) {
        const char c = asset->name[k];
        asset->upper[k] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    asset->upper[k] = '\0';
    asset->start = part.start;
    asset->end = part.end;
    asset->limit = part.limit;
    asset->hasEnd = part.limit != asset->input->length || lastHasEnd;
    asset->bank = firstBank + static_cast<long>(index);
}

void PrintUsage(const char* program)
{
    printf("Usage: %s [-n] [-r <offsets file>] [-m <make fragment>] [-s <syntax>]... [-b <bank> [-k <bank size>] "
           "[-g <segment prefix>]] [-p <part size>] <input file> <output folder> <name> <form> "
           "[<start offset> [<end offset>]]\n"
           "- form is c, asm, bin or all, or several of c, asm and bin apart by commas (c,bin); name is\n"
           "  the C identifier of the asset\n"
           "- syntax is the assembler of the asm form's file: sdas (left out), ca65, 64tass, acme, dasm,\n"
           "  xa, pasmo, z80asm or gas; all makes the files of those given too\n"
           "- offsets are decimal or 0x hexadecimal; empty or left out: 0 and the file's end\n"
           "- the offsets file receives the offsets and the bank's options as given, for make to follow them\n"
           "- bank places the data in that bank (of bank size bytes, 16384 when left out; ca65's segment\n"
           "  is the prefix, BANK when left out, and the bank's number)\n"
           "- part size cuts the asset into streams of at most that many bytes, part i in bank bank + i\n"
           "- -n writes nothing and prints a line for each stream: name, first byte, end byte, packed\n"
           "  size, unpacked size, margin\n"
           "- the make fragment receives the parts' count and files, for make to include\n",
           program);
}

// Whether `text` can start the name of a ca65 segment: letters, digits
// and _, one at least.
bool SegmentPrefix(const char* text)
{
    for (const char* c = text; *c; ++c)
        if (!(*c == '_' || (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')))
            return false;
    return *text != '\0';
}

// Reads a whole number of the build, decimal or 0x hexadecimal, from
// `least` to `most`.
bool ParseNumber(const char* text, long least, long most, long* value)
{
    int32_t number = 0;
    if (!ParseOffset(text, &number) || number < least || number > most)
        return false;
    *value = number;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    SetUpProcess(&argc, &argv);
    const char* record = nullptr;
    const char* fragment = nullptr;
    const char* bankText = nullptr;
    const char* bankSizeText = nullptr;
    const char* splitText = nullptr;
    const char* segment = nullptr;
    bool plan = false;
    int first = 1;
    static const char* syntaxes[64];
    size_t syntaxCount = 0;
    while (first < argc) {
        const char* option = argv[first];
        if (strcmp(option, "-n") == 0) {
            plan = true;
            ++first;
            continue;
        }
        if (first + 1 >= argc || option[0] != '-' || !option[1] || option[2] || !strchr("rsbkpgm", option[1]))
            break;
        const char* value = argv[first + 1];
        switch (option[1]) {
        case 'r': record = value; break;
        case 'm': fragment = value; break;
        case 'b': bankText = value; break;
        case 'k': bankSizeText = value; break;
        case 'p': splitText = value; break;
        case 'g': segment = value; break;
        default:
            if (syntaxCount < sizeof syntaxes / sizeof syntaxes[0])
                syntaxes[syntaxCount++] = value;
        }
        first += 2;
    }
    const int given = argc - first;
    if (given < 4 || given > 6) {
        PrintUsage(argv[0]);
        return -1;
    }
    const char* inputPath = argv[first];
    const char* folder = argv[first + 1];
    const char* name = argv[first + 2];
    const char* startText = given > 4 ? argv[first + 4] : "";
    const char* endText = given > 5 ? argv[first + 5] : "";

    if (const char* fault = NameFault(name)) {
        printf("ERROR! :: %s is no C identifier, and %s: the asset's name names its array and its "
               "macros; name the asset with letters, digits and _, not starting with a digit\n",
               Shown(name), fault);
        return -1;
    }
    Forms forms;
    if (!ParseForm(argv[first + 3], &forms)) {
        printf("ERROR! :: %s: the form must be c, asm, bin or all, not %s\n", name, Shown(argv[first + 3]));
        return -1;
    }
    if (syntaxCount && !forms.asm_) {
        printf("ERROR! :: %s: a syntax names the assembler of the asm form: give it with asm or all, not %s\n",
               name, Shown(argv[first + 3]));
        return -1;
    }
    // The syntaxes given choose the asm form's files; all makes the
    // listing beside them.
    if (syntaxCount && strcmp(argv[first + 3], "all") != 0)
        forms.asm_ = false;
    for (size_t k = 0; k < syntaxCount; ++k) {
        if (!AddSyntax(syntaxes[k], &forms)) {
            printf("ERROR! :: %s: the syntax must be %s, not %s\n", name, KnownSyntaxes, Shown(syntaxes[k]));
            return -1;
        }
    }
    int32_t start = 0, end = 0;
    const bool hasEnd = *endText != '\0';
    if (*startText && !ParseOffset(startText, &start)) {
        PrintNoOffset(name, "START", startText);
        return -1;
    }
    if (hasEnd && !ParseOffset(endText, &end)) {
        PrintNoOffset(name, "END", endText);
        return -1;
    }
    if (hasEnd && end <= start) {
        printf("ERROR! :: %s: END %s is not past START %s, so the asset would hold no byte\n", name,
               Shown(endText), *startText ? Shown(startText) : "0");
        return -1;
    }

    // The bank's options.
    long bank = 0, bankSize = 16384, split = 0;
    if (bankText && !ParseNumber(bankText, 0, 65535, &bank)) {
        printf("ERROR! :: %s: BANK %s is no bank: give a decimal or 0x hexadecimal number from 0 to 65535\n", name,
               Shown(bankText));
        return -1;
    }
    if (bankSizeText && !ParseNumber(bankSizeText, 1, INT32_MAX, &bankSize)) {
        printf("ERROR! :: %s: BANK_SIZE %s is no size: give a decimal or 0x hexadecimal number of bytes from 1 to "
               "2147483647\n", name, Shown(bankSizeText));
        return -1;
    }
    if (splitText && !ParseNumber(splitText, 1, INT32_MAX, &split)) {
        printf("ERROR! :: %s: SPLIT %s is no size: give a decimal or 0x hexadecimal number of bytes from 1 to "
               "2147483647\n", name, Shown(splitText));
        return -1;
    }
    if (!bankText && (bankSizeText || segment)) {
        printf("ERROR! :: %s: %s belongs to the asset's bank: give BANK too\n", name,
               bankSizeText ? "BANK_SIZE" : "SEGMENT");
        return -1;
    }
    if (segment && !SegmentPrefix(segment)) {
        printf("ERROR! :: %s: SEGMENT %s is no segment prefix: give letters, digits and _\n", name, Shown(segment));
        return -1;
    }
    if (bankText && split > bankSize) {
        printf("ERROR! :: %s: SPLIT %ld is larger than the bank of %ld bytes, so a part could cross the bank's end\n",
               name, split, bankSize);
        return -1;
    }

    const bool banked = bankText != nullptr, cut = splitText != nullptr;
    static Asset asset;
    // Room for a part's number after the name.
    if (strlen(name) + 16 >= sizeof asset.name || strlen(folder) >= LongestPath) {
        printf("ERROR! :: Cannot open file : %s : %s\n", Shown(folder), strerror(ENAMETOOLONG));
        return -1;
    }
    asset.folder = folder;
    const size_t folderLength = strlen(folder);
    const char last = folderLength ? folder[folderLength - 1] : '/';
    asset.separator = last == '/' || (Backslashes && last == '\\') ? "" : "/";
    asset.banked = banked;
    asset.bank = bank;
    asset.segment = segment ? segment : "BANK";
    snprintf(asset.name, sizeof asset.name, "%s", name);

    // The files of a stream, by their suffixes; and those of the asset.
    static const char* streamSuffixes[4 + SyntaxCount];
    size_t suffixCount = 0;
    if (forms.c)
        streamSuffixes[suffixCount++] = ".c";
    if (forms.asm_)
        streamSuffixes[suffixCount++] = ".s";
    if (forms.stream) {
        streamSuffixes[suffixCount++] = ".zez";
        streamSuffixes[suffixCount++] = ".ca65.s";
    }
    for (size_t k = 0; k < SyntaxCount; ++k)
        if (forms.syntax[k])
            streamSuffixes[suffixCount++] = Syntaxes[k].suffix;
    static MadePath made[4 + SyntaxCount];
    size_t count = 0;
    if (cut) {
        for (size_t k = 0; k < SyntaxCount; ++k)
            if (forms.syntax[k])
                made[count++] = Path(asset, Syntaxes[k].suffix);
    } else {
        for (size_t k = 0; k < suffixCount; ++k)
            made[count++] = Path(asset, streamSuffixes[k]);
    }
    made[count++] = Path(asset, ".h");
    if (record)
        snprintf(made[count++].text, sizeof made[0].text, "%s", record);
    if (fragment)
        snprintf(made[count++].text, sizeof made[0].text, "%s", fragment);
    made[count++] = Path(asset, ".log");

    InputRefusal refusal;
    FILE* inputStream = OpenCheckedInput(inputPath, made[0].text, &refusal);
    if (!inputStream) {
        PrintInputRefusal(refusal, inputPath, made[0].text);
        return -1;
    }
    for (size_t k = 0; k < count; ++k) {
        if (IsSameFile(inputStream, made[k].text)) {
            printf("ERROR! :: The input is one of the files made of asset %s : %s\n", name, Shown(made[k].text));
            fclose(inputStream);
            return -1;
        }
    }
    Loaded loaded = {nullptr, 0};
    if (!LoadInput(inputStream, inputPath, &loaded)) {
        fclose(inputStream);
        return -1;
    }
    asset.input = &loaded;
    if (!hasEnd)
        end = loaded.length;
    asset.start = start;
    asset.end = end;
    asset.limit = loaded.length;
    asset.hasEnd = hasEnd;
    if (!RangeInsideData(loaded.length, start, end)) {
        printf("ERROR! :: Range %d to %d lies outside the input file : "
               "%s (%d bytes)\n", static_cast<int>(start),
               static_cast<int>(end), Shown(inputPath), static_cast<int>(loaded.length));
        free(loaded.data);
        fclose(inputStream);
        return -1;
    }
    CommentText(inputPath, asset.inputName);

    // The streams: the asset's one, or its parts.
    Parts parts;
    bool ok = true;
    if (cut) {
        int32_t at = 0;
        size_t needed = 0;
        const CutFault fault =
            Cut(loaded, start, end > start ? end : start, static_cast<size_t>(split), &parts, &at, &needed);
        if (fault == CutFault::TooSmall)
            printf("ERROR! :: %s: SPLIT %ld is too small: the part from byte %ld packs into no fewer than %lu bytes, "
                   "end marker included\n", name, split, static_cast<long>(at), static_cast<unsigned long>(needed));
        else if (fault == CutFault::Memory)
            printf("ERROR! :: Cannot hold the stream of %s : %s\n", name, strerror(errno));
        ok = fault == CutFault::None;
    } else {
        ok = RoomForPart(&parts) && EncodePart(loaded, loaded.length, start, end, parts.list);
        if (ok)
            parts.count = 1;
        else
            printf("ERROR! :: Cannot hold the stream of %s : %s\n", name, strerror(errno));
    }
    // No stream passes its bank's end: a part is no larger than SPLIT, which
    // is no larger than the bank, and the asset's one stream is checked.
    for (size_t i = 0; ok && banked && i < parts.count; ++i) {
        if (parts.list[i].stream.size > static_cast<size_t>(bankSize)) {
            printf("ERROR! :: %s: its stream of %lu bytes does not fit in a bank of %ld bytes: give SPLIT to cut it "
                   "into parts that each fit\n", name, static_cast<unsigned long>(parts.list[i].stream.size), bankSize);
            ok = false;
        }
    }

    // The parts' files may not be the input either.
    for (size_t i = 0; ok && cut && i < parts.count; ++i) {
        NameStream(&asset, name, cut, i, parts.list[i], bank, hasEnd);
        for (size_t k = 0; ok && k < suffixCount; ++k) {
            const MadePath path = Path(asset, streamSuffixes[k]);
            if (IsSameFile(inputStream, path.text)) {
                printf("ERROR! :: The input is one of the files made of asset %s : %s\n", name, Shown(path.text));
                ok = false;
            }
        }
    }
    fclose(inputStream);

    if (ok && plan) {
        for (size_t i = 0; i < parts.count; ++i) {
            const Part& part = parts.list[i];
            NameStream(&asset, name, cut, i, part, bank, hasEnd);
            printf("%s %ld %ld %lu %lu %lu\n", asset.name, static_cast<long>(part.start), static_cast<long>(part.end),
                   static_cast<unsigned long>(part.figures.packed), static_cast<unsigned long>(part.figures.unpacked),
                   static_cast<unsigned long>(part.figures.margin));
        }
    }

    static char folderPath[LongestPath];
    snprintf(folderPath, sizeof folderPath, "%s", folder);
    if (ok && !plan && !MakeFolders(folderPath)) {
        printf("ERROR! :: Cannot make the folder : %s : %s\n", Shown(folder), strerror(errno));
        ok = false;
    }
    const bool write = ok && !plan;
    // The asset's own name and range, for the files of the whole.
    Part wholeRange{};
    wholeRange.start = start, wholeRange.end = end, wholeRange.limit = loaded.length;
    const auto whole = [&]() { NameStream(&asset, name, false, 0, wholeRange, bank, hasEnd); };
    // The offsets file first: what is made must be newer than it; then the
    // fragment, older than the files it names.
    ok = ok && (!write || !record || WriteOutput(record, [&](FILE* out) {
        fprintf(out, "START=%s\nEND=%s\n", startText, endText);
        if (bankText || splitText)
            fprintf(out, "BANK=%s\nSPLIT=%s\nBANK_SIZE=%s\nSEGMENT=%s\n", bankText ? bankText : "",
                    splitText ? splitText : "", bankSizeText ? bankSizeText : "", segment ? segment : "");
    }));
    ok = ok && (!write || !fragment || WriteOutput(fragment, [&](FILE* out) {
        fprintf(out, "# The streams of asset %s and their files. Made by the build: do not edit.\n", name);
        fprintf(out, "%s_PARTS := %lu\n%s_NAMES :=", name, static_cast<unsigned long>(parts.count), name);
        for (size_t i = 0; i < parts.count; ++i) {
            NameStream(&asset, name, cut, i, parts.list[i], bank, hasEnd);
            fprintf(out, " %s", asset.name);
        }
        fputc('\n', out);
        // Each kind of file, named as make would name it.
        const struct {
            const char* variable;
            const char* suffix;
            bool made;
            bool constants;  // with parts, the asset has a file of its own
        } kinds[] = {{"C", ".c", forms.c, false},
                     {"SDAS", ".s", forms.asm_, false},
                     {"ZEZ", ".zez", forms.stream, false},
                     {"CA65", ".ca65.s", forms.stream, false},
                     {"64TASS", ".64tass.s", forms.syntax[0], true},
                     {"ACME", ".acme.a", forms.syntax[1], true},
                     {"DASM", ".dasm.s", forms.syntax[2], true},
                     {"XA", ".xa.s", forms.syntax[3], true},
                     {"PASMO", ".pasmo.z80", forms.syntax[4], true},
                     {"Z80ASM", ".z80asm.z80", forms.syntax[5], true},
                     {"GAS", ".gas.s", forms.syntax[6], true}};
        static_assert(sizeof kinds / sizeof kinds[0] == 4 + SyntaxCount, "a variable for each kind of file");
        // The files lie beside the fragment: each is named as make
        // reaches the fragment.
        const char* fragmentName = fragment;
        for (const char* c = fragment; *c; ++c)
            if (*c == '/' || (Backslashes && *c == '\\'))
                fragmentName = c + 1;
        const int fragmentFolder = static_cast<int>(fragmentName - fragment);
        const auto printFile = [&](const char* suffix) {
            fputc(' ', out);
            static char word[2 * LongestPath];
            snprintf(word, sizeof word, "%.*s%s%s", fragmentFolder, fragment, asset.name, suffix);
            PrintMakeWord(out, word);
        };
        for (const auto& kind : kinds) {
            if (!kind.made)
                continue;
            fprintf(out, "%s_%s :=", name, kind.variable);
            whole();
            if (cut && kind.constants)
                printFile(kind.suffix);  // the asset's constants
            for (size_t i = 0; i < parts.count; ++i) {
                NameStream(&asset, name, cut, i, parts.list[i], bank, hasEnd);
                printFile(kind.suffix);
            }
            fputc('\n', out);
        }
        fprintf(out, "%s_SOURCES :=", name);
        for (const auto& kind : kinds)
            if (kind.made)
                fprintf(out, " $(%s_%s)", name, kind.variable);
        whole();
        printFile(".h");
        fputc('\n', out);
        if (cut) {
            // The parts' files come of the asset's run, not of a rule of
            // their own.
            fputs("zorez_goal := $(.DEFAULT_GOAL)\n", out);
            for (size_t i = 0; i < parts.count; ++i) {
                NameStream(&asset, name, cut, i, parts.list[i], bank, hasEnd);
                for (size_t k = 0; k < suffixCount; ++k)
                    printFile(streamSuffixes[k]);
            }
            fputs(": ", out);
            PrintMakeWord(out, fragment);
            // The rule is not the Makefile's first, its default goal.
            fputs(" ;\n.DEFAULT_GOAL := $(zorez_goal)\n", out);
        }
    }));
    // What an earlier cut made, before anything is written.
    whole();
    const size_t earlierParts = write && cut ? EarlierParts(Path(asset, ".h").text, asset.upper) : 0;
    // Each stream's files, then the asset's own.
    const Reported reported = ReportedFile(forms);
    static long long reportedSizes[1];
    long long* sizes = parts.count > 1 ? static_cast<long long*>(calloc(parts.count, sizeof(long long)))
                                       : reportedSizes;
    if (!sizes) {
        printf("ERROR! :: Cannot hold the stream of %s : %s\n", name, strerror(ENOMEM));
        ok = false;
    }
    for (size_t i = 0; write && ok && i < parts.count; ++i) {
        NameStream(&asset, name, cut, i, parts.list[i], bank, hasEnd);
        ok = WriteStreamFiles(asset, forms, parts.list[i], &sizes[i]);
    }
    // The files of parts past the last, from an earlier cut into more (as
    // the header of that cut says), would pass for the asset's: they are
    // removed.
    for (size_t i = parts.count; write && ok && cut && i < earlierParts; ++i) {
        Part none{};
        NameStream(&asset, name, cut, i, none, bank, hasEnd);
        for (size_t k = 0; ok && k < suffixCount; ++k) {
            const MadePath path = Path(asset, streamSuffixes[k]);
            if (RemoveFile(path.text) < 0) {
                printf("ERROR! :: Cannot remove the file : %s : %s\n", Shown(path.text), strerror(errno));
                ok = false;
            }
        }
    }
    whole();
    for (size_t k = 0; write && ok && cut && k < SyntaxCount; ++k)
        if (forms.syntax[k])
            ok = WriteOutput(Path(asset, Syntaxes[k].suffix).text,
                             [&](FILE* out) { PrintSyntaxConstants(out, asset, Syntaxes[k], parts.count); });
    ok = ok && (!write || WriteOutput(Path(asset, ".h").text, [&](FILE* out) {
        if (cut)
            PrintPartsHeader(out, asset, parts);
        else
            PrintHeader(out, asset, parts.list[0].figures);
    }));
    if (write && ok) {
        ok = WriteOutput(Path(asset, ".log").text, [&](FILE* out) {
            PrintBanner(out);
            for (size_t i = 0; i < parts.count; ++i) {
                const Part& part = parts.list[i];
                NameStream(&asset, name, cut, i, part, bank, hasEnd);
                SetExportMode(reported.mode);
                PrintReport(out, Path(asset, reported.suffix).text, static_cast<long long>(loaded.length), sizes[i],
                            part.start, part.end);
                fprintf(out, "In-place margin: %lu bytes\n", static_cast<unsigned long>(part.figures.margin));
            }
        });
    }
    if (sizes != reportedSizes)
        free(sizes);
    for (size_t i = 0; i < parts.count; ++i)
        free(parts.list[i].stream.bytes);
    free(parts.list);
    free(loaded.data);
    return ok ? 0 : -1;
}

// SPDX-License-Identifier: Zlib
// zorez-asset: packs one asset for a build and writes every file the
// build integration makes of it, in one run: the stream, the C and
// assembler sources that hold it, the header with its sizes and its
// in-place margin, and the log with the packer's report.
//
//   zorez-asset [-r <offsets file>] [-s <syntax>]... <input file> <output folder>
//               <name> <form> [<start offset> [<end offset>]]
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
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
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

bool ParseForm(const char* text, Forms* forms)
{
    *forms = Forms{false, false, false, {}};
    if (strcmp(text, "c") == 0)
        forms->c = true;
    else if (strcmp(text, "asm") == 0)
        forms->asm_ = true;
    else if (strcmp(text, "bin") == 0)
        forms->stream = true;
    else if (strcmp(text, "all") == 0)
        *forms = Forms{true, true, true, {}};
    else
        return false;
    return true;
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

// Encodes data[start .. end - 1] in binary mode into `stream`. Returns
// false with errno set when no memory stream can be had.
bool EncodeToMemory(const Loaded& input, int32_t start, int32_t end, Stream* stream)
{
    SetExportMode(FormatBinary);
#if defined(_WIN32)
    FILE* scratch = tmpfile();
    if (!scratch)
        return false;
    EncodeRange(input.data, input.length, start, end, scratch);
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
    EncodeRange(input.data, input.length, start, end, scratch);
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
    const char* name;
    char upper[LongestPath];    // the name in capitals, for the macros
    const char* folder;         // where the files go
    const char* separator;      // between the folder and a file's name
    char inputName[LongestCommentName];  // the input as comments name it
    const Loaded* input;
    int32_t start, end;
    bool hasEnd;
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
        EncodeRange(asset.input->data, asset.input->length, asset.start, asset.end, out);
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
            "#define %s_MARGIN %lu\n"
            "\n"
            "#endif\n",
            n, n, asset.name, n, static_cast<unsigned long>(figures.packed), n,
            static_cast<unsigned long>(figures.unpacked), n, static_cast<unsigned long>(figures.margin));
}

// Writes the data file of `syntax`: the stream's bytes between the labels
// <name>_start and <name>_end, then <name>_size, <name>_unpacked_size and
// <name>_margin as the header has them. Nothing sets an origin, a section
// or a segment: the program that includes the file places it.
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
    } constants[] = {{"_size", figures.packed}, {"_unpacked_size", figures.unpacked}, {"_margin", figures.margin}};
    for (const auto& c : constants) {
        snprintf(constant, sizeof constant, "%s%s", n, c.suffix);
        fprintf(out, syntax.constant, constant, static_cast<unsigned long>(c.value));
    }
}

void PrintUsage(const char* program)
{
    printf("Usage: %s [-r <offsets file>] [-s <syntax>]... <input file> <output folder> <name> <form> "
           "[<start offset> [<end offset>]]\n"
           "- form is c, asm, bin or all; name is the C identifier of the asset\n"
           "- syntax is the assembler of the asm form's file: sdas (left out), ca65, 64tass, acme, dasm,\n"
           "  xa, pasmo, z80asm or gas; all makes the files of those given too\n"
           "- offsets are decimal or 0x hexadecimal; empty or left out: 0 and the file's end\n"
           "- the offsets file receives the offsets as given, for make to follow them\n",
           program);
}

}  // namespace

int main(int argc, char** argv)
{
    SetUpProcess(&argc, &argv);
    const char* record = nullptr;
    int first = 1;
    static const char* syntaxes[64];
    size_t syntaxCount = 0;
    while (first + 1 < argc && (strcmp(argv[first], "-r") == 0 || strcmp(argv[first], "-s") == 0)) {
        if (argv[first][1] == 'r')
            record = argv[first + 1];
        else if (syntaxCount < sizeof syntaxes / sizeof syntaxes[0])
            syntaxes[syntaxCount++] = argv[first + 1];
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
    if (syntaxCount && (forms.c || forms.stream) && !forms.asm_) {
        printf("ERROR! :: %s: a syntax names the assembler of the asm form: give it with asm or all, not %s\n",
               name, Shown(argv[first + 3]));
        return -1;
    }
    if (syntaxCount && !forms.c)
        forms.asm_ = false;  // the syntaxes given choose the asm form's files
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

    static Asset asset;
    asset.name = name;
    if (strlen(name) >= sizeof asset.upper || strlen(folder) >= LongestPath) {
        printf("ERROR! :: Cannot open file : %s : %s\n", Shown(folder), strerror(ENAMETOOLONG));
        return -1;
    }
    size_t k = 0;
    for (; name[k]; ++k)
        asset.upper[k] = static_cast<char>(name[k] >= 'a' && name[k] <= 'z' ? name[k] - 'a' + 'A' : name[k]);
    asset.upper[k] = '\0';
    asset.folder = folder;
    const size_t folderLength = strlen(folder);
    const char last = folderLength ? folder[folderLength - 1] : '/';
    asset.separator = last == '/' || (Backslashes && last == '\\') ? "" : "/";
    asset.hasEnd = hasEnd;

    // Every file the run writes.
    static MadePath made[8 + SyntaxCount];
    size_t count = 0;
    if (forms.c)
        made[count++] = Path(asset, ".c");
    if (forms.asm_)
        made[count++] = Path(asset, ".s");
    if (forms.stream) {
        made[count++] = Path(asset, ".zez");
        made[count++] = Path(asset, ".ca65.s");
    }
    for (k = 0; k < SyntaxCount; ++k)
        if (forms.syntax[k])
            made[count++] = Path(asset, Syntaxes[k].suffix);
    made[count++] = Path(asset, ".h");
    if (record)
        snprintf(made[count++].text, sizeof made[0].text, "%s", record);
    made[count++] = Path(asset, ".log");

    InputRefusal refusal;
    FILE* inputStream = OpenCheckedInput(inputPath, made[0].text, &refusal);
    if (!inputStream) {
        PrintInputRefusal(refusal, inputPath, made[0].text);
        return -1;
    }
    for (k = 0; k < count; ++k) {
        if (IsSameFile(inputStream, made[k].text)) {
            printf("ERROR! :: The input is one of the files made of asset %s : %s\n", name, Shown(made[k].text));
            fclose(inputStream);
            return -1;
        }
    }
    Loaded loaded = {nullptr, 0};
    const bool loadedOk = LoadInput(inputStream, inputPath, &loaded);
    fclose(inputStream);
    if (!loadedOk)
        return -1;
    asset.input = &loaded;
    if (!hasEnd)
        end = loaded.length;
    asset.start = start;
    asset.end = end;
    if (!RangeInsideData(loaded.length, start, end)) {
        printf("ERROR! :: Range %d to %d lies outside the input file : "
               "%s (%d bytes)\n", static_cast<int>(start),
               static_cast<int>(end), Shown(inputPath), static_cast<int>(loaded.length));
        free(loaded.data);
        return -1;
    }
    CommentText(inputPath, asset.inputName);

    static char folderPath[LongestPath];
    snprintf(folderPath, sizeof folderPath, "%s", folder);
    if (!MakeFolders(folderPath)) {
        printf("ERROR! :: Cannot make the folder : %s : %s\n", Shown(folder), strerror(errno));
        free(loaded.data);
        return -1;
    }
    Stream stream;
    if (!EncodeToMemory(loaded, start, end, &stream)) {
        printf("ERROR! :: Cannot hold the stream of %s : %s\n", name, strerror(errno));
        free(loaded.data);
        return -1;
    }
    Figures figures = {stream.size, 0, 0};
    size_t read = 0;
    zorez_depack_checked(stream.bytes, stream.size, nullptr, 0, &read, &figures.unpacked);
    figures.margin = InPlaceMargin(stream.bytes, stream.size, figures.unpacked);

    // The report is that of the packer's run in the asset's form: its
    // listing, or for the stream the stream.
    const MadePath* reported = nullptr;
    long long reportedSize = static_cast<long long>(stream.size);
    int reportedMode = FormatBinary;
    // The offsets file first: what is made must be newer than it.
    bool ok = !record ||
              WriteOutput(record, [&](FILE* out) { fprintf(out, "START=%s\nEND=%s\n", startText, endText); });
    const MadePath c = Path(asset, ".c"), s = Path(asset, ".s"), zez = Path(asset, ".zez");
    if (ok && forms.c) {
        long long listed = 0;
        ok = WriteListing(
            asset, c.text, FormatC,
            [&](FILE* out) {
                fputs("/* ", out);
                PrintOrigin(out, asset);
                fprintf(out, " */\nconst unsigned char %s[] = {", name);
            },
            [&](FILE* out) { fputs("\n};\n", out); }, &listed);
        if (!forms.stream)
            reported = &c, reportedSize = listed, reportedMode = FormatC;
    }
    if (ok && forms.asm_) {
        long long listed = 0;
        ok = WriteListing(
            asset, s.text, FormatAsm,
            [&](FILE* out) {
                fputs("; ", out);
                PrintOrigin(out, asset);
                fprintf(out, "\n        .area   _CODE\n_%s::", name);
            },
            [&](FILE* out) { fprintf(out, "\n_%s_end::\n", name); }, &listed);
        if (!forms.stream && !forms.c)
            reported = &s, reportedSize = listed, reportedMode = FormatAsm;
    }
    if (ok && forms.stream) {
        reported = &zez;
        ok = WriteOutput(zez.text, [&](FILE* out) { fwrite(stream.bytes, 1, stream.size, out); }) &&
             WriteOutput(Path(asset, ".ca65.s").text, [&](FILE* out) {
                 fputs("; ", out);
                 PrintOrigin(out, asset);
                 fprintf(out,
                         "\n"
                         "        .export         _%s, _%s_end\n"
                         "        .segment        \"RODATA\"\n"
                         "_%s:\n"
                         "        .incbin         \"%s.zez\"\n"
                         "_%s_end:\n",
                         name, name, name, name, name);
             });
    }
    // Another assembler's file holds the stream's bytes: its report is the
    // stream's, naming the file, when the form makes nothing else.
    static MadePath firstSyntax;
    for (k = 0; ok && k < SyntaxCount; ++k) {
        if (!forms.syntax[k])
            continue;
        const MadePath path = Path(asset, Syntaxes[k].suffix);
        ok = WriteOutput(path.text, [&](FILE* out) { PrintSyntaxFile(out, asset, Syntaxes[k], stream, figures); });
        if (!reported) {
            firstSyntax = path;
            reported = &firstSyntax, reportedSize = static_cast<long long>(stream.size), reportedMode = FormatBinary;
        }
    }
    ok = ok && WriteOutput(Path(asset, ".h").text, [&](FILE* out) { PrintHeader(out, asset, figures); });
    if (ok) {
        SetExportMode(reportedMode);
        ok = WriteOutput(Path(asset, ".log").text, [&](FILE* out) {
            PrintBanner(out);
            PrintReport(out, reported->text, static_cast<long long>(loaded.length), reportedSize, start, end);
            fprintf(out, "In-place margin: %lu bytes\n", static_cast<unsigned long>(figures.margin));
        });
    }
    free(stream.bytes);
    free(loaded.data);
    return ok ? 0 : -1;
}

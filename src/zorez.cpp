// SPDX-License-Identifier: Zlib
// zorez: packs a stretch of a file into a ZOR-EZ stream and writes it as
// raw bytes, assembler data lines or the body of a C initializer list.
//
//   zorez <input file> <output file> <start offset> <export mode> [<end offset>]
//
// One run per process: main() parses the command line, loads the input,
// has the run scanner (encoder.h) hand each token to the writer of the
// export mode (sink.h holds the mode and the state the writers share) and
// reports the sizes of what it read and wrote.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "encoder.h"
#include "fileio.h"
#include "refusals.h"
#include "sink.h"

#ifndef ZOREZ_VERSION
#define ZOREZ_VERSION "unknown"
#endif

// Reads a number the way atoi does (leading white space, a sign, decimal
// digits up to the first other character, 0 without digits), saturating
// at the limits of a signed 32-bit integer.
static int32_t ParseNumber(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (magnitude <= INT32_MAX)
            magnitude = magnitude * 10 + (*text - '0');
    if (negative)
        return magnitude > -static_cast<int64_t>(INT32_MIN)
                   ? INT32_MIN
                   : static_cast<int32_t>(-magnitude);
    return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

static void PrintBanner()
{
    static const char title[] =
        "zorez " ZOREZ_VERSION " - ZOR-EZ run-length packer";
    char rule[sizeof title];
    memset(rule, '_', sizeof title - 1);
    rule[sizeof title - 1] = '\0';
    printf("\n\n%s\n%s\n\n", title, rule);
}

static void PrintUsage(const char* program)
{
    printf("Usage: %s <input file> <output file> <start offset> "
           "<export mode> <optional:end econding>\n", program);
    puts("- input file is the file name to compress");
    puts("- output file is the name of the compressed file");
    puts("- offset is the start byte where to start analysing input file");
    puts("- mode must be 1,2 or 3");
    puts("   1: ASM text format  2:C text Format  3:Binary format");
    puts("- end encoding determine where you want to stop encoding inside "
         "your original file");
    puts("   if not set, the encoding will stop at the end of the file");
    putchar('\n');
}

// The input's data as loaded.
struct Loaded {
    unsigned char* data;
    int32_t length;
};

// The most bytes an input may hold: offsets are signed 32-bit.
static const size_t LargestInput = INT32_MAX;

// The first block for an input whose size shows only as it is read (a
// pipe, a FIFO, a /proc file).
static const size_t FirstBlock = 64 << 10;

static void PrintTooLarge(const char* path, long long size)
{
    printf("ERROR! :: Input file too large : %s : %lld bytes, "
           "the limit is %ld\n", Shown(path), size, static_cast<long>(INT32_MAX));
}

// Returns a block of `capacity` bytes holding the `kept` bytes of `old`,
// which it frees; prints the error and returns nullptr when there is none.
static unsigned char* Grow(unsigned char* old, size_t kept, size_t capacity)
{
    unsigned char* block = static_cast<unsigned char*>(AllocateLarge(capacity));
    if (!block) {
        printf("ERROR! :: Cannot allocate memory for the input file : "
               "%ld KB\n", static_cast<long>(capacity / 1024));
    } else if (kept > 0) {
        memcpy(block, old, kept);
    }
    free(old);
    return block;
}

// Loads the whole input, whose stream is open, into one heap block with
// a spare byte after the data: a block of its size + 1 bytes when the
// system knows the size, else one that grows until the stream ends.
// Prints the error and returns false when the input cannot be read or
// held.
static bool LoadInput(FILE* input, const char* path, Loaded* loaded)
{
    const long long size = StreamSize(input);
    if (size > static_cast<long long>(LargestInput)) {
        PrintTooLarge(path, size);
        return false;
    }
    size_t capacity = size > 0 ? static_cast<size_t>(size) + 1 : FirstBlock;
    unsigned char* buffer = Grow(nullptr, 0, capacity);
    if (!buffer)
        return false;
    // Reads until the stream ends; a file larger than it said (one that
    // grows meanwhile, a /proc file) makes the block grow, up to one byte
    // past the limit, so that nothing is read for ever.
    size_t used = 0;
    for (;;) {
        used += fread(buffer + used, 1, capacity - used, input);
        if (used < capacity || capacity > LargestInput)
            break;
        const size_t larger = capacity > LargestInput / 2 ? LargestInput + 1 : capacity * 2;
        if (!(buffer = Grow(buffer, used, larger)))
            return false;
        capacity = larger;
    }
    if (ferror(input)) {
        PrintReadFailure(path);
        free(buffer);
        return false;
    }
    if (used > LargestInput) {
        PrintTooLarge(path, static_cast<long long>(used));
        free(buffer);
        return false;
    }
    loaded->data = buffer;
    loaded->length = static_cast<int32_t>(used);
    return true;
}

// The sizes are those of what the run read and wrote, which the files
// hold once it is done: nothing reopens a path to ask, so an output that
// may not be read, a file whose size says other than its bytes (a sysfs
// file), a FIFO and a shared descriptor all report what went through.
static void PrintReport(const Loaded& input, const char* outputPath, int32_t start, int32_t end)
{
    printf("\nResult >>>>>>>>>>>>>>> :%s \n", Shown(outputPath));
    printf("Original file lenght :%ld bytes \n", static_cast<long>(input.length));
    const long outputSize = static_cast<long>(BytesWritten());
    if (format == FormatBinary)
        printf("Final  BIN  file lenght :%ld bytes \n", outputSize);
    else if (format == FormatAsm)
        printf("Final  ASM  text file lenght :%ld bytes \n", outputSize);
    else
        printf("Final  C  text file lenght :%ld bytes \n", outputSize);
    printf("Start offset at: %d\n", static_cast<int>(start));
    printf("End encoding at: %d\n\n", static_cast<int>(end));
    // puts adds its own newline: the report ends with an empty line.
    puts("job done sir !\n");
}

// Packs data[start .. end - 1] into the output and reports the run.
// Returns the exit status.
static int PackToOutput(const Loaded& input, int32_t start, int32_t end,
                        const char* inputPath, const char* outputPath)
{
    const unsigned char* data = input.data;
    const int32_t length = input.length;
    if (!RangeInsideData(length, start, end)) {
        printf("ERROR! :: Range %d to %d lies outside the input file : "
               "%s (%d bytes)\n", static_cast<int>(start),
               static_cast<int>(end), Shown(inputPath), static_cast<int>(length));
        return -1;
    }
    // The console text so far comes before the stream when both go to
    // the same place, as with /dev/stdout.
    fflush(stdout);
    OutputFile output;
    if (!OpenOutput(outputPath, &output)) {
        PrintOutputFailure(output, outputPath, true);
        return -1;
    }
    EncodeRange(data, length, start, end, output.stream);
    WriteEndMarker(output.stream);
    if (!CommitOutput(&output)) {
        PrintOutputFailure(output, outputPath, false);
        return -1;
    }
    PrintReport(input, outputPath, start, end);
    return 0;
}

// Every check on the input comes before the output is touched, so a
// refused run leaves the output path as it was.
int main(int argc, char** argv)
{
    SetUpProcess(&argc, &argv);
    PrintBanner();
    if (argc != 5 && argc != 6) {
        PrintUsage(argv[0]);
        return -1;
    }
    const char* inputPath = argv[1];
    const char* outputPath = argv[2];
    const int32_t start = ParseNumber(argv[3]);
    SetExportMode(ParseNumber(argv[4]));

    InputRefusal refusal;
    FILE* input = OpenCheckedInput(inputPath, outputPath, &refusal);
    if (!input) {
        PrintInputRefusal(refusal, inputPath, outputPath);
        return -1;
    }
    Loaded loaded = {nullptr, 0};
    const bool ok = LoadInput(input, inputPath, &loaded);
    fclose(input);
    if (!ok)
        return -1;

    const int32_t end = argc == 6 ? ParseNumber(argv[5]) : loaded.length;
    const int status = PackToOutput(loaded, start, end, inputPath, outputPath);
    free(loaded.data);
    return status;
}

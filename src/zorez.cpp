// SPDX-License-Identifier: Zlib
// zorez: packs a stretch of a file into a ZOR-EZ stream and writes it as
// raw bytes, assembler data lines or the body of a C initializer list.
//
//   zorez <input file> <output file> <start offset> <export mode> [<end offset>]
#include "zorez.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "encoder.h"
#include "fileio.h"
#include "listing.h"

#ifndef ZOREZ_VERSION
#define ZOREZ_VERSION "unknown"
#endif

unsigned char format = FormatAsm;
char NumCar = Numeric;
signed char cpt = 0;
unsigned char flag = 0;

void SetExportMode(int modeArgument)
{
    format = static_cast<unsigned char>(modeArgument & 0xFF);
    if (format != FormatAsm && format != FormatC && format != FormatBinary)
        format = FormatAsm;
    NumCar = format == FormatC ? ' ' : Numeric;
    cpt = 0;
    flag = 0;
}

// The program has one thread: the stream needs no locking.
#if defined(_WIN32)
#define PutByte _putc_nolock
#define PutBytes fwrite  // msvcrt.dll has no _fwrite_nolock
#elif defined(__GLIBC__)
#define PutByte putc_unlocked
#define PutBytes fwrite_unlocked
#else
#define PutByte putc_unlocked
#define PutBytes fwrite
#endif

void WriteToFile(int value, FILE* out)
{
    PutByte(value & 0xFF, out);
    flag = 1;
}

void WriteBytesToFile(const void* bytes, size_t count, FILE* out)
{
    // A call of fwrite costs about as much as a few dozen single bytes.
    const size_t shortStretch = 24;
    if (count == 0)
        return;
    if (count <= shortStretch) {
        const unsigned char* byte = static_cast<const unsigned char*>(bytes);
        for (size_t k = 0; k < count; ++k)
            PutByte(byte[k], out);
    } else {
        PutBytes(bytes, 1, count, out);
    }
    flag = 1;
}

long filelength(const char* path)
{
    FILE* file = OpenStream(path, "rb");
    if (!file)
        return -1;
    const long long size = StreamSize(file);
    const int cause = errno;
    fclose(file);
    errno = cause;
    // Sizes that do not fit a long (on Windows: over 2 GiB) read as its
    // largest value.
    return size > LONG_MAX ? LONG_MAX : static_cast<long>(size);
}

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

// Loads the whole input, whose stream is open, into one heap block of
// its size + 1 bytes. Prints the error and returns false when the input
// cannot be read or held.
static bool LoadInput(FILE* input, const char* path, unsigned char** data,
                      int32_t* length)
{
    const long long size = StreamSize(input);
    if (size < 0) {
        printf("ERROR! :: Cannot read File : %s : %s\n", path,
               strerror(errno));
        return false;
    }
    if (size > INT32_MAX) {
        printf("ERROR! :: Input file too large : %s : %lld bytes, "
               "the limit is %ld\n", path, size, static_cast<long>(INT32_MAX));
        return false;
    }
    const size_t capacity = static_cast<size_t>(size) + 1;
    unsigned char* buffer = static_cast<unsigned char*>(AllocateLarge(capacity));
    if (!buffer) {
        printf("ERROR! :: Cannot allocate memory for the input file : "
               "%ld KB\n", static_cast<long>(capacity / 1024));
        return false;
    }
    // Stops at the end of the file, at an error, or when the block is full
    // (a file that grew meanwhile): never past the block, never for ever.
    size_t loaded = 0;
    while (loaded < capacity) {
        const size_t n = fread(buffer + loaded, 1, capacity - loaded, input);
        if (n == 0)
            break;
        loaded += n;
    }
    if (ferror(input)) {
        printf("ERROR! :: Cannot read File : %s : %s\n", path,
               strerror(errno));
        free(buffer);
        return false;
    }
    *data = buffer;
    *length = static_cast<int32_t>(loaded < capacity ? loaded : size);
    return true;
}

static void PrintReport(const char* inputPath, const char* outputPath,
                        int32_t start, int32_t end)
{
    printf("\nResult >>>>>>>>>>>>>>> :%s \n", outputPath);
    printf("Original file lenght :%ld bytes \n", filelength(inputPath));
    const long outputSize = filelength(outputPath);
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
static int PackToOutput(const unsigned char* data, int32_t length,
                        int32_t start, int32_t end, const char* inputPath,
                        const char* outputPath)
{
    if (!RangeInsideData(length, start, end)) {
        printf("ERROR! :: Range %d to %d lies outside the input file : "
               "%s (%d bytes)\n", static_cast<int>(start),
               static_cast<int>(end), inputPath, static_cast<int>(length));
        return -1;
    }
    // The console text so far comes before the stream when both go to
    // the same place, as with /dev/stdout.
    fflush(stdout);
    OutputFile output;
    if (!OpenOutput(outputPath, &output)) {
        printf("ERROR! :: Cannot open file : %s\n", outputPath);
        return -1;
    }
    EncodeRange(data, length, start, end, output.stream);
    WriteEndMarker(output.stream);
    if (!CommitOutput(&output)) {
        printf("ERROR! :: Cannot write file : %s : %s\n", outputPath,
               strerror(errno));
        return -1;
    }
    PrintReport(inputPath, outputPath, start, end);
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

    // A folder is refused alike whether or not the system opens it.
    if (IsDirectoryPath(inputPath)) {
        printf("ERROR! :: Cannot read File : %s : %s\n", inputPath,
               strerror(EISDIR));
        return -1;
    }
    FILE* input = OpenStream(inputPath, "rb");
    if (!input) {
        printf("ERROR! :: Cannot open File : %s\n", inputPath);
        return -1;
    }
    unsigned char* data = nullptr;
    int32_t length = 0;
    bool loaded = false;
    if (IsSameFile(input, outputPath))
        printf("ERROR! :: Output file is the input file : %s\n", outputPath);
    else
        loaded = LoadInput(input, inputPath, &data, &length);
    fclose(input);
    if (!loaded)
        return -1;

    const int32_t end = argc == 6 ? ParseNumber(argv[5]) : length;
    const int status =
        PackToOutput(data, length, start, end, inputPath, outputPath);
    free(data);
    return status;
}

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
#include "input.h"
#include "refusals.h"
#include "report.h"
#include "sink.h"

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
    // The sizes are those of what the run read and wrote, which the files
    // hold once it is done: nothing reopens a path to ask, so an output that
    // may not be read, a file whose size says other than its bytes (a sysfs
    // file), a FIFO and a shared descriptor all report what went through.
    PrintReport(stdout, outputPath, static_cast<long long>(input.length), BytesWritten(), start,
                end);
    return 0;
}

// Every check on the input comes before the output is touched, so a
// refused run leaves the output path as it was.
int main(int argc, char** argv)
{
    SetUpProcess(&argc, &argv);
    PrintBanner(stdout);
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

// SPDX-License-Identifier: Zlib
// Helpers for the tests that run programs on real files.
#ifndef ZOREZ_TESTS_SUPPORT_H
#define ZOREZ_TESTS_SUPPORT_H

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

using Bytes = std::string;  // file contents, any bytes

// A fresh folder, removed with everything in it when the object dies.
struct TempDir {
    TempDir();
    explicit TempDir(const std::string& parent);  // made inside `parent`
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const;
    std::vector<std::string> Entries() const;  // names in the folder, sorted
    static std::vector<std::string> Entries(const std::string& folder);
    std::string path;
};

struct RunOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;     // RLIMIT_FSIZE, bytes
    rlim_t addressSpaceLimit = RLIM_INFINITY; // RLIMIT_AS, bytes
    mode_t umask = 022;
    std::string workingDirectory;             // empty: the test's own
    bool asNobody = false;                    // when root, run a copy of the program
                                              // as user 65534
    std::string errorFile;        // set: standard error appends to this file
    bool ignoreFileSizeSignal = true;  // SIGXFSZ ignored, as a make does
    std::vector<int> ignoredSignals;   // further signals ignored at start
    bool inputFromPipe = false;   // standard input: a pipe carrying `input`
    std::string input;
    // Root only: the program sees an empty /proc (a mount namespace of its
    // own); exit status 124 when that cannot be had.
    bool withoutProc = false;
};

// Returns true when every user may pass through each folder from the root
// down to `path`, as a run as another user needs.
bool ReachableByEveryone(const std::string& path);

struct RunResult {
    int exitCode = -1;   // the low 8 bits of the exit status, or 128 + signal
    std::string out;     // all it wrote to standard output
    std::string err;     // all it wrote to standard error
};

// A program started and not yet waited for.
struct StartedProgram {
    pid_t pid = -1;
    std::string capture;  // the folder that receives its console text
};

// Starts `argv` (argv[0] is the program's path) without a shell, with
// standard input from /dev/null unless the options say otherwise.
StartedProgram StartProgram(const std::vector<std::string>& argv,
                            const RunOptions& options = RunOptions());

// Waits for a started program and collects what it printed.
RunResult FinishProgram(StartedProgram& started);

// Waits at most `seconds` for a started program to end; returns false,
// after killing it, when it is still running then.
bool EndsWithin(StartedProgram& started, int seconds);

// Starts `argv` and waits for it.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const RunOptions& options = RunOptions());

// Starts the zorez binary under test with these arguments.
StartedProgram StartZorez(const std::vector<std::string>& args,
                          const RunOptions& options = RunOptions());

// Starts the zorez-unpack binary under test with these arguments.
StartedProgram StartUnpack(const std::vector<std::string>& args,
                           const RunOptions& options = RunOptions());

// The programs under test are the ones built beside the tests, unless the
// environment names others: ZOREZ_TEST_ZOREZ and ZOREZ_TEST_UNPACK, run
// through ZOREZ_TEST_RUNNER when it is set (the Windows executables under
// Wine, for example).
bool TestingWindowsBuild();  // a runner is set: the programs are Windows ones

// The paths of the zorez and zorez-unpack programs under test.
std::string ZorezProgram();
std::string UnpackProgram();

// The program's own name as it sees it in argv[0].
std::string ZorezNameSeen();

// Runs the zorez binary under test with these arguments.
RunResult RunZorez(const std::vector<std::string>& args,
                   const RunOptions& options = RunOptions());

// Runs the zorez-unpack binary under test with these arguments.
RunResult RunUnpack(const std::vector<std::string>& args,
                    const RunOptions& options = RunOptions());

// Runs the zorez-asset binary under test (ZOREZ_TEST_ASSET names
// another) with these arguments.
RunResult RunAsset(const std::vector<std::string>& args,
                   const RunOptions& options = RunOptions());

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& contents);
bool FileExists(const std::string& path);

// Returns the full path of `tool` on PATH, or an empty string.
std::string FindTool(const std::string& tool);

// Why a test that runs these tools cannot run here: "<tool> is not
// installed; <hint>" for the first of them that is not on PATH, or an
// empty string when all are.
std::string ToolsMissing(const std::string& hint, const std::vector<std::string>& tools);

// Skips the current test (from its body or its SetUp) with the reason
// `why` gives, the words of a ...Missing() check, unless it is empty.
#define SKIP_IF_MISSING(why)                                                                      \
    if (const std::string zorez_missing = (why); !zorez_missing.empty())                          \
    GTEST_SKIP() << zorez_missing

// Skips the current test unless every tool named is on PATH; `hint` says
// how to install them.
#define SKIP_UNLESS_TOOLS(hint, ...) SKIP_IF_MISSING(ToolsMissing(hint, {__VA_ARGS__}))

// Runs a tool (argv[0] is its path) in `folder` and returns all it
// printed, standard output and then standard error. When it does not exit
// with status 0, the current test fails, fatally, with that text.
std::string RunTool(const std::string& folder, const std::vector<std::string>& argv);
std::string RunTool(const TempDir& dir, const std::vector<std::string>& argv);

// The size of a segment in a ca65 object file in `dir`, as od65 gives
// it; 0 when the object has no such segment.
unsigned SegmentSize(const TempDir& dir, const std::string& object, const std::string& segment);

// The bytes of an Intel HEX file, placed by address from 0 on; gaps are
// zero. Fails the current test on a malformed record.
Bytes ReadIntelHex(const std::string& path);

// Writes `image` as an Intel HEX file placed from address `base` on.
void WriteIntelHex(const std::string& path, const Bytes& image, unsigned base = 0);

// The console text zorez prints before anything else.
std::string Banner();

// What the tests of zorez's and zorez-unpack's runs share.

const int Failed = 255;  // the programs' main returns -1

// The stream's end marker.
inline const Bytes EndMarker("\x80\xff\x80\xff", 4);

// What an output holds before a run that must leave it alone.
extern const Bytes Earlier;

// Bytes that a harness lays beside an area a routine writes, which must
// keep what it put there: neither a run of one value nor the stream's end.
extern const Bytes GuardBytes;

// The little-endian word at `at` in `bytes`, as the 8-bit machines store
// their pointers.
inline unsigned Word(const Bytes& bytes, size_t at)
{
    return static_cast<unsigned char>(bytes.at(at)) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes.at(at + 1))) << 8;
}

// The bytes of the values from `from` to `to`, both included.
inline Bytes Counting(int from, int to)
{
    Bytes bytes;
    for (int v = from; v <= to; ++v)
        bytes += static_cast<char>(v);
    return bytes;
}

// What a harness fills memory with before a routine runs, byte `i` of the
// area counted from its start: a byte the routine leaves alone is told
// from one it writes.
inline unsigned char Pattern(size_t i)
{
    return static_cast<unsigned char>(i * 7 + 0x5A);
}

// The text of an assembler source with its comment marks (;) taken out and
// every stretch of blanks made one blank, so that a phrase is found across
// the lines it is broken over.
std::string Prose(const std::string& text);

// Says where two byte strings first differ, or nothing when they agree.
std::string Mismatch(const Bytes& got, const Bytes& want);

// `value` in hexadecimal, lower case, after `prefix`: "0x1a2b" as sdcc's
// assemblers and C write it, or "$1a2b" for ca65 with the prefix "$".
std::string HexNumber(unsigned value, const char* prefix = "0x");

// `value` rounded to two decimals, as the routines' headers print figures.
std::string TwoDecimals(double value);

// The ASM listing of AAAAAB.
extern const Bytes SmallListing;

// For the tests whose means (resource limits, POSIX devices and modes) a
// Windows program under Wine does not have.
#define SKIP_ON_WINDOWS(why)                        \
    if (TestingWindowsBuild())                      \
    GTEST_SKIP() << "not on Windows: " << why

// Bytes with no two equal neighbours and no 0x80: the stream holds them
// as they are.
Bytes Letters(size_t count);

// `count` runs of 251 bytes, the longest a token holds, each of a value
// other than its neighbours' and never 0x80.
Bytes RunsOf251(size_t count);

// `count` bytes from a fixed seed: a stream of literals and escapes, and a
// listing some six times as long.
Bytes RandomBytes(size_t count);

// zorez's report of a run, after its banner, as the program prints it.
std::string ZorezReport(const std::string& output, long inputSize, const char* kind,
                        long outputSize, int start, int end);

// The report alone, without the banner before it.
std::string ZorezReportAlone(const std::string& output, long inputSize, const char* kind,
                             long outputSize, int start, int end);

// Stops a started run once it has its temporary file open in `folder`
// (an unnamed one, or one with a hidden name; not `input`, nor the output
// it may open a moment to ask whether it may write it) and returns true;
// false when the run ended first.
bool StopWhileWriting(const StartedProgram& run, const std::string& folder,
                      const std::string& input);

// A folder with an input and an output path for a run of zorez.
class ZorezRuns : public testing::Test {
protected:
    TempDir dir;
    std::string in = dir / "in.bin", out = dir / "out";

    // Runs zorez and checks what every run must keep: nothing on stderr.
    RunResult Run(const std::vector<std::string>& args, const RunOptions& options = RunOptions());

    // Checks a refusal: its one error line after the banner, the exit
    // status, the input intact, the earlier output intact and no stray file.
    void ExpectRefused(const RunResult& result, const std::string& message, const Bytes& input,
                       const std::vector<std::string>& entries);
};

#endif

/* SPDX-License-Identifier: Zlib */
// Helpers for the tests that run programs on real files.
#ifndef ZOREZ_TESTS_SUPPORT_H
#define ZOREZ_TESTS_SUPPORT_H

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

using Bytes = std::string;  // file contents, any bytes

// A fresh folder, removed with everything in it when the object dies.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const;
    std::vector<std::string> Entries() const;  // names in the folder, sorted
    std::string path;
};

struct RunOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;     // RLIMIT_FSIZE, bytes
    rlim_t addressSpaceLimit = RLIM_INFINITY; // RLIMIT_AS, bytes
    mode_t umask = 022;
    std::string workingDirectory;             // empty: the test's own
    bool asNobody = false;                    // when root, run as user 65534
};

struct RunResult {
    int exitCode = -1;   // the low 8 bits of the exit status, or 128 + signal
    std::string out;     // all it wrote to standard output
    std::string err;     // all it wrote to standard error
};

// Runs `argv` (argv[0] is the program's path) without a shell, with
// standard input from /dev/null, and waits for it.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const RunOptions& options = RunOptions());

// The programs under test are the ones built beside the tests, unless the
// environment names others: ZOREZ_TEST_ZOREZ and ZOREZ_TEST_UNPACK, run
// through ZOREZ_TEST_RUNNER when it is set (the Windows executables under
// Wine, for example).
bool TestingWindowsBuild();  // a runner is set: the programs are Windows ones

// The program's own name as it sees it in argv[0].
std::string ZorezNameSeen();

// Runs the zorez binary under test with these arguments.
RunResult RunZorez(const std::vector<std::string>& args,
                   const RunOptions& options = RunOptions());

// Runs the zorez-unpack binary under test with these arguments.
RunResult RunUnpack(const std::vector<std::string>& args,
                    const RunOptions& options = RunOptions());

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& contents);
bool FileExists(const std::string& path);

// Returns the full path of `tool` on PATH, or an empty string.
std::string FindTool(const std::string& tool);

// The bytes of an Intel HEX file, placed by address from 0 on; gaps are
// zero. Fails the current test on a malformed record.
Bytes ReadIntelHex(const std::string& path);

// Writes `image` as an Intel HEX file placed from address 0.
void WriteIntelHex(const std::string& path, const Bytes& image);

// The console text zorez prints before anything else.
std::string Banner();

#endif

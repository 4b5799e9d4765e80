// SPDX-License-Identifier: Zlib
// The built zorez on real files: whole output files, whole console text,
// exit status, and what every refusal leaves untouched.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "support.h"

namespace {

const int Failed = 255;  // main returns -1

std::string Report(const std::string& output, long inputSize, const char* kind,
                   long outputSize, int start, int end)
{
    char text[512];
    snprintf(text, sizeof text,
             "\nResult >>>>>>>>>>>>>>> :%s \n"
             "Original file lenght :%ld bytes \n"
             "Final  %s file lenght :%ld bytes \n"
             "Start offset at: %d\n"
             "End encoding at: %d\n\n"
             "job done sir !\n\n",
             output.c_str(), inputSize, kind, outputSize, start, end);
    return Banner() + text;
}

const std::string UsageRest =
    " <input file> <output file> <start offset> <export mode> "
    "<optional:end econding>\n"
    "- input file is the file name to compress\n"
    "- output file is the name of the compressed file\n"
    "- offset is the start byte where to start analysing input file\n"
    "- mode must be 1,2 or 3\n"
    "   1: ASM text format  2:C text Format  3:Binary format\n"
    "- end encoding determine where you want to stop encoding inside your original file\n"
    "   if not set, the encoding will stop at the end of the file\n"
    "\n";

const Bytes EndMarker("\x80\xff\x80\xff", 4);

// For the tests whose means (resource limits, POSIX devices and modes) a
// Windows program under Wine does not have.
#define SKIP_ON_WINDOWS(why)                        \
    if (TestingWindowsBuild())                      \
    GTEST_SKIP() << "not on Windows: " << why
const Bytes Earlier = "an earlier, good result\n";

// The report alone, without the banner before it.
std::string ReportAlone(const std::string& output, long inputSize, const char* kind,
                        long outputSize, int start, int end)
{
    return Report(output, inputSize, kind, outputSize, start, end).substr(Banner().size());
}

const Bytes SmallListing = "\n.db #0x80,#0x05,#0x41,#0x42,#0x80,#0xff,#0x80,#0xff";  // of AAAAAB

// Bytes with no two equal neighbours and no 0x80: the stream holds them
// as they are.
Bytes Letters(size_t count)
{
    Bytes bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    return bytes;
}

Bytes RandomBytes(size_t count)
{
    std::mt19937 random(1);
    Bytes bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string RealPath(const std::string& path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? real : path;
}

// Stops a started run once it has its temporary file open in `folder`
// (an unnamed one, or one with a hidden name; not `input`, nor the output
// it may open a moment to ask whether it may write it) and returns true;
// false when the run ended first.
bool StopWhileWriting(const StartedProgram& run, const std::string& folder,
                      const std::string& input)
{
    const std::string fds = "/proc/" + std::to_string(run.pid) + "/fd";
    const std::string prefix = RealPath(folder) + "/", skipped = RealPath(input);
    for (int tries = 0; tries < 100000; ++tries) {
        DIR* list = opendir(fds.c_str());
        if (!list)
            return false;
        bool seen = false;
        while (const dirent* entry = readdir(list)) {
            char link[PATH_MAX];
            const ssize_t n = readlinkat(dirfd(list), entry->d_name, link, sizeof link - 1);
            const std::string open(link, n > 0 ? static_cast<size_t>(n) : 0);
            const std::string name = open.rfind(prefix, 0) == 0 ? open.substr(prefix.size()) : "";
            const std::string gone = " (deleted)";
            const bool temporary = name.rfind(".zorez-", 0) == 0 ||
                                   (name.size() > gone.size() &&
                                    name.compare(name.size() - gone.size(), gone.size(), gone) == 0);
            seen = seen || (temporary && open != skipped);
        }
        closedir(list);
        if (seen) {
            kill(run.pid, SIGSTOP);
            siginfo_t info = {};
            return waitid(P_PID, static_cast<id_t>(run.pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
                   info.si_code == CLD_STOPPED;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

class Zorez : public testing::Test {
protected:
    TempDir dir;
    std::string in = dir / "in.bin", out = dir / "out";

    // Runs zorez and checks what every run must keep: nothing on stderr.
    RunResult Run(const std::vector<std::string>& args, const RunOptions& options = RunOptions())
    {
        RunResult result = RunZorez(args, options);
        EXPECT_EQ(result.err, "");
        return result;
    }

    // Checks a refusal: its one error line after the banner, the exit
    // status, the input intact, the earlier output intact and no stray file.
    void ExpectRefused(const RunResult& result, const std::string& message,
                       const Bytes& input, const std::vector<std::string>& entries)
    {
        EXPECT_EQ(result.exitCode, Failed);
        EXPECT_EQ(result.out, Banner() + message);
        EXPECT_EQ(ReadFile(in), input);
        EXPECT_EQ(ReadFile(out), Earlier);
        EXPECT_EQ(dir.Entries(), entries);
    }
};

TEST_F(Zorez, should_write_the_asm_listing_and_report_its_size)
{
    WriteFile(in, "AAAAAB");
    const RunResult r = Run({in, out, "0", "1"});
    const Bytes listing = "\n.db #0x80,#0x05,#0x41,#0x42,#0x80,#0xff,#0x80,#0xff";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), listing);
    EXPECT_EQ(r.out, Report(out, 6, "ASM  text", 52, 0, 6));
}

TEST_F(Zorez, should_write_the_c_listing_and_report_its_size)
{
    WriteFile(in, "ABC");
    const RunResult r = Run({in, out, "0", "2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), "\n 0x41, 0x42, 0x43, 0x80, 0xff, 0x80, 0xff");
    EXPECT_EQ(r.out, Report(out, 3, "C  text", 42, 0, 3));
}

TEST_F(Zorez, should_write_the_binary_stream_and_report_both_sizes)
{
    WriteFile(in, "AAAAA");
    const RunResult r = Run({in, out, "0", "3"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), Bytes("\x80\x05\x41", 3) + EndMarker);
    EXPECT_EQ(r.out, Report(out, 5, "BIN ", 7, 0, 5));
}

TEST_F(Zorez, should_encode_only_the_range_between_the_offsets)
{
    WriteFile(in, "ABCDEFG");
    const RunResult r = Run({in, out, "2", "3", "5"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), "CDE" + EndMarker);
    EXPECT_EQ(r.out, Report(out, 7, "BIN ", 7, 2, 5));
}

TEST_F(Zorez, should_report_the_end_offset_given_even_when_a_run_crosses_it)
{
    WriteFile(in, "ABBBBBBC");
    const RunResult r = Run({in, out, "0", "3", "2"});
    EXPECT_EQ(ReadFile(out), Bytes("A\x80\x06" "B", 4) + EndMarker);
    EXPECT_EQ(r.out, Report(out, 8, "BIN ", 8, 0, 2));
}

TEST_F(Zorez, should_pack_an_empty_input_to_the_end_marker_alone)
{
    WriteFile(in, "");
    const RunResult r = Run({in, out, "0", "3"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), EndMarker);
    EXPECT_EQ(r.out, Report(out, 0, "BIN ", 4, 0, 0));
}

TEST_F(Zorez, should_give_the_end_marker_alone_for_an_empty_range)
{
    WriteFile(in, "ABCDEF");
    struct { const char* start; const char* end; int reportedStart, reportedEnd; } cases[] = {
        {"0", "0", 0, 0}, {"4", "0", 4, 0}, {"6", "6", 6, 6},
        {"100", "-3", 100, -3}, {"-5", "-9", -5, -9}};
    for (const auto& c : cases) {
        const RunResult r = Run({in, out, c.start, "3", c.end});
        EXPECT_EQ(r.exitCode, 0) << c.start << " " << c.end;
        EXPECT_EQ(ReadFile(out), EndMarker);
        EXPECT_EQ(r.out, Report(out, 6, "BIN ", 4, c.reportedStart, c.reportedEnd));
    }
}

TEST_F(Zorez, should_read_numbers_as_atoi_does)
{
    WriteFile(in, "ABCDEFG");
    struct { const char* start; const char* end; Bytes stream; int reportedStart, reportedEnd; } cases[] = {
        {" 2", "5 bytes", "CDE", 2, 5},
        {"+2", "\t5", "CDE", 2, 5},
        {"two", "2", "AB", 0, 2},
        {"-0", "1x5", "A", 0, 1}};
    for (const auto& c : cases) {
        const RunResult r = Run({in, out, c.start, "3", c.end});
        EXPECT_EQ(ReadFile(out), c.stream + EndMarker) << c.start << " " << c.end;
        EXPECT_EQ(r.out, Report(out, 7, "BIN ", static_cast<long>(c.stream.size() + 4),
                                c.reportedStart, c.reportedEnd));
    }
}

TEST_F(Zorez, should_pick_the_export_mode_by_its_low_8_bits_and_default_to_asm)
{
    WriteFile(in, "ABC");
    const Bytes asmListing = "\n.db #0x41,#0x42,#0x43,#0x80,#0xff,#0x80,#0xff";
    const Bytes cListing = "\n 0x41, 0x42, 0x43, 0x80, 0xff, 0x80, 0xff";
    struct { const char* mode; Bytes output; const char* kind; } cases[] = {
        {"0", asmListing, "ASM  text"},   {"4", asmListing, "ASM  text"},
        {"abc", asmListing, "ASM  text"}, {"-1", asmListing, "ASM  text"},
        {"257", asmListing, "ASM  text"}, {"258", cListing, "C  text"},
        {"259", "ABC" + EndMarker, "BIN "}, {"99999999999", asmListing, "ASM  text"}};
    for (const auto& c : cases) {
        const RunResult r = Run({in, out, "0", c.mode});
        EXPECT_EQ(r.exitCode, 0) << c.mode;
        EXPECT_EQ(ReadFile(out), c.output) << c.mode;
        EXPECT_EQ(r.out, Report(out, 3, c.kind, static_cast<long>(c.output.size()), 0, 3));
    }
}

TEST_F(Zorez, should_show_the_usage_for_a_wrong_argument_count_and_touch_nothing)
{
    WriteFile(in, "AAAA");
    const std::vector<std::vector<std::string>> wrong = {
        {}, {in}, {in, out, "0"}, {in, out, "0", "3", "4", "extra"}};
    for (const auto& args : wrong) {
        const RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, Failed);
        EXPECT_EQ(r.out, Banner() + "Usage: " + ZorezNameSeen() + UsageRest);
        EXPECT_FALSE(FileExists(out));
    }
}

TEST_F(Zorez, should_refuse_a_missing_input_and_keep_the_earlier_output)
{
    WriteFile(out, Earlier);
    const std::string missing = dir / "missing.bin";
    const RunResult r = Run({missing, out, "0", "3"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot open File : " + missing + "\n");
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

TEST_F(Zorez, should_not_create_the_output_when_the_input_is_missing)
{
    const RunResult r = Run({dir / "missing.bin", out, "0", "1"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(Zorez, should_refuse_an_output_it_cannot_create)
{
    WriteFile(in, "AB");
    const std::string unreachable = dir / "no-such-folder/out.asm";
    const RunResult r = Run({in, unreachable, "0", "1"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot open file : " + unreachable + "\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bin"});
}

TEST_F(Zorez, should_refuse_a_read_only_output_as_a_plain_open_would)
{
    WriteFile(in, "AB");
    WriteFile(out, Earlier);
    chmod(dir.path.c_str(), 0777);  // root writes anything: the run drops to nobody
    chmod(in.c_str(), 0644);
    chmod(out.c_str(), 0444);
    if (geteuid() == 0 && !TestingWindowsBuild() && !ReachableByEveryone(dir.path))
        GTEST_SKIP() << "user nobody cannot reach the scratch folder " << dir.path;
    RunOptions notRoot;
    notRoot.asNobody = !TestingWindowsBuild();  // Windows knows no root
    ExpectRefused(Run({in, out, "0", "3"}, notRoot), "ERROR! :: Cannot open file : " + out + "\n",
                  "AB", {"in.bin", "out"});
}

TEST_F(Zorez, should_refuse_an_output_that_is_the_input_however_spelled)
{
    const Bytes input = "AAAAAAAAAB";
    WriteFile(in, input);
    WriteFile(out, Earlier);
    mkdir((dir / "sub").c_str(), 0755);
    ASSERT_EQ(link(in.c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink("in.bin", (dir / "soft").c_str()), 0);
    for (const std::string& same : {in, dir / "sub/../in.bin", dir / "./in.bin", dir / "hard",
                                    dir / "soft"}) {
        const RunResult r = Run({in, same, "0", "3"});
        EXPECT_EQ(r.exitCode, Failed) << same;
        EXPECT_EQ(r.out, Banner() + "ERROR! :: Output file is the input file : " + same + "\n");
        EXPECT_EQ(ReadFile(in), input);
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"hard", "in.bin", "out", "soft", "sub"}));
}

TEST_F(Zorez, should_refuse_a_range_reaching_outside_the_input)
{
    WriteFile(in, "ABCDEF");
    WriteFile(out, Earlier);
    struct { const char* start; const char* end; const char* shown; } cases[] = {
        {"-1", "3", "-1 to 3"},
        {"0", "7", "0 to 7"},
        {"6", "7", "6 to 7"},
        {"0", "99999999999", "0 to 2147483647"},
        {"-99999999999", "2", "-2147483648 to 2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ExpectRefused(Run({in, out, c.start, "3", c.end}),
                      std::string("ERROR! :: Range ") + c.shown +
                          " lies outside the input file : " + in + " (6 bytes)\n",
                      "ABCDEF", {"in.bin", "out"});
    }
}

TEST_F(Zorez, should_refuse_a_folder_as_input)
{
    WriteFile(out, Earlier);
    const std::string folder = dir / "folder";
    mkdir(folder.c_str(), 0755);
    const RunResult r = Run({folder, out, "0", "3"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot read File : " + folder + " : Is a directory\n");
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder", "out"}));
}

TEST_F(Zorez, should_refuse_an_input_too_large_for_its_offsets_before_allocating)
{
    WriteFile(out, Earlier);
    WriteFile(in, "");
    ASSERT_EQ(truncate(in.c_str(), 2147483648L), 0);  // sparse: takes no disk
    RunOptions small;
    small.addressSpaceLimit = 1024L << 20;  // a 2 GiB block could not be had
#ifdef ZOREZ_SANITIZED
    small.addressSpaceLimit = RLIM_INFINITY;  // the sanitizers reserve far more
#endif
    if (TestingWindowsBuild())
        small.addressSpaceLimit = RLIM_INFINITY;  // Wine reserves far more
    const RunResult r = Run({in, out, "0", "3"}, small);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Input file too large : " + in +
                         " : 2147483648 bytes, the limit is 2147483647\n");
    EXPECT_EQ(ReadFile(out), Earlier);
}

TEST_F(Zorez, should_report_an_allocation_failure_in_kilobytes)
{
#ifdef ZOREZ_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    SKIP_ON_WINDOWS("an address-space limit leaves Wine no room to start");
    WriteFile(in, "");
    WriteFile(out, Earlier);
    ASSERT_EQ(truncate(in.c_str(), 600L << 20), 0);  // sparse
    RunOptions small;
    small.addressSpaceLimit = 256L << 20;
    const RunResult r = Run({in, out, "0", "3"}, small);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot allocate memory for the input file : 614400 KB\n");
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out"}));
}

TEST_F(Zorez, should_report_a_full_device_as_a_failure)
{
    SKIP_ON_WINDOWS("there is no /dev/full");
    WriteFile(in, std::string(100000, 'x') + "ABCDEFGHIJ");
    const RunResult r = Run({in, "/dev/full", "0", "1"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot write file : /dev/full : No space left on device\n");
}

TEST_F(Zorez, should_keep_the_earlier_output_when_the_file_size_limit_is_hit)
{
    SKIP_ON_WINDOWS("a file-size limit stops the Wine server");
    Bytes input;
    for (int i = 0; i < 20000; ++i)
        input += static_cast<char>(i * 7 % 251);
    WriteFile(in, input);
    WriteFile(out, Earlier);
    RunOptions limited;
    limited.fileSizeLimit = 4096;
    for (const char* mode : {"1", "2", "3"}) {
        SCOPED_TRACE(mode);
        ExpectRefused(Run({in, out, "0", mode}, limited),
                      "ERROR! :: Cannot write file : " + out + " : File too large\n", input,
                      {"in.bin", "out"});
    }
}

TEST_F(Zorez, should_report_the_file_size_limit_on_a_shared_descriptor_rather_than_die)
{
    SKIP_ON_WINDOWS("a file-size limit stops the Wine server");
    Bytes input;
    for (int i = 0; i < 20000; ++i)
        input += static_cast<char>(i * 7 % 251);
    WriteFile(in, input);
    const std::string log = dir / "log";
    WriteFile(log, "log\n");
    RunOptions limited;  // SIGXFSZ as a shell leaves it: a kill
    limited.fileSizeLimit = 4096;
    limited.ignoreFileSizeSignal = false;
    limited.errorFile = log;
    const RunResult r = Run({in, "/dev/stderr", "0", "1"}, limited);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot write file : /dev/stderr : File too large\n");
    EXPECT_EQ(ReadFile(log).substr(0, 4), "log\n");
}

TEST_F(Zorez, should_write_to_outputs_that_are_not_regular_files)
{
    WriteFile(in, "AAAAA");
    const std::string null = TestingWindowsBuild() ? "NUL" : "/dev/null";
    const Bytes stream = Bytes("\x80\x05\x41", 3) + EndMarker;
    // The size reported is that of the stream written, which the device
    // itself does not keep.
    const RunResult r = Run({in, null, "0", "3"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Report(null, 5, "BIN ", 7, 0, 5));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bin"});
    if (TestingWindowsBuild())
        return;  // the console has no path of its own there

    // Standard output, a file here, holds the stream between the banner
    // and the report, and the report counts the stream alone.
    const RunResult toStdout = Run({in, "/dev/stdout", "0", "3"});
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_EQ(toStdout.out, Banner() + stream + ReportAlone("/dev/stdout", 5, "BIN ", 7, 0, 5));
}

TEST_F(Zorez, should_end_once_a_fifo_output_has_its_data)
{
    SKIP_ON_WINDOWS("there are no FIFOs");
    WriteFile(in, "AAAAA");
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StartedProgram run = StartZorez({in, fifo, "0", "3"});
    Bytes delivered;
    std::thread reader([&] { delivered = ReadFile(fifo); });
    const bool ended = EndsWithin(run, 20);
    // A reader still waiting for a writer gets its end of file.
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0)
        close(unblock);
    reader.join();
    const RunResult r = FinishProgram(run);
    EXPECT_TRUE(ended) << "the run blocked after its data was delivered";
    EXPECT_EQ(delivered, Bytes("\x80\x05\x41", 3) + EndMarker);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Report(fifo, 5, "BIN ", 7, 0, 5));
}

TEST_F(Zorez, should_write_through_its_own_descriptor_as_it_stands)
{
    SKIP_ON_WINDOWS("the paths name POSIX descriptors");
    WriteFile(in, "AAAAAB");
    const std::string log = dir / "log";
    // Standard error appends to the log: every path that names it adds the
    // listing after what the log held, and the report counts the listing.
    for (const std::string& path : {std::string("/dev/stderr"), std::string("/dev/fd/2"),
                                     std::string("/proc/self/fd/2"), log}) {
        SCOPED_TRACE(path);
        WriteFile(log, "log\n");
        RunOptions appended;
        appended.errorFile = log;
        const RunResult r = Run({in, path, "0", "1"}, appended);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(ReadFile(log), "log\n" + SmallListing);
        EXPECT_EQ(r.out, Report(path, 6, "ASM  text", 52, 0, 6));
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "log"}));
    }
}

TEST_F(Zorez, should_read_inputs_of_unknown_size_to_their_end)
{
    SKIP_ON_WINDOWS("the inputs are POSIX pipes and /proc files");
    // More than the first block: the block grows as the input comes.
    const Bytes letters = Letters(300000);
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Bytes ostype = ReadFile("/proc/sys/kernel/ostype");
    struct { std::string path; bool fromPipe, fromFifo; Bytes bytes; } cases[] = {
        {"/dev/stdin", true, false, letters},
        {"/proc/self/fd/0", true, false, letters},
        {fifo, false, true, letters},
        {"/proc/sys/kernel/ostype", false, false, ostype}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(c.bytes.find('\x80'), Bytes::npos);
        RunOptions options;
        options.inputFromPipe = c.fromPipe;
        options.input = c.bytes;
        // A run that stops reading early shows as a failed write here,
        // not as a SIGPIPE that ends the tests.
        const auto pipeAction = signal(SIGPIPE, SIG_IGN);
        std::thread writer;
        if (c.fromFifo)
            writer = std::thread([&] { WriteFile(fifo, c.bytes); });
        const RunResult r = Run({c.path, out, "0", "3"}, options);
        if (writer.joinable()) {
            // A writer still waiting for a reader gets one.
            const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            if (unblock >= 0)
                close(unblock);
            writer.join();
        }
        signal(SIGPIPE, pipeAction);
        const long size = static_cast<long>(c.bytes.size());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(ReadFile(out) == c.bytes + EndMarker) << "the output is not the whole input";
        EXPECT_EQ(r.out, Report(out, size, "BIN ", size + 4, 0, static_cast<int>(size)));
    }
}

TEST_F(Zorez, should_stop_reading_an_endless_input_when_its_block_cannot_grow)
{
#ifdef ZOREZ_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    SKIP_ON_WINDOWS("an address-space limit leaves Wine no room to start");
    // /dev/zero never ends: the block doubles from 64 KiB until the one of
    // 1 GiB cannot be had beside the 512 MiB read so far.
    WriteFile(out, Earlier);
    RunOptions small;
    small.addressSpaceLimit = 1024L << 20;
    const RunResult r = Run({"/dev/zero", out, "0", "3"}, small);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot allocate memory for the input file : 1048576 KB\n");
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

TEST_F(Zorez, should_replace_a_regular_file_whatever_folder_it_is_in)
{
    SKIP_ON_WINDOWS("the folder is Linux's /dev/shm");
    if (access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm to write in";
    TempDir shm("/dev/shm");
    const std::string output = shm / "out.asm";
    Bytes input;
    for (int i = 0; i < 20000; ++i)
        input += static_cast<char>(i * 7 % 251);
    WriteFile(in, input);
    WriteFile(output, Earlier);
    ASSERT_EQ(link(output.c_str(), (shm / "other").c_str()), 0);
    RunOptions limited;
    limited.fileSizeLimit = 4096;
    const RunResult refused = Run({in, output, "0", "1"}, limited);
    EXPECT_EQ(refused.exitCode, Failed);
    EXPECT_EQ(refused.out, Banner() + "ERROR! :: Cannot write file : " + output + " : File too large\n");
    EXPECT_EQ(ReadFile(output), Earlier);
    // A finished run puts a new file in place: the other link keeps the
    // earlier bytes.
    WriteFile(in, "AAAAAB");
    const RunResult done = Run({in, output, "0", "1"});
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(ReadFile(output), SmallListing);
    EXPECT_EQ(ReadFile(shm / "other"), Earlier);
    EXPECT_EQ(shm.Entries(), (std::vector<std::string>{"other", "out.asm"}));
}

TEST_F(Zorez, should_leave_the_input_alone_when_it_is_moved_onto_the_output_during_the_run)
{
    SKIP_ON_WINDOWS("the test stops the run with a POSIX signal");
    const Bytes input = RandomBytes(16 << 20);
    const std::string data = dir / "data", target = dir / "data/target";
    mkdir(data.c_str(), 0755);
    WriteFile(in, input);
    WriteFile(target, Earlier);
    ASSERT_EQ(symlink("data/target", out.c_str()), 0);
    StartedProgram run = StartZorez({in, out, "0", "1"});
    const bool caught = StopWhileWriting(run, data, in);
    // The input takes the output's place while the run is held.
    rename(in.c_str(), target.c_str());
    kill(run.pid, SIGCONT);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(caught) << "the run ended before it was seen writing";
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Output file is the input file : " + out + "\n");
    EXPECT_TRUE(ReadFile(target) == input) << "the input was replaced";
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"data", "out"}));
    EXPECT_EQ(TempDir::Entries(data), std::vector<std::string>{"target"});
}

TEST_F(Zorez, should_finish_in_the_folder_it_resolved_when_a_link_is_repointed_during_the_run)
{
    SKIP_ON_WINDOWS("the test stops the run with a POSIX signal");
    // out.asm lies in the folder behind the link "via"; the link is
    // repointed at the input's folder while the run is held.
    const Bytes input = RandomBytes(16 << 20);
    mkdir((dir / "a").c_str(), 0755);
    mkdir((dir / "b").c_str(), 0755);
    const std::string victim = dir / "b/out.asm";
    WriteFile(victim, input);
    WriteFile(dir / "a/out.asm", Earlier);
    ASSERT_EQ(symlink("a", (dir / "via").c_str()), 0);
    const std::string output = dir / "via/out.asm";
    StartedProgram run = StartZorez({victim, output, "0", "1"});
    const bool caught = StopWhileWriting(run, dir / "a", victim);
    unlink((dir / "via").c_str());
    symlink("b", (dir / "via").c_str());
    kill(run.pid, SIGCONT);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(caught) << "the run ended before it was seen writing";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(ReadFile(victim) == input) << "the input was replaced";
    EXPECT_NE(ReadFile(dir / "a/out.asm"), Earlier);
    EXPECT_EQ(TempDir::Entries(dir / "a"), std::vector<std::string>{"out.asm"});
    EXPECT_EQ(TempDir::Entries(dir / "b"), std::vector<std::string>{"out.asm"});
}

TEST_F(Zorez, should_refuse_a_link_that_symlink_protection_forbids_to_follow)
{
    SKIP_ON_WINDOWS("the protection is Linux's");
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to own the files the link leads to and to give a link away";
    if (ReadFile("/proc/sys/fs/protected_symlinks") != "1\n")
        GTEST_SKIP() << "fs.protected_symlinks is not 1";
    // A sticky, world-writable folder owned by root, and in it a link
    // owned by nobody that leads to a file of root's.
    const std::string sticky = dir / "sticky", victim = dir / "victim", evil = dir / "sticky/evil";
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    WriteFile(in, "AB");
    WriteFile(victim, Earlier);
    ASSERT_EQ(symlink(victim.c_str(), evil.c_str()), 0);
    ASSERT_EQ(lchown(evil.c_str(), 65534, 65534), 0);
    const int plain = open(evil.c_str(), O_WRONLY);
    ASSERT_LT(plain, 0) << "the kernel lets a plain open through the link";
    const RunResult r = Run({in, evil, "0", "3"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot open file : " + evil + "\n");
    EXPECT_EQ(ReadFile(victim), Earlier);
    EXPECT_EQ(TempDir::Entries(sticky), std::vector<std::string>{"evil"});
}

TEST_F(Zorez, should_give_a_replaced_file_its_permission_bits_without_the_special_ones)
{
    SKIP_ON_WINDOWS("files have no POSIX modes");
    WriteFile(in, "AB");
    WriteFile(out, Earlier);
    ASSERT_EQ(chmod(out.c_str(), 07777), 0);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    if ((st.st_mode & 07000) == 0)
        GTEST_SKIP() << "the file system keeps no set-user-ID, set-group-ID or sticky bits";
    EXPECT_EQ(Run({in, out, "0", "3"}).exitCode, 0);
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(ReadFile(out), "AB" + EndMarker);
}

TEST_F(Zorez, should_give_a_new_output_the_mode_a_plain_create_gives)
{
    SKIP_ON_WINDOWS("files have no POSIX modes");
    WriteFile(in, "AB");
    for (mode_t mask : {022, 077, 002}) {
        unlink(out.c_str());
        RunOptions options;
        options.umask = mask;
        EXPECT_EQ(Run({in, out, "0", "3"}, options).exitCode, 0);
        struct stat st;
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(Zorez, should_keep_the_mode_of_the_output_it_replaces)
{
    SKIP_ON_WINDOWS("files have no POSIX modes");
    WriteFile(in, "AB");
    WriteFile(out, Earlier);
    chmod(out.c_str(), 0640);
    EXPECT_EQ(Run({in, out, "0", "3"}).exitCode, 0);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(out), "AB" + EndMarker);
}

TEST_F(Zorez, should_write_through_a_symbolic_link_to_its_target)
{
    WriteFile(in, "AB");
    mkdir((dir / "data").c_str(), 0755);
    WriteFile(dir / "data/target", Earlier);
    ASSERT_EQ(symlink("data/target", out.c_str()), 0);
    EXPECT_EQ(Run({in, out, "0", "3"}).exitCode, 0);
    struct stat st;
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "data/target"), "AB" + EndMarker);
    // A link to a file yet to be made: Wine sees no target behind it.
    if (TestingWindowsBuild())
        return;
    ASSERT_EQ(symlink("data/new", (dir / "dangling").c_str()), 0);
    EXPECT_EQ(Run({in, dir / "dangling", "0", "3"}).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "data/new"), "AB" + EndMarker);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"dangling", "data", "in.bin", "out"}));
}

TEST_F(Zorez, should_take_relative_paths_from_the_working_folder)
{
    WriteFile(in, "AAAAA");
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = Run({"in.bin", "out.bin", "0", "3"}, here);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "out.bin"), Bytes("\x80\x05\x41", 3) + EndMarker);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out.bin"}));
}

// Interrupts a run of zorez, started with `options`, while it writes,
// and checks that the earlier output and the folder are as they were.
// `named`: the run must be seen with a hidden temporary file.
void ExpectCleanInterrupts(const TempDir& dir, const std::string& in, const std::string& out,
                           const RunOptions& options, bool named)
{
    for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signum);
        StartedProgram run = StartZorez({in, out, "0", "1"}, options);
        const bool caught = StopWhileWriting(run, dir.path, in);
        const std::vector<std::string> meanwhile = dir.Entries();
        kill(run.pid, signum);
        kill(run.pid, SIGCONT);
        const RunResult r = FinishProgram(run);
        ASSERT_TRUE(caught) << "the run ended before it was seen writing";
        if (named) {
            ASSERT_EQ(meanwhile.size(), 3u);
            EXPECT_EQ(meanwhile[0].rfind(".zorez-", 0), 0u) << meanwhile[0];
        }
        EXPECT_EQ(r.exitCode, 128 + signum);
        EXPECT_EQ(ReadFile(out), Earlier);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out"}));
    }
}

TEST_F(Zorez, should_leave_no_temporary_file_when_interrupted)
{
    SKIP_ON_WINDOWS("the test sends a POSIX signal");
    // Random bytes in ASM mode: a listing of some 100 MiB, long enough to
    // catch the run while it writes.
    WriteFile(in, RandomBytes(16 << 20));
    WriteFile(out, Earlier);
    ExpectCleanInterrupts(dir, in, out, RunOptions(), false);
}

TEST_F(Zorez, should_remove_its_named_temporary_file_when_interrupted_without_proc)
{
    SKIP_ON_WINDOWS("the test sends a POSIX signal");
#ifdef ZOREZ_SANITIZED
    GTEST_SKIP() << "the sanitizers need /proc to start";
#endif
    // Without /proc an unnamed file could not be linked into place: the
    // run falls back to a hidden name, which an interrupt removes.
    RunOptions withoutProc;
    withoutProc.withoutProc = true;
    if (geteuid() != 0 || Run({}, withoutProc).exitCode == 124)
        GTEST_SKIP() << "needs root and a mount namespace, to hide /proc from the run";
    WriteFile(in, RandomBytes(16 << 20));
    WriteFile(out, Earlier);
    ExpectCleanInterrupts(dir, in, out, withoutProc, true);
}

TEST_F(Zorez, should_leave_nothing_behind_when_killed)
{
    SKIP_ON_WINDOWS("the test sends a POSIX signal");
    const int probe = open(dir.path.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the test folder's file system has no unnamed files: " << strerror(errno);
    close(probe);
    WriteFile(in, RandomBytes(16 << 20));
    WriteFile(out, Earlier);
    StartedProgram run = StartZorez({in, out, "0", "1"});
    const bool caught = StopWhileWriting(run, dir.path, in);
    kill(run.pid, SIGKILL);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(caught) << "the run ended before it was seen writing";
    EXPECT_EQ(r.exitCode, 128 + SIGKILL);
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out"}));
}

TEST_F(Zorez, should_go_on_through_the_signals_ignored_at_start)
{
    SKIP_ON_WINDOWS("the test sends POSIX signals");
    WriteFile(in, RandomBytes(16 << 20));
    // The same run undisturbed gives what the disturbed one must give.
    const RunResult undisturbed = Run({in, out, "0", "1"});
    ASSERT_EQ(undisturbed.exitCode, 0);
    const Bytes listing = ReadFile(out);
    WriteFile(out, Earlier);

    RunOptions nohup;  // as nohup and trap '' INT leave them
    nohup.ignoredSignals = {SIGHUP, SIGINT};
    StartedProgram run = StartZorez({in, out, "0", "1"}, nohup);
    const bool caught = StopWhileWriting(run, dir.path, in);
    kill(run.pid, SIGHUP);
    kill(run.pid, SIGINT);
    kill(run.pid, SIGCONT);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(caught) << "the run ended before it was seen writing";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, undisturbed.out);
    EXPECT_TRUE(ReadFile(out) == listing) << "the output differs from the undisturbed run's";
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out"}));
}

TEST_F(Zorez, should_take_long_and_non_ascii_paths)
{
    // Names in UTF-8, in a folder whose path is longer than Windows' old
    // limit of 260 characters.
    std::string folder = dir.path;
    for (int level = 0; level < 6; ++level) {
        folder += "/" + std::string(50, static_cast<char>('a' + level));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    const std::string input = folder + "/gr\xc3\xa4" "fik-\xe2\x82\xac.bin";
    const std::string output = folder + "/\xc3\xa9" "cran.asm";
    WriteFile(input, "AAAAAB");
    WriteFile(output, Earlier);
    const RunResult r = Run({input, output, "0", "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(output), "\n.db #0x80,#0x05,#0x41,#0x42,#0x80,#0xff,#0x80,#0xff");
    EXPECT_EQ(r.out, Report(output, 6, "ASM  text", 52, 0, 6));
}

}  // namespace

// SPDX-License-Identifier: Zlib
// The built zorez on real files: whole output files, whole console text,
// exit status, and what every refusal leaves untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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

TEST_F(Zorez, should_write_to_outputs_that_are_not_regular_files)
{
    WriteFile(in, "AAAAA");
    const std::string null = TestingWindowsBuild() ? "NUL" : "/dev/null";
    const RunResult r = Run({in, null, "0", "3"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Report(null, 5, "BIN ", 0, 0, 5));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bin"});
    if (TestingWindowsBuild())
        return;  // the console has no path of its own there

    const RunResult toStdout = Run({in, "/dev/stdout", "0", "3"});
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_EQ(toStdout.out.substr(0, Banner().size() + 7), Banner() + Bytes("\x80\x05\x41", 3) + EndMarker);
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

TEST_F(Zorez, should_leave_no_temporary_file_when_interrupted)
{
    SKIP_ON_WINDOWS("the test sends a POSIX signal");
    // Random bytes in ASM mode: a listing of some 400 MiB, long enough to
    // catch the run while it writes.
    std::mt19937 random(1);
    Bytes input(64 << 20, '\0');
    for (char& c : input)
        c = static_cast<char>(random());
    WriteFile(in, input);
    WriteFile(out, Earlier);
    for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signum);
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(ZOREZ_BINARY, ZOREZ_BINARY, in.c_str(), out.c_str(), "0", "1", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Wait for the temporary file, then interrupt.
        bool seen = false;
        for (int tries = 0; tries < 20000 && !seen; ++tries) {
            for (const std::string& name : dir.Entries())
                seen = seen || name.rfind(".zorez-", 0) == 0;
            if (!seen)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        kill(pid, signum);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(seen) << "the run ended before its temporary file was seen";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signum);
        EXPECT_EQ(ReadFile(out), Earlier);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out"}));
    }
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

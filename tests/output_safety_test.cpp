// SPDX-License-Identifier: Zlib
// What the built zorez does to its output file and through it: a regular
// file is replaced only when the run is done, with its mode, whatever
// links, races, limits and signals meet the run; outputs that are not
// regular files (devices, FIFOs, its own descriptors) receive the bytes as
// they stand; inputs of unknown size are read to their end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

class OutputSafety : public ZorezRuns {};

TEST_F(OutputSafety, should_report_a_full_device_as_a_failure)
{
    SKIP_ON_WINDOWS("there is no /dev/full");
    WriteFile(in, std::string(100000, 'x') + "ABCDEFGHIJ");
    const RunResult r = Run({in, "/dev/full", "0", "1"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot write file : /dev/full : No space left on device\n");
}

class OutputSafetyFileSizeLimit : public ZorezRuns, public testing::WithParamInterface<const char*> {};

TEST_P(OutputSafetyFileSizeLimit, should_keep_the_earlier_output_when_hit)
{
    SKIP_ON_WINDOWS("a file-size limit stops the Wine server");
    Bytes input;
    for (int i = 0; i < 20000; ++i)
        input += static_cast<char>(i * 7 % 251);
    WriteFile(in, input);
    WriteFile(out, Earlier);
    RunOptions limited;
    limited.fileSizeLimit = 4096;
    ExpectRefused(Run({in, out, "0", GetParam()}, limited),
                  "ERROR! :: Cannot write file : " + out + " : File too large\n", input, {"in.bin", "out"});
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputSafetyFileSizeLimit, testing::Values("1", "2", "3"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string("mode_") + info.param;
                         });

TEST_F(OutputSafety, should_report_the_file_size_limit_on_a_shared_descriptor_rather_than_die)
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

TEST_F(OutputSafety, should_write_to_outputs_that_are_not_regular_files)
{
    WriteFile(in, "AAAAA");
    const std::string null = TestingWindowsBuild() ? "NUL" : "/dev/null";
    const Bytes stream = Bytes("\x80\x05\x41", 3) + EndMarker;
    // The size reported is that of the stream written, which the device
    // itself does not keep.
    const RunResult r = Run({in, null, "0", "3"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, ZorezReport(null, 5, "BIN ", 7, 0, 5));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bin"});
    if (TestingWindowsBuild())
        return;  // the console has no path of its own there

    // Standard output, a file here, holds the stream between the banner
    // and the report, and the report counts the stream alone.
    const RunResult toStdout = Run({in, "/dev/stdout", "0", "3"});
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_EQ(toStdout.out, Banner() + stream + ZorezReportAlone("/dev/stdout", 5, "BIN ", 7, 0, 5));
}

TEST_F(OutputSafety, should_end_once_a_fifo_output_has_its_data)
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
    EXPECT_EQ(r.out, ZorezReport(fifo, 5, "BIN ", 7, 0, 5));
}

struct OwnDescriptor {
    const char* name;
    const char* path;  // empty: the log file itself
};
void PrintTo(const OwnDescriptor& c, std::ostream* os) { *os << c.name; }

class OutputSafetyOwnDescriptor : public ZorezRuns, public testing::WithParamInterface<OwnDescriptor> {};

TEST_P(OutputSafetyOwnDescriptor, should_be_written_through_as_it_stands)
{
    SKIP_ON_WINDOWS("the paths name POSIX descriptors");
    WriteFile(in, "AAAAAB");
    const std::string log = dir / "log";
    const std::string path = *GetParam().path ? GetParam().path : log;
    // Standard error appends to the log: every path that names it adds the
    // listing after what the log held, and the report counts the listing.
    WriteFile(log, "log\n");
    RunOptions appended;
    appended.errorFile = log;
    const RunResult r = Run({in, path, "0", "1"}, appended);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(log), "log\n" + SmallListing);
    EXPECT_EQ(r.out, ZorezReport(path, 6, "ASM  text", 52, 0, 6));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "log"}));
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputSafetyOwnDescriptor,
                         testing::Values(OwnDescriptor{"dev_stderr", "/dev/stderr"},
                                         OwnDescriptor{"dev_fd_2", "/dev/fd/2"},
                                         OwnDescriptor{"proc_self_fd_2", "/proc/self/fd/2"},
                                         OwnDescriptor{"the_file_standard_error_appends_to", ""}),
                         testing::PrintToStringParamName());

enum class Feed { Pipe, Fifo, File };

struct UnknownSize {
    const char* name;
    const char* path;  // empty: a FIFO in the fixture's folder
    Feed feed;
};
void PrintTo(const UnknownSize& c, std::ostream* os) { *os << c.name; }

class OutputSafetyUnknownSize : public ZorezRuns, public testing::WithParamInterface<UnknownSize> {};

TEST_P(OutputSafetyUnknownSize, should_be_read_to_its_end)
{
    SKIP_ON_WINDOWS("the inputs are POSIX pipes and /proc files");
    const UnknownSize& c = GetParam();
    const std::string fifo = dir / "fifo";
    const std::string path = *c.path ? c.path : fifo;
    // More than the first block: the block grows as the input comes.
    const Bytes bytes = c.feed == Feed::File ? ReadFile(path) : Letters(300000);
    ASSERT_EQ(bytes.find('\x80'), Bytes::npos);
    if (c.feed == Feed::Fifo) {
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    RunOptions options;
    options.inputFromPipe = c.feed == Feed::Pipe;
    options.input = bytes;
    // A run that stops reading early shows as a failed write here, not as
    // a SIGPIPE that ends the tests.
    const auto pipeAction = signal(SIGPIPE, SIG_IGN);
    std::thread writer;
    if (c.feed == Feed::Fifo)
        writer = std::thread([&] { WriteFile(fifo, bytes); });
    const RunResult r = Run({path, out, "0", "3"}, options);
    if (writer.joinable()) {
        // A writer still waiting for a reader gets one.
        const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (unblock >= 0)
            close(unblock);
        writer.join();
    }
    signal(SIGPIPE, pipeAction);
    const long size = static_cast<long>(bytes.size());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(ReadFile(out) == bytes + EndMarker) << "the output is not the whole input";
    EXPECT_EQ(r.out, ZorezReport(out, size, "BIN ", size + 4, 0, static_cast<int>(size)));
}

INSTANTIATE_TEST_SUITE_P(Inputs, OutputSafetyUnknownSize,
                         testing::Values(UnknownSize{"dev_stdin_from_a_pipe", "/dev/stdin", Feed::Pipe},
                                         UnknownSize{"proc_self_fd_0_from_a_pipe", "/proc/self/fd/0", Feed::Pipe},
                                         UnknownSize{"a_fifo", "", Feed::Fifo},
                                         UnknownSize{"a_proc_file", "/proc/sys/kernel/ostype", Feed::File}),
                         testing::PrintToStringParamName());

TEST_F(OutputSafety, should_stop_reading_an_endless_input_when_its_block_cannot_grow)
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

TEST_F(OutputSafety, should_replace_a_regular_file_whatever_folder_it_is_in)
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

TEST_F(OutputSafety, should_leave_the_input_alone_when_it_is_moved_onto_the_output_during_the_run)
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

TEST_F(OutputSafety, should_finish_in_the_folder_it_resolved_when_a_link_is_repointed_during_the_run)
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

TEST_F(OutputSafety, should_refuse_a_link_that_symlink_protection_forbids_to_follow)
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

TEST_F(OutputSafety, should_give_a_replaced_file_its_permission_bits_without_the_special_ones)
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

class OutputSafetyNewMode : public ZorezRuns, public testing::WithParamInterface<mode_t> {};

TEST_P(OutputSafetyNewMode, should_be_what_a_plain_create_gives)
{
    SKIP_ON_WINDOWS("files have no POSIX modes");
    WriteFile(in, "AB");
    RunOptions options;
    options.umask = GetParam();
    EXPECT_EQ(Run({in, out, "0", "3"}, options).exitCode, 0);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~GetParam());
}

INSTANTIATE_TEST_SUITE_P(Umasks, OutputSafetyNewMode, testing::Values(022, 077, 002),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             return "umask_0" + std::to_string(info.param >> 3 & 7) +
                                    std::to_string(info.param & 7);
                         });

TEST_F(OutputSafety, should_keep_the_mode_of_the_output_it_replaces)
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

TEST_F(OutputSafety, should_write_through_a_symbolic_link_to_its_target)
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

// Interrupts a run of zorez, started with `options`, with `signum` while it writes,
// and checks that the earlier output and the folder are as they were.
// `named`: the run must be seen with a hidden temporary file.
void ExpectCleanInterrupt(const TempDir& dir, const std::string& in, const std::string& out,
                          const RunOptions& options, bool named, int signum)
{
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

class OutputSafetyInterrupt : public ZorezRuns, public testing::WithParamInterface<int> {};

std::string SignalName(const testing::TestParamInfo<int>& info)
{
    return info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP";
}

TEST_P(OutputSafetyInterrupt, should_leave_no_temporary_file)
{
    SKIP_ON_WINDOWS("the test sends a POSIX signal");
    // Random bytes in ASM mode: a listing of some 100 MiB, long enough to
    // catch the run while it writes.
    WriteFile(in, RandomBytes(16 << 20));
    WriteFile(out, Earlier);
    ExpectCleanInterrupt(dir, in, out, RunOptions(), false, GetParam());
}

TEST_P(OutputSafetyInterrupt, should_remove_its_named_temporary_file_without_proc)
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
    ExpectCleanInterrupt(dir, in, out, withoutProc, true, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, OutputSafetyInterrupt, testing::Values(SIGTERM, SIGINT, SIGHUP), SignalName);

TEST_F(OutputSafety, should_leave_nothing_behind_when_killed)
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

TEST_F(OutputSafety, should_go_on_through_the_signals_ignored_at_start)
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

}  // namespace

// SPDX-License-Identifier: Zlib
// What zorez and zorez-unpack do to their output file and through it, as
// a hostile and a careless user would try them, each test run on both
// programs: a regular file is replaced only when the run is done, with
// its rights kept and never widened, whatever links, races, limits and
// signals meet the run; what the kernel refuses a plain open stays
// refused, however the path is raced; outputs that are not regular files
// (devices, FIFOs, the programs' own descriptors) receive the bytes as
// they stand; inputs of unknown size are read to their end; the report
// gives what went through, and every refusal stays one line.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "support.h"

namespace {

const uid_t Nobody = 65534;

#define SKIP_UNLESS_ROOT(why) \
    if (geteuid() != 0) \
    GTEST_SKIP() << "needs root, " << why

// A program started by the tests here, with its standard input and
// output given as descriptors and `prepare` run in the child just before
// the program starts; standard error goes to a file of its own.
struct Spawned {
    pid_t pid = -1;
    std::string errors;  // the file that receives standard error
};

Spawned Spawn(
    const std::vector<std::string>& argv, int in, int out, const TempDir& scratch,
    const std::function<void()>& prepare = [] {})
{
    Spawned run;
    run.errors = scratch / ("stderr-" + std::to_string(getpid()) + "-" + std::to_string(rand()));
    run.pid = fork();
    if (run.pid == 0) {
        const int err = open(run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        for (int signum : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            signal(signum, SIG_DFL);
        umask(022);
        prepare();
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    EXPECT_GT(run.pid, 0) << "cannot start " << argv[0];
    return run;
}

// Waits for a spawned program: the low 8 bits of its exit status, or
// 128 + the signal that ended it. One still running after a minute has
// hung: it is killed, and the test fails.
int Wait(const Spawned& run)
{
    int status = 0;
    for (int tenths = 0; tenths < 600; ++tenths) {
        const pid_t ended = waitpid(run.pid, &status, WNOHANG);
        if (ended == run.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the program still runs after a minute";
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
    return -1;
}

// Runs `act` in a child process as user nobody, as another user on the
// machine would, and returns the child; `act` must keep to system calls.
pid_t AsNobody(const std::function<void()>& act)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(Nobody) != 0 || setuid(Nobody) != 0)
            _exit(126);
        act();
        _exit(0);
    }
    EXPECT_GT(child, 0) << "cannot start a process as nobody";
    return child;
}

// Holds the kernel setting /proc/sys/fs/<name> at `value` for the test's
// length, and puts back what was there. The tests that change one take
// turns through a lock beside the test folders. The tests of the kernel's
// protections set them so, whatever the machine has; a test skips only
// where the setting cannot be had.
class KernelSetting {
public:
    KernelSetting(const std::string& name, const std::string& value) : path_("/proc/sys/fs/" + name)
    {
        const std::string lock =
            (std::filesystem::temp_directory_path() / "zorez-test-kernel-settings.lock").string();
        lock_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0)
            flock(lock_, LOCK_EX);
        before_ = ReadFile(path_);
        Write(value);
        held_ = ReadFile(path_) == value + "\n";
    }
    ~KernelSetting()
    {
        if (!before_.empty())
            Write(before_.substr(0, before_.size() - 1));
        if (lock_ >= 0)
            close(lock_);
    }
    bool held() const
    {
        return held_;
    }

private:
    void Write(const std::string& value)
    {
        const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            const ssize_t n = write(fd, value.data(), value.size());
            (void)n;
            close(fd);
        }
    }
    std::string path_, before_;
    int lock_ = -1;
    bool held_ = false;
};

#define HOLD_KERNEL_SETTING(variable, name, value) \
    KernelSetting variable(name, value); \
    if (!variable.held()) \
    GTEST_SKIP() << "fs." << name << " cannot be set to " << value

// Runs an ACL tool; false when it is missing or fails.
bool RunAclTool(const std::string& tool, const std::vector<std::string>& args, std::string* out = nullptr)
{
    const std::string path = FindTool(tool);
    if (path.empty())
        return false;
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = RunProgram(argv);
    if (out)
        *out = r.out;
    return r.exitCode == 0;
}

// An access ACL as getfacl gives it, without the header.
std::string AclOf(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(RunAclTool("getfacl", {"-c", "-p", path}, &text)) << path;
    return text;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The two programs that write an output.
struct Writer {
    const char* name;
    bool packs;  // zorez; else zorez-unpack
};

void PrintTo(const Writer& writer, std::ostream* os)
{
    *os << writer.name;
}

const Writer Writers[] = {{"zorez", true}, {"zorez_unpack", false}};

std::string WriterName(const testing::TestParamInfo<Writer>& info)
{
    return info.param.name;
}

// The stream of `bytes` that hold no 0x80 and no two equal neighbours:
// each byte a literal, then the end marker.
Bytes LiteralStream(const Bytes& bytes)
{
    return bytes + EndMarker;
}

// `count` bytes that climb by 7 modulo 251: all values but the top few,
// 0x80 among them, for zorez to pack into more than a few KiB.
Bytes Spread(size_t count)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    return bytes;
}

// The stream of RunsOf251(count): a run token for each.
Bytes StreamOfRunsOf251(size_t count)
{
    const Bytes runs = RunsOf251(count);
    Bytes stream;
    for (size_t at = 0; at < runs.size(); at += 251)
        stream += Bytes("\x80\xfb", 2) + runs[at];
    return stream + EndMarker;
}

// A folder with an input for each program: `in` for zorez, `packed` for
// zorez-unpack, and the output path `out`.
class Outputs : public testing::TestWithParam<Writer> {
protected:
    TempDir dir, scratch;  // scratch: the console text, out of the way
    std::string in = dir / "in.bin", packed = dir / "in.zez", out = dir / "out";
    Bytes raw, stream, expected;
    std::string mode = "3";              // zorez's export mode
    std::string form = "binary stream";  // what zorez-unpack reads

    void SetUp() override
    {
        UseInput(Letters(2));
    }

    bool Packs() const
    {
        return GetParam().packs;
    }

    // Makes the input `bytes` for zorez, which packs them to `packedForm`,
    // and `packedForm` for zorez-unpack, which gives back `bytes`.
    void UseInput(const Bytes& bytes, const Bytes& packedForm)
    {
        raw = bytes;
        stream = packedForm;
        WriteFile(in, raw);
        WriteFile(packed, stream);
        expected = Packs() ? stream : raw;
    }
    void UseInput(const Bytes& letters)
    {
        UseInput(letters, LiteralStream(letters));
    }

    // An input whose output takes long enough to write to catch the run
    // at it: a listing of some 100 MiB from zorez, 100 MiB of runs from
    // zorez-unpack.
    void UseLongInput()
    {
        if (Packs()) {
            mode = "1";
            UseInput(RandomBytes(16 << 20), "");
        } else {
            UseInput(RunsOf251(400000), StreamOfRunsOf251(400000));
        }
    }

    // The program's input, for messages and for the same-file checks.
    const std::string& Input() const
    {
        return Packs() ? in : packed;
    }
    std::string InputName() const
    {
        return Packs() ? "in.bin" : "in.zez";
    }

    // The arguments of a run that writes `output`.
    std::vector<std::string> Args(const std::string& output, const std::string& input = "") const
    {
        const std::string from = input.empty() ? Input() : input;
        if (Packs())
            return {from, output, "0", mode};
        return {from, output};
    }

    // The full command line, for Spawn().
    std::vector<std::string> Argv(const std::string& output, const std::string& input = "") const
    {
        std::vector<std::string> argv = Args(output, input);
        argv.insert(argv.begin(), Packs() ? ZorezProgram()
                                          : UnpackProgram());
        return argv;
    }

    RunResult Run(const std::string& output, const RunOptions& options = RunOptions())
    {
        return Packs() ? RunZorez(Args(output), options) : RunUnpack(Args(output), options);
    }

    StartedProgram Start(const std::string& output, const RunOptions& options = RunOptions())
    {
        return Packs() ? StartZorez(Args(output), options) : StartUnpack(Args(output), options);
    }

    // What the program prints before a refusal.
    std::string Before() const
    {
        return Packs() ? Banner() : "";
    }

    void ExpectRefused(const RunResult& r, const std::string& message)
    {
        EXPECT_EQ(r.exitCode, Failed);
        EXPECT_EQ(r.out, Before() + message);
        EXPECT_EQ(r.err, "");
    }

    // Checks the report of a run that wrote `output` from the whole input:
    // zorez's in full; zorez-unpack's first line, which names the files and
    // the sizes, and the margin line after it.
    void ExpectReport(const std::string& report, const std::string& output, const std::string& input = "")
    {
        const long rawSize = static_cast<long>(raw.size()), streamSize = static_cast<long>(stream.size());
        if (Packs()) {
            const char* kind = mode == "1" ? "ASM  text" : mode == "2" ? "C  text" : "BIN ";
            EXPECT_EQ(report,
                      ZorezReportAlone(output, rawSize, kind, streamSize, 0, static_cast<int>(rawSize)));
            return;
        }
        const std::string first = "Unpacked " + (input.empty() ? Input() : input) + " (" + form + ", " +
                                  std::to_string(streamSize) + " bytes) into " + output + " : " +
                                  std::to_string(rawSize) + " bytes\n";
        EXPECT_EQ(report.substr(0, first.size()), first);
        EXPECT_EQ(report.substr(std::min(first.size(), report.size())).rfind("In-place margin: ", 0), 0u)
            << report;
    }

    // The console text of a run after what it prints first.
    std::string AfterBanner(const std::string& text) const
    {
        if (!Packs())
            return text;
        EXPECT_EQ(text.substr(0, Banner().size()), Banner());
        return text.substr(std::min(Banner().size(), text.size()));
    }

    // The folder's names besides the inputs, which every run leaves.
    std::vector<std::string> With(std::vector<std::string> names) const
    {
        names.push_back("in.bin");
        names.push_back("in.zez");
        std::sort(names.begin(), names.end());
        return names;
    }
};

INSTANTIATE_TEST_SUITE_P(Both, Outputs, testing::ValuesIn(Writers), WriterName);

TEST_P(Outputs, should_report_a_full_device_as_a_failure)
{
    SKIP_ON_WINDOWS("there is no /dev/full");
    UseInput(Letters(100000));
    ExpectRefused(Run("/dev/full"), "ERROR! :: Cannot write file : /dev/full : No space left on device\n");
}

// A file-size limit that each program, and zorez in each of its export
// modes, meets part-way.
struct LimitCase {
    const char* name;
    bool packs;
    const char* mode;
};
void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputFileSizeLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(OutputFileSizeLimit, should_keep_the_earlier_output_when_hit)
{
    SKIP_ON_WINDOWS("a file-size limit stops the Wine server");
    const LimitCase& c = GetParam();
    TempDir dir;
    const std::string in = dir / "in.bin", out = dir / "out";
    const Bytes input = c.packs ? Spread(20000) : LiteralStream(Letters(20000));
    WriteFile(in, input);
    WriteFile(out, Earlier);
    RunOptions limited;
    limited.fileSizeLimit = 4096;
    const RunResult r = c.packs ? RunZorez({in, out, "0", c.mode}, limited) : RunUnpack({in, out}, limited);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out,
              (c.packs ? Banner() : "") + "ERROR! :: Cannot write file : " + out + " : File too large\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(in), input);
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out"}));
}

INSTANTIATE_TEST_SUITE_P(Limits, OutputFileSizeLimit,
                         testing::Values(LimitCase{"zorez_mode_1", true, "1"},
                                         LimitCase{"zorez_mode_2", true, "2"},
                                         LimitCase{"zorez_mode_3", true, "3"},
                                         LimitCase{"zorez_unpack", false, ""}),
                         testing::PrintToStringParamName());

TEST_P(Outputs, should_report_the_file_size_limit_on_a_shared_descriptor_rather_than_die)
{
    SKIP_ON_WINDOWS("a file-size limit stops the Wine server");
    UseInput(Packs() ? Spread(20000) : Letters(20000));
    const std::string log = dir / "log";
    WriteFile(log, "log\n");
    RunOptions limited;  // SIGXFSZ as a shell leaves it: a kill
    limited.fileSizeLimit = 4096;
    limited.ignoreFileSizeSignal = false;
    limited.errorFile = log;
    mode = "1";
    const RunResult r = Run("/dev/stderr", limited);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Before() + "ERROR! :: Cannot write file : /dev/stderr : File too large\n");
    EXPECT_EQ(ReadFile(log).substr(0, 4), "log\n");
}

TEST_P(Outputs, should_write_to_outputs_that_are_not_regular_files)
{
    UseInput("AAAAA", Bytes("\x80\x05\x41", 3) + EndMarker);
    const std::string null = TestingWindowsBuild() ? "NUL" : "/dev/null";
    // The size reported is that of what was written, which the device
    // itself does not keep.
    const RunResult r = Run(null);
    EXPECT_EQ(r.exitCode, 0);
    ExpectReport(AfterBanner(r.out), null);
    EXPECT_EQ(dir.Entries(), With({}));
    if (TestingWindowsBuild())
        return;  // the console has no path of its own there

    // Standard output, a file here, holds the output between what the
    // program prints first and the report, and the report counts the
    // output alone.
    const RunResult toStdout = Run("/dev/stdout");
    EXPECT_EQ(toStdout.exitCode, 0);
    const std::string after = AfterBanner(toStdout.out);
    EXPECT_EQ(after.substr(0, expected.size()), expected);
    ExpectReport(after.substr(std::min(expected.size(), after.size())), "/dev/stdout");
}

TEST_P(Outputs, should_end_once_a_fifo_output_has_its_data)
{
    SKIP_ON_WINDOWS("there are no FIFOs");
    UseInput("AAAAA", Bytes("\x80\x05\x41", 3) + EndMarker);
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    StartedProgram run = Start(fifo);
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
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(r.exitCode, 0);
    ExpectReport(AfterBanner(r.out), fifo);
}

struct OwnDescriptor {
    const char* name;
    const char* path;  // empty: the log file itself
};
void PrintTo(const OwnDescriptor& c, std::ostream* os)
{
    *os << c.name;
}

const OwnDescriptor OwnDescriptors[] = {
    {"dev_stderr", "/dev/stderr"},
    {"dev_fd_2", "/dev/fd/2"},
    {"proc_self_fd_2", "/proc/self/fd/2"},
    {"the_file_standard_error_appends_to", ""},
};

class OutputOwnDescriptor : public testing::TestWithParam<std::tuple<Writer, OwnDescriptor>> {};

TEST_P(OutputOwnDescriptor, should_be_written_through_as_it_stands)
{
    SKIP_ON_WINDOWS("the paths name POSIX descriptors");
    const bool packs = std::get<0>(GetParam()).packs;
    const OwnDescriptor& c = std::get<1>(GetParam());
    TempDir dir;
    // zorez writes the listing of AAAAAB, zorez-unpack reads it back.
    const std::string in = dir / "in", log = dir / "log";
    WriteFile(in, packs ? Bytes("AAAAAB") : SmallListing);
    const std::string path = *c.path ? c.path : log;
    // Standard error appends to the log: every path that names it adds the
    // output after what the log held, and the report counts the output.
    WriteFile(log, "log\n");
    RunOptions appended;
    appended.errorFile = log;
    const RunResult r = packs ? RunZorez({in, path, "0", "1"}, appended) : RunUnpack({in, path}, appended);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(log), "log\n" + (packs ? SmallListing : Bytes("AAAAAB")));
    if (packs)
        EXPECT_EQ(r.out, ZorezReport(path, 6, "ASM  text", 52, 0, 6));
    else
        EXPECT_EQ(r.out.rfind("Unpacked " + in + " (ASM listing, 8 bytes) into " + path + " : 6 bytes\n", 0),
                  0u)
            << r.out;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "log"}));
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputOwnDescriptor,
                         testing::Combine(testing::ValuesIn(Writers), testing::ValuesIn(OwnDescriptors)),
                         [](const testing::TestParamInfo<std::tuple<Writer, OwnDescriptor>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

enum class Feed { Pipe, Fifo, File };

struct UnknownSize {
    const char* name;
    const char* path;  // empty: a FIFO in the test's folder
    Feed feed;
    bool packs;
};
void PrintTo(const UnknownSize& c, std::ostream* os)
{
    *os << c.name;
}

class InputOfUnknownSize : public testing::TestWithParam<UnknownSize> {};

TEST_P(InputOfUnknownSize, should_be_read_to_its_end)
{
    SKIP_ON_WINDOWS("the inputs are POSIX pipes and /proc files");
    const UnknownSize& c = GetParam();
    TempDir dir;
    const std::string fifo = dir / "fifo", out = dir / "out";
    const std::string path = *c.path ? c.path : fifo;
    // More than the first block: the block grows as the input comes.
    const Bytes bytes = c.feed == Feed::File ? ReadFile(path) : Letters(300000);
    ASSERT_EQ(bytes.find('\x80'), Bytes::npos);
    // zorez packs the bytes; zorez-unpack reads their stream of literals.
    const Bytes input = c.packs ? bytes : LiteralStream(bytes);
    const Bytes output = c.packs ? LiteralStream(bytes) : bytes;
    if (c.feed == Feed::Fifo) {
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    }
    RunOptions options;
    options.inputFromPipe = c.feed == Feed::Pipe;
    options.input = input;
    // A run that stops reading early shows as a failed write here, not as
    // a SIGPIPE that ends the tests.
    const auto pipeAction = signal(SIGPIPE, SIG_IGN);
    std::thread writer;
    if (c.feed == Feed::Fifo)
        writer = std::thread([&] { WriteFile(fifo, input); });
    const RunResult r = c.packs ? RunZorez({path, out, "0", "3"}, options) : RunUnpack({path, out}, options);
    if (writer.joinable()) {
        // A writer still waiting for a reader gets one.
        const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (unblock >= 0)
            close(unblock);
        writer.join();
    }
    signal(SIGPIPE, pipeAction);
    const long size = static_cast<long>(bytes.size()), inSize = static_cast<long>(input.size());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(ReadFile(out) == output) << "the output is not the whole input";
    if (c.packs)
        EXPECT_EQ(r.out, ZorezReport(out, size, "BIN ", size + 4, 0, static_cast<int>(size)));
    else
        EXPECT_EQ(r.out.rfind("Unpacked " + path + " (binary stream, " + std::to_string(inSize) +
                                  " bytes) into " + out + " : " + std::to_string(size) + " bytes\n",
                              0),
                  0u)
            << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputOfUnknownSize,
    testing::Values(UnknownSize{"zorez_dev_stdin_from_a_pipe", "/dev/stdin", Feed::Pipe, true},
                    UnknownSize{"zorez_proc_self_fd_0_from_a_pipe", "/proc/self/fd/0", Feed::Pipe, true},
                    UnknownSize{"zorez_a_fifo", "", Feed::Fifo, true},
                    UnknownSize{"zorez_a_proc_file", "/proc/sys/kernel/ostype", Feed::File, true},
                    UnknownSize{"zorez_unpack_dev_stdin_from_a_pipe", "/dev/stdin", Feed::Pipe, false},
                    UnknownSize{"zorez_unpack_proc_self_fd_0_from_a_pipe", "/proc/self/fd/0", Feed::Pipe,
                                false},
                    UnknownSize{"zorez_unpack_a_fifo", "", Feed::Fifo, false}),
    testing::PrintToStringParamName());

// zorez alone reads its whole input into memory; zorez-unpack reads in
// blocks of its own.
class PackerInput : public ZorezRuns {};

TEST_F(PackerInput, should_stop_reading_an_endless_input_when_its_block_cannot_grow)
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

TEST_P(Outputs, should_replace_a_regular_file_whatever_folder_it_is_in)
{
    SKIP_ON_WINDOWS("the folder is Linux's /dev/shm");
    if (access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm to write in";
    TempDir shm("/dev/shm");
    const std::string output = shm / "out.asm";
    UseInput(Packs() ? Spread(20000) : Letters(20000));
    mode = "1";
    WriteFile(output, Earlier);
    ASSERT_EQ(link(output.c_str(), (shm / "other").c_str()), 0);
    RunOptions limited;
    limited.fileSizeLimit = 4096;
    ExpectRefused(Run(output, limited), "ERROR! :: Cannot write file : " + output + " : File too large\n");
    EXPECT_EQ(ReadFile(output), Earlier);
    // A finished run puts a new file in place: the other link keeps the
    // earlier bytes.
    UseInput("AAAAAB", SmallListing);
    const RunResult done = Run(output);
    EXPECT_EQ(done.exitCode, 0);
    EXPECT_EQ(ReadFile(output), expected);
    EXPECT_EQ(ReadFile(shm / "other"), Earlier);
    EXPECT_EQ(shm.Entries(), (std::vector<std::string>{"other", "out.asm"}));
}

TEST_P(Outputs, should_leave_the_input_alone_when_it_is_moved_onto_the_output_during_the_run)
{
    SKIP_ON_WINDOWS("the test stops the run with a POSIX signal");
    UseLongInput();
    const Bytes input = ReadFile(Input());
    const std::string data = dir / "data", target = dir / "data/target";
    mkdir(data.c_str(), 0755);
    WriteFile(target, Earlier);
    ASSERT_EQ(symlink("data/target", out.c_str()), 0);
    StartedProgram run = Start(out);
    const bool caught = StopWhileWriting(run, data, Input());
    // The input takes the output's place while the run is held.
    rename(Input().c_str(), target.c_str());
    kill(run.pid, SIGCONT);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(caught) << "the run ended before it was seen writing";
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Before() + "ERROR! :: Output file is the input file : " + out + "\n");
    EXPECT_TRUE(ReadFile(target) == input) << "the input was replaced";
    std::vector<std::string> left = {"data", "in.bin", "in.zez", "out"};
    left.erase(std::find(left.begin(), left.end(), InputName()));
    EXPECT_EQ(dir.Entries(), left);
    EXPECT_EQ(TempDir::Entries(data), std::vector<std::string>{"target"});
}

TEST_P(Outputs, should_finish_in_the_folder_it_resolved_when_a_link_is_repointed_during_the_run)
{
    SKIP_ON_WINDOWS("the test stops the run with a POSIX signal");
    // out.asm lies in the folder behind the link "via"; the link is
    // repointed at the input's folder while the run is held.
    UseLongInput();
    mkdir((dir / "a").c_str(), 0755);
    mkdir((dir / "b").c_str(), 0755);
    const std::string victim = dir / "b/out.asm";
    const Bytes input = ReadFile(Input());
    WriteFile(victim, input);
    WriteFile(dir / "a/out.asm", Earlier);
    ASSERT_EQ(symlink("a", (dir / "via").c_str()), 0);
    const std::string output = dir / "via/out.asm";
    StartedProgram run = Packs() ? StartZorez(Args(output, victim)) : StartUnpack(Args(output, victim));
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

TEST_P(Outputs, should_refuse_a_link_that_symlink_protection_forbids_to_follow)
{
    SKIP_ON_WINDOWS("the protection is Linux's");
    SKIP_UNLESS_ROOT("to own the files the link leads to and to give a link away");
    HOLD_KERNEL_SETTING(protection, "protected_symlinks", "1");
    // A sticky, world-writable folder owned by root, and in it a link
    // owned by nobody that leads to a file of root's.
    const std::string sticky = dir / "sticky", victim = dir / "victim", evil = dir / "sticky/evil";
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    WriteFile(victim, Earlier);
    ASSERT_EQ(symlink(victim.c_str(), evil.c_str()), 0);
    ASSERT_EQ(lchown(evil.c_str(), Nobody, Nobody), 0);
    const int plain = open(evil.c_str(), O_WRONLY);
    ASSERT_LT(plain, 0) << "the kernel lets a plain open through the link";
    ExpectRefused(Run(evil), "ERROR! :: Cannot open file : " + evil + "\n");
    EXPECT_EQ(ReadFile(victim), Earlier);
    EXPECT_EQ(TempDir::Entries(sticky), std::vector<std::string>{"evil"});
}

TEST_P(Outputs, should_give_a_replaced_file_its_permission_bits_without_the_special_ones)
{
    SKIP_ON_WINDOWS("files have no POSIX modes");
    WriteFile(out, Earlier);
    ASSERT_EQ(chmod(out.c_str(), 07777), 0);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    if ((st.st_mode & 07000) == 0)
        GTEST_SKIP() << "the file system keeps no set-user-ID, set-group-ID or sticky bits";
    EXPECT_EQ(Run(out).exitCode, 0);
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(ReadFile(out), expected);
}

class NewOutputMode : public testing::TestWithParam<std::tuple<Writer, mode_t>> {};

TEST_P(NewOutputMode, should_be_what_a_plain_create_gives)
{
    SKIP_ON_WINDOWS("files have no POSIX modes");
    const bool packs = std::get<0>(GetParam()).packs;
    const mode_t mask = std::get<1>(GetParam());
    TempDir dir;
    const std::string in = dir / "in", out = dir / "out";
    WriteFile(in, packs ? Bytes("AB") : LiteralStream("AB"));
    RunOptions options;
    options.umask = mask;
    const RunResult r = packs ? RunZorez({in, out, "0", "3"}, options) : RunUnpack({in, out}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewOutputMode,
                         testing::Combine(testing::ValuesIn(Writers), testing::Values(022, 077, 002)),
                         [](const testing::TestParamInfo<std::tuple<Writer, mode_t>>& info) {
                             const mode_t mask = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_umask_0" +
                                    std::to_string(mask >> 3 & 7) + std::to_string(mask & 7);
                         });

TEST_P(Outputs, should_keep_the_mode_of_the_output_it_replaces)
{
    SKIP_ON_WINDOWS("files have no POSIX modes");
    WriteFile(out, Earlier);
    chmod(out.c_str(), 0640);
    EXPECT_EQ(Run(out).exitCode, 0);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(out), expected);
}

TEST_P(Outputs, should_write_through_a_symbolic_link_to_its_target)
{
    mkdir((dir / "data").c_str(), 0755);
    WriteFile(dir / "data/target", Earlier);
    ASSERT_EQ(symlink("data/target", out.c_str()), 0);
    EXPECT_EQ(Run(out).exitCode, 0);
    struct stat st;
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "data/target"), expected);
    // A link to a file yet to be made: Wine sees no target behind it.
    if (TestingWindowsBuild())
        return;
    ASSERT_EQ(symlink("data/new", (dir / "dangling").c_str()), 0);
    EXPECT_EQ(Run(dir / "dangling").exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "data/new"), expected);
    EXPECT_EQ(dir.Entries(), With({"dangling", "data", "out"}));
}

// A signal sent to a run while it writes, with its temporary file unnamed
// or, without /proc, hidden under a name.
struct Interrupt {
    int signum;
    bool withoutProc;
};

std::string SignalName(int signum)
{
    return signum == SIGTERM ? "SIGTERM" : signum == SIGINT ? "SIGINT" : "SIGHUP";
}

void PrintTo(const Interrupt& i, std::ostream* os)
{
    *os << SignalName(i.signum) << (i.withoutProc ? "_with_a_named_temporary_file_without_proc" : "");
}

class InterruptedOutput : public testing::TestWithParam<std::tuple<Writer, Interrupt>> {};

TEST_P(InterruptedOutput, should_leave_no_temporary_file)
{
    SKIP_ON_WINDOWS("the test sends a POSIX signal");
    const bool packs = std::get<0>(GetParam()).packs;
    const Interrupt& c = std::get<1>(GetParam());
    RunOptions options;
    if (c.withoutProc) {
#ifdef ZOREZ_SANITIZED
        GTEST_SKIP() << "the sanitizers need /proc to start";
#endif
        // Without /proc an unnamed file could not be linked into place: the
        // run falls back to a hidden name, which an interrupt removes.
        options.withoutProc = true;
        if (geteuid() != 0 || RunZorez({}, options).exitCode == 124)
            GTEST_SKIP() << "needs root and a mount namespace, to hide /proc from the run";
    }
    TempDir dir;
    const std::string in = dir / "in", out = dir / "out";
    // A listing of some 100 MiB from zorez, 100 MiB of runs from
    // zorez-unpack: long enough to catch the run while it writes.
    WriteFile(in, packs ? RandomBytes(16 << 20) : StreamOfRunsOf251(400000));
    WriteFile(out, Earlier);
    StartedProgram run = packs ? StartZorez({in, out, "0", "1"}, options) : StartUnpack({in, out}, options);
    const bool caught = StopWhileWriting(run, dir.path, in);
    const std::vector<std::string> meanwhile = dir.Entries();
    kill(run.pid, c.signum);
    kill(run.pid, SIGCONT);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(caught) << "the run ended before it was seen writing";
    if (c.withoutProc) {
        ASSERT_EQ(meanwhile.size(), 3u);
        EXPECT_EQ(meanwhile[0].rfind(".zorez-", 0), 0u) << meanwhile[0];
    }
    EXPECT_EQ(r.exitCode, 128 + c.signum);
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "out"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedOutput,
                         testing::Combine(testing::ValuesIn(Writers),
                                          testing::Values(Interrupt{SIGTERM, false}, Interrupt{SIGINT, false},
                                                          Interrupt{SIGHUP, false}, Interrupt{SIGTERM, true},
                                                          Interrupt{SIGINT, true}, Interrupt{SIGHUP, true})),
                         [](const testing::TestParamInfo<std::tuple<Writer, Interrupt>>& info) {
                             const Interrupt& c = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" + SignalName(c.signum) +
                                    (c.withoutProc ? "_with_a_named_temporary_file_without_proc" : "");
                         });

TEST_P(Outputs, should_leave_nothing_behind_when_killed)
{
    SKIP_ON_WINDOWS("the test sends a POSIX signal");
    const int probe = open(dir.path.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the test folder's file system has no unnamed files: " << strerror(errno);
    close(probe);
    UseLongInput();
    WriteFile(out, Earlier);
    StartedProgram run = Start(out);
    const bool caught = StopWhileWriting(run, dir.path, Input());
    kill(run.pid, SIGKILL);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(caught) << "the run ended before it was seen writing";
    EXPECT_EQ(r.exitCode, 128 + SIGKILL);
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), With({"out"}));
}

TEST_P(Outputs, should_go_on_through_the_signals_ignored_at_start)
{
    SKIP_ON_WINDOWS("the test sends POSIX signals");
    UseLongInput();
    // The same run undisturbed gives what the disturbed one must give.
    const RunResult undisturbed = Run(out);
    ASSERT_EQ(undisturbed.exitCode, 0);
    const Bytes written = ReadFile(out);
    WriteFile(out, Earlier);

    RunOptions nohup;  // as nohup and trap '' INT leave them
    nohup.ignoredSignals = {SIGHUP, SIGINT};
    StartedProgram run = Start(out, nohup);
    const bool caught = StopWhileWriting(run, dir.path, Input());
    kill(run.pid, SIGHUP);
    kill(run.pid, SIGINT);
    kill(run.pid, SIGCONT);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(caught) << "the run ended before it was seen writing";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, undisturbed.out);
    EXPECT_TRUE(ReadFile(out) == written) << "the output differs from the undisturbed run's";
    EXPECT_EQ(dir.Entries(), With({"out"}));
}

TEST_P(Outputs, should_let_runs_that_write_the_same_output_at_once_all_succeed)
{
    SKIP_ON_WINDOWS("the runs race through POSIX calls");
    // As a parallel make does where two rules name the same output: each
    // run finds the output missing or replaced by another as it opens
    // it, as a plain open would not mind.
    UseInput(Letters(3000));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        unlink(out.c_str());
        std::vector<StartedProgram> runs;
        for (int i = 0; i < 6; ++i)
            runs.push_back(Start(out));
        for (StartedProgram& run : runs) {
            const RunResult r = FinishProgram(run);
            EXPECT_EQ(r.exitCode, 0) << r.out;
        }
        EXPECT_TRUE(ReadFile(out) == expected) << "the output is not the right one";
        EXPECT_EQ(dir.Entries(), With({"out"}));
    }
}

TEST_P(Outputs, should_refuse_a_dangling_link_that_symlink_protection_forbids_to_follow)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    SKIP_UNLESS_ROOT("to give a link away");
    HOLD_KERNEL_SETTING(protection, "protected_symlinks", "1");
    // In a sticky, world-writable folder of root's, another user's link
    // to a file that does not exist yet.
    const std::string sticky = dir / "sticky", evil = dir / "sticky/evil", victim = dir / "victim";
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(symlink(victim.c_str(), evil.c_str()), 0);
    ASSERT_EQ(lchown(evil.c_str(), Nobody, Nobody), 0);
    const int plain = open(evil.c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_LT(plain, 0) << "the kernel lets a plain create through the link";
    ExpectRefused(Run(evil), "ERROR! :: Cannot open file : " + evil + "\n");
    EXPECT_FALSE(FileExists(victim));
    EXPECT_EQ(TempDir::Entries(sticky), std::vector<std::string>{"evil"});
}

TEST_P(Outputs, should_refuse_another_users_file_in_a_sticky_folder_as_protected_regular_does)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    SKIP_UNLESS_ROOT("to plant a file of another user's");
    HOLD_KERNEL_SETTING(protection, "protected_regular", "1");
    const std::string sticky = dir / "sticky", out = dir / "sticky/out";
    ASSERT_EQ(mkdir(sticky.c_str(), 0777), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    WriteFile(out, Earlier);
    ASSERT_EQ(chown(out.c_str(), Nobody, Nobody), 0);
    ASSERT_EQ(chmod(out.c_str(), 0666), 0);
    const int plain = open(out.c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_LT(plain, 0) << "the kernel lets a plain create of the file through";
    ExpectRefused(Run(out), "ERROR! :: Cannot open file : " + out + "\n");
    EXPECT_EQ(ReadFile(out), Earlier);
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, Nobody);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(TempDir::Entries(sticky), std::vector<std::string>{"out"});
}

// A sticky, world-writable folder of root's, where another user may plant
// links, and beside it a folder of root's that no one else may write,
// where that user would like a run as root to write.
class StickyRace : public Outputs {
protected:
    std::string sticky = dir / "sticky", output = dir / "sticky/out", chosen = dir / "root/chosen";

    // Makes the folders; false when user nobody cannot reach them.
    bool MakeFolders()
    {
        EXPECT_EQ(chmod(dir.path.c_str(), 0755), 0);
        EXPECT_EQ(mkdir(sticky.c_str(), 0777), 0);
        EXPECT_EQ(chmod(sticky.c_str(), 01777), 0);
        EXPECT_EQ(mkdir((dir / "root").c_str(), 0755), 0);
        return ReachableByEveryone(sticky);
    }
};

INSTANTIATE_TEST_SUITE_P(Both, StickyRace, testing::ValuesIn(Writers), WriterName);

TEST_P(StickyRace, should_follow_another_users_link_to_a_folder_on_the_way_as_a_plain_open_does)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    SKIP_UNLESS_ROOT("to give a link away");
    HOLD_KERNEL_SETTING(protection, "protected_symlinks", "1");
    if (!MakeFolders())
        GTEST_SKIP() << "user nobody cannot reach the test folder " << dir.path;
    // The protection judges a link that ends a path, not one that leads
    // to a folder on the way: the kernel lets a plain create through.
    const std::string via = sticky + "/via", through = via + "/chosen";
    ASSERT_EQ(symlink((dir / "root").c_str(), via.c_str()), 0);
    ASSERT_EQ(lchown(via.c_str(), Nobody, Nobody), 0);
    const int plain = open(through.c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(plain, 0) << "the kernel refuses a plain create through the link: " << strerror(errno);
    close(plain);
    ASSERT_EQ(unlink(chosen.c_str()), 0);
    const RunResult r = Run(through);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(chosen), expected);
    EXPECT_EQ(TempDir::Entries(sticky), std::vector<std::string>{"via"});
}

TEST_P(StickyRace, should_never_write_where_a_link_another_user_plants_during_its_look_up_leads)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    SKIP_UNLESS_ROOT("to race a run as root from another user");
    HOLD_KERNEL_SETTING(protection, "protected_symlinks", "1");
    if (!MakeFolders())
        GTEST_SKIP() << "user nobody cannot reach the test folder " << dir.path;
    // The other user plants a link at the output's path and takes it
    // away again, over and over, as fast as the system lets them.
    const char* const from = output.c_str();
    const char* const to = chosen.c_str();
    const pid_t racer = AsNobody([from, to] {
        for (;;) {
            symlink(to, from);
            unlink(from);
        }
    });
    int refused = 0;
    for (int round = 0; round < 400 && !FileExists(chosen); ++round) {
        const RunResult r = Run(output);
        EXPECT_EQ(r.err, "");
        if (r.exitCode == 0) {
            EXPECT_EQ(ReadFile(output), expected);
            unlink(output.c_str());
        } else {
            // The link was there when the kernel was asked.
            ++refused;
            EXPECT_EQ(r.exitCode, Failed);
            EXPECT_EQ(r.out, Before() + "ERROR! :: Cannot open file : " + output + "\n");
        }
    }
    kill(racer, SIGKILL);
    waitpid(racer, nullptr, 0);
    EXPECT_FALSE(FileExists(chosen)) << "a run wrote where the other user's link led";
    EXPECT_GT(refused, 0) << "the other user's link never met a run";
}

TEST_P(StickyRace, should_refuse_a_link_another_user_plants_while_its_look_up_is_held)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    SKIP_UNLESS_ROOT("to race a run as root from another user");
    HOLD_KERNEL_SETTING(protection, "protected_symlinks", "1");
    if (!MakeFolders())
        GTEST_SKIP() << "user nobody cannot reach the test folder " << dir.path;
    // The run is held just after the kernel was asked about the output,
    // which did not exist then; the other user plants the link meanwhile.
    const std::string held = scratch / "held", go = scratch / "go", console = scratch / "console";
    const int screen = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Spawned run = Spawn(Argv(output), none, screen, scratch, [&] {
        setenv("LD_PRELOAD", ZOREZ_HOLD_OPEN, 1);
        setenv("ZOREZ_HOLD_PATH", output.c_str(), 1);
        setenv("ZOREZ_HOLD_HELD", held.c_str(), 1);
        setenv("ZOREZ_HOLD_GO", go.c_str(), 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);  // the hold comes before the sanitizers
    });
    close(screen);
    close(none);
    bool caught = false;
    for (int tries = 0; tries < 1000 && !caught; ++tries) {
        caught = FileExists(held);
        if (!caught)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (caught) {
        const char* const from = output.c_str();
        const char* const to = chosen.c_str();
        const pid_t planter = AsNobody([from, to] { symlink(to, from); });
        int status = 0;
        waitpid(planter, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody could not plant the link";
    }
    WriteFile(go, "");
    const int status = Wait(run);
    ASSERT_TRUE(caught) << "the run was never held at its look-up";
    EXPECT_FALSE(FileExists(chosen)) << "the run wrote where the other user's link led";
    EXPECT_EQ(status, Failed);
    EXPECT_EQ(ReadFile(console), Before() + "ERROR! :: Cannot open file : " + output + "\n");
    EXPECT_EQ(ReadFile(run.errors), "");
    EXPECT_EQ(TempDir::Entries(sticky), std::vector<std::string>{"out"});
}

TEST_P(Outputs, should_keep_the_access_acl_and_attributes_of_a_file_it_replaces)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    if (FindTool("setfacl").empty() || FindTool("getfacl").empty())
        GTEST_SKIP() << "setfacl and getfacl are missing (apt-get install -y acl)";
    const std::string out = dir / "out";
    WriteFile(out, Earlier);
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    // The group may read, one other user may also write: the mode shows
    // the mask, rw, in the group's place.
    if (!RunAclTool("setfacl", {"-m", "u::rw-,g::r--,u:nobody:rw-,m::rw-,o::---", out}))
        GTEST_SKIP() << "the test folder's file system takes no ACLs";
    const bool tagged = setxattr(out.c_str(), "user.origin", "kept", 4, 0) == 0;
    const std::string acl = AclOf(out);
    ASSERT_NE(acl.find("group::r--"), std::string::npos) << acl;
    ASSERT_EQ(ModeOf(out), 0660u);
    const RunResult r = Run(out);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_EQ(AclOf(out), acl);
    EXPECT_EQ(ModeOf(out), 0660u);
    if (tagged) {
        char value[16] = {};
        EXPECT_EQ(getxattr(out.c_str(), "user.origin", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "in.zez", "out"}));
}

TEST_P(Outputs, should_give_a_new_file_what_a_plain_create_gives_under_a_default_acl)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    if (FindTool("setfacl").empty() || FindTool("getfacl").empty())
        GTEST_SKIP() << "setfacl and getfacl are missing (apt-get install -y acl)";
    const std::string folder = dir / "shared", plain = dir / "shared/plain", out = dir / "shared/out";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (!RunAclTool("setfacl", {"-d", "-m", "u::rwx,g::rwx,o::rwx", folder}))
        GTEST_SKIP() << "the test folder's file system takes no ACLs";
    // The plain create, under the umask the program gets.
    const mode_t mask = umask(022);
    const int fd = open(plain.c_str(), O_WRONLY | O_CREAT, 0666);
    umask(mask);
    ASSERT_GE(fd, 0);
    close(fd);
    RunOptions options;
    options.umask = 022;
    const RunResult r = Run(out, options);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_EQ(ModeOf(out), ModeOf(plain));
    EXPECT_EQ(AclOf(out), AclOf(plain));
}

// A reader that takes 10 bytes from the FIFO `fifo` and quits.
pid_t QuitAfterTenBytes(const std::string& fifo)
{
    const pid_t reader = fork();
    if (reader == 0) {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char ten[10];
        size_t got = 0;
        while (fd >= 0 && got < sizeof ten) {
            const ssize_t n = read(fd, ten + got, sizeof ten - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        _exit(got == sizeof ten ? 0 : 1);
    }
    return reader;
}

TEST_P(Outputs, should_report_a_fifo_reader_that_quits_as_a_write_error)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    UseInput(Letters(4 << 20));
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t reader = QuitAfterTenBytes(fifo);
    const std::string console = scratch / "console";
    const int out = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Spawned run = Spawn(Argv(fifo), none, out, scratch);
    close(out);
    close(none);
    const int status = Wait(run);
    int readerStatus = 0;
    waitpid(reader, &readerStatus, 0);
    EXPECT_EQ(status, Failed);
    EXPECT_EQ(ReadFile(console),
              Before() + "ERROR! :: Cannot write file : " + fifo + " : " + strerror(EPIPE) + "\n");
    EXPECT_EQ(ReadFile(run.errors), "");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"fifo", "in.bin", "in.zez"}));
}

TEST_P(Outputs, should_fail_with_its_status_when_the_reader_of_its_standard_output_quits)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    // zorez big /dev/stdout 0 1 | head -c 10: the message has nowhere to
    // go, the status says it all.
    UseInput(Letters(4 << 20));
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Spawned run = Spawn(Argv("/dev/stdout"), none, ends[1], scratch);
    close(ends[1]);
    close(none);
    char ten[10];
    size_t got = 0;
    while (got < sizeof ten) {
        const ssize_t n = read(ends[0], ten + got, sizeof ten - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(ends[0]);
    EXPECT_EQ(got, sizeof ten);
    EXPECT_EQ(Wait(run), Failed);
    EXPECT_EQ(ReadFile(run.errors), "");
}

TEST_P(Outputs, should_leave_a_signal_the_caller_blocked_blocked)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    // The caller blocks SIGTERM, and one is already waiting: the run must
    // finish as if it had not come, and leave it waiting.
    const std::string out = dir / "out", console = scratch / "console";
    WriteFile(out, Earlier);
    const int screen = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    Spawned run = Spawn(Argv(out), none, screen, scratch, [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        raise(SIGTERM);
    });
    close(screen);
    close(none);
    EXPECT_EQ(Wait(run), 0) << ReadFile(console);
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_EQ(ReadFile(run.errors), "");
}

TEST_P(Outputs, should_read_a_socket_on_standard_input_to_its_end)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    // The same run on a regular file gives what the socket must give.
    const std::string reference = dir / "reference", out = dir / "out";
    const RunResult plain = Run(reference);
    ASSERT_EQ(plain.exitCode, 0) << plain.out;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const Bytes input = ReadFile(GetParam().packs ? in : packed);
    ASSERT_EQ(write(pair[0], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    shutdown(pair[0], SHUT_WR);
    const std::string console = scratch / "console";
    const int screen = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Spawned run = Spawn(Argv(out, "/dev/stdin"), pair[1], screen, scratch);
    close(screen);
    close(pair[1]);
    EXPECT_EQ(Wait(run), 0) << ReadFile(console);
    close(pair[0]);
    EXPECT_EQ(ReadFile(out), ReadFile(reference));
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_EQ(ReadFile(run.errors), "");
}

TEST_P(Outputs, should_refuse_an_empty_output_path_before_writing)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    UseInput(Letters(1 << 20));
    RunOptions here;
    here.workingDirectory = dir.path;
    const std::vector<std::string> before = dir.Entries();
    ExpectRefused(Run("", here), "ERROR! :: Cannot open file : \n");
    EXPECT_EQ(dir.Entries(), before);
}

// Paths with control characters in them, and the message each must give
// on one line.
struct OddName {
    const char* name;
    const char* path;   // relative to the test folder
    const char* shown;  // as the message gives it
    bool input;         // the input's path; else the output's
};

void PrintTo(const OddName& n, std::ostream* os)
{
    *os << n.name;
}

class OneLineMessages : public testing::TestWithParam<std::tuple<Writer, OddName>> {};

const OddName OddNames[] = {
    {"newline_in_a_missing_input", "no\nsuch.bin", "no\\nsuch.bin", true},
    {"newline_in_an_output_folder_that_does_not_exist", "no\nsuch/out", "no\\nsuch/out", false},
    {"tab_and_escape_in_an_output_folder_that_does_not_exist", "a\tb\x1b[2J/out", "a\\tb\\x1b[2J/out", false},
};

TEST_P(OneLineMessages, should_escape_control_characters_in_a_path_it_names)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    const Writer& writer = std::get<0>(GetParam());
    const OddName& odd = std::get<1>(GetParam());
    TempDir dir;
    const std::string in = dir / "in.bin", out = dir / "out";
    WriteFile(in, "AB" + EndMarker);
    const std::string path = dir / odd.path, shown = dir / odd.shown;
    const std::string input = odd.input ? path : in, output = odd.input ? out : path;
    const RunResult r = writer.packs ? RunZorez({input, output, "0", "3"}) : RunUnpack({input, output});
    const std::string message = odd.input ? "ERROR! :: Cannot open File : " + shown + "\n"
                                          : "ERROR! :: Cannot open file : " + shown + "\n";
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, (writer.packs ? Banner() : "") + message);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bin"});
}

TEST_P(Outputs, should_write_through_a_link_whose_path_and_target_together_pass_4096_bytes)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    // A link deep in the tree, whose relative target is long too: the
    // kernel follows it, and so must the program.
    std::string folder = dir.path;
    while (folder.size() < 3000) {
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    std::string target;
    for (int k = 0; k < 600; ++k)
        target += "./";
    target += "target";
    const std::string link = folder + "/link";
    ASSERT_GT(link.size() + target.size(), 4096u);
    WriteFile(folder + "/target", Earlier);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const int plain = open(link.c_str(), O_WRONLY);
    ASSERT_GE(plain, 0) << "the kernel does not follow the link: " << strerror(errno);
    close(plain);
    const RunResult r = Run(link);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(folder + "/target"), expected);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(TempDir::Entries(folder), (std::vector<std::string>{"link", "target"}));
}

INSTANTIATE_TEST_SUITE_P(Both, OneLineMessages,
                         testing::Combine(testing::ValuesIn(Writers), testing::ValuesIn(OddNames)),
                         [](const testing::TestParamInfo<std::tuple<Writer, OddName>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A kill in the instant after one step of the commit, held there by
// strace's fault injection, and what the folder then holds.
struct KillPoint {
    const char* name;
    const char* calls;  // the system calls whose return is delayed
    bool replacing;     // an earlier output is there
    bool byTarget;      // the step shows as a new file at the output's path;
                        // else as any change of the folder's names
    bool leftover;      // the finished output stays under a hidden name
};

void PrintTo(const KillPoint& k, std::ostream* os)
{
    *os << k.name;
}

class KilledCommits : public testing::TestWithParam<std::tuple<Writer, KillPoint>> {};

const KillPoint KillPoints[] = {
    {"new_output_after_its_link", "linkat", false, false, false},
    {"replaced_output_after_its_rename", "rename,renameat,renameat2", true, true, false},
    // The one instant that stays open: between naming the finished file
    // and renaming it over the old one.
    {"replaced_output_between_link_and_rename", "linkat", true, false, true},
};

// The process whose parent is `parent`, or -1.
pid_t ChildOf(pid_t parent)
{
    DIR* procs = opendir("/proc");
    pid_t found = -1;
    while (procs && found < 0) {
        const dirent* entry = readdir(procs);
        if (!entry)
            break;
        const pid_t pid = atoi(entry->d_name);
        if (pid <= 0)
            continue;
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && atoi(stat.c_str() + close + 4) == parent)
            found = pid;
    }
    if (procs)
        closedir(procs);
    return found;
}

TEST_P(KilledCommits, should_leave_only_what_is_promised)
{
    SKIP_ON_WINDOWS("the test needs POSIX means");
    const bool packs = std::get<0>(GetParam()).packs;
    const KillPoint& point = std::get<1>(GetParam());
    const std::string strace = FindTool("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is missing (apt-get install -y strace)";
    TempDir dir;
    const int probe = open(dir.path.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the test folder's file system has no unnamed files: " << strerror(errno);
    close(probe);
    // zorez packs the letters, zorez-unpack gives them back.
    const std::string in = dir / "in.bin", out = dir / "out";
    const Bytes stream = LiteralStream(Letters(1000));
    const Bytes output = packs ? stream : Letters(1000);
    WriteFile(in, packs ? Letters(1000) : stream);
    if (point.replacing)
        WriteFile(out, Earlier);
    struct stat before = {};
    stat(out.c_str(), &before);
    const std::vector<std::string> entries = dir.Entries();
    const std::string inject = std::string("inject=") + point.calls + ":delay_exit=2000000";
    TempDir scratch;
    const int none = open("/dev/null", O_RDWR | O_CLOEXEC);
    std::vector<std::string> argv = {
        strace, "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + point.calls, "-e", inject};
    if (packs)
        argv.insert(argv.end(), {ZorezProgram(), in, out, "0", "3"});
    else
        argv.insert(argv.end(), {UnpackProgram(), in, out});
    Spawned tracer = Spawn(argv, none, none, scratch);
    close(none);
    // Waits for the step to show in the folder, then kills the run there.
    bool seen = false;
    for (int tries = 0; tries < 20000 && !seen; ++tries) {
        struct stat now = {};
        const bool there = stat(out.c_str(), &now) == 0;
        seen = point.byTarget ? there && now.st_ino != before.st_ino : dir.Entries() != entries;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const pid_t run = ChildOf(tracer.pid);
    ASSERT_TRUE(seen) << "the run was not seen committing";
    ASSERT_GT(run, 0);
    kill(run, SIGKILL);
    EXPECT_EQ(Wait(tracer), 128 + SIGKILL) << "the run was not killed in the instant it was held";
    std::vector<std::string> now = dir.Entries();
    if (point.leftover) {
        ASSERT_EQ(now.size(), 3u);
        EXPECT_EQ(now[0].rfind(".zorez-", 0), 0u) << now[0];
        EXPECT_EQ(now[0].size(), 13u);
        EXPECT_EQ(ReadFile(dir / now[0]), output);
        EXPECT_EQ(ReadFile(out), Earlier);
    } else {
        EXPECT_EQ(now, (std::vector<std::string>{"in.bin", "out"}));
        EXPECT_EQ(ReadFile(out), output);
    }
}

INSTANTIATE_TEST_SUITE_P(Commit, KilledCommits,
                         testing::Combine(testing::ValuesIn(Writers), testing::ValuesIn(KillPoints)),
                         [](const testing::TestParamInfo<std::tuple<Writer, KillPoint>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The report of zorez gives what the run read and wrote.
class Reports : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_ON_WINDOWS("the test needs POSIX means");
    }
    TempDir dir;
};

TEST_F(Reports, should_give_the_bytes_written_to_an_output_it_may_not_read)
{
    const std::string in = dir / "in.bin", out = dir / "out";
    WriteFile(in, "AAAAA");
    WriteFile(out, Earlier);
    RunOptions options;
    if (geteuid() == 0) {
        // Root reads whatever the mode says: the run goes as nobody.
        ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
        if (!ReachableByEveryone(dir.path))
            GTEST_SKIP() << "user nobody cannot reach the test folder " << dir.path;
        ASSERT_EQ(chown(out.c_str(), Nobody, Nobody), 0);
        options.asNobody = true;
    }
    ASSERT_EQ(chmod(out.c_str(), 0200), 0);
    const RunResult r = RunZorez({in, out, "0", "3"}, options);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(chmod(out.c_str(), 0600), 0);
    const Bytes written = ReadFile(out);
    EXPECT_EQ(written, Bytes("\x80\x05\x41", 3) + EndMarker);
    EXPECT_EQ(r.out, ZorezReport(out, 5, "BIN ", static_cast<long>(written.size()), 0, 5));
}

TEST_F(Reports, should_give_the_bytes_read_from_a_file_whose_size_says_otherwise)
{
    // A sysfs file says 4096 bytes and holds a few.
    const std::string in = "/sys/devices/system/cpu/online", out = dir / "out";
    struct stat st;
    if (stat(in.c_str(), &st) != 0 || st.st_size <= 0)
        GTEST_SKIP() << "no " << in << " with a size to mislead";
    const Bytes bytes = ReadFile(in);
    ASSERT_FALSE(bytes.empty());
    ASSERT_NE(static_cast<long long>(bytes.size()), static_cast<long long>(st.st_size));
    const RunResult r = RunZorez({in, out, "0", "3"});
    EXPECT_EQ(r.exitCode, 0);
    const Bytes written = ReadFile(out);
    EXPECT_EQ(written.substr(written.size() - 4), EndMarker);
    const long size = static_cast<long>(bytes.size());
    EXPECT_EQ(r.out,
              ZorezReport(out, size, "BIN ", static_cast<long>(written.size()), 0, static_cast<int>(size)));
}

// zorez's report of a listing past 2 GiB, where a 32-bit size would wrap.
class LargeOutputReport : public ZorezRuns {};

TEST_F(LargeOutputReport, should_give_the_size_of_a_listing_past_2_gib)
{
    // Letters are literals, a value each: with the end marker's four
    // values, 22,500,001 lines of an ASM listing, the last of eight
    // letters and the marker, after the empty line the listing opens with.
    const size_t count = 16 * 22500000 + 8;
    WriteFile(in, Letters(count));
    const std::string null = TestingWindowsBuild() ? "NUL" : "/dev/null";
    const long long lines = static_cast<long long>(count / 16 + 1);
    const long long values = static_cast<long long>(count) + 4;
    // Each line: its line end before it, ".db ", the values as "#0xHH"
    // with commas between them.
    const long long size = lines * (1 + 4) + values * 5 + (values - lines);
    ASSERT_GT(size, 1LL << 31);
    const RunResult r = Run({in, null, "0", "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, ZorezReport(null, static_cast<long>(count), "ASM  text", static_cast<long>(size), 0,
                                 static_cast<int>(count)));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bin"});
}

}  // namespace

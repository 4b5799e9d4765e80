// SPDX-License-Identifier: Zlib
// zorez and zorez-unpack on POSIX systems, as a hostile and a careless user
// would try them: what the kernel refuses a plain open stays refused,
// rights are kept and never widened, no signal or kill loses a run or
// leaves a file behind, the report gives what went through, and every
// refusal stays one line.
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
    if (geteuid() != 0)       \
    GTEST_SKIP() << "needs root, " << why

std::string Program(const char* variable, const char* built)
{
    const char* named = getenv(variable);
    return named && *named ? named : built;
}

// A program started by the tests here, with its standard input and
// output given as descriptors and `prepare` run in the child just before
// the program starts; standard error goes to a file of its own.
struct Spawned {
    pid_t pid = -1;
    std::string errors;  // the file that receives standard error
};

Spawned Spawn(const std::vector<std::string>& argv, int in, int out, const TempDir& scratch,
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

// Holds the kernel setting /proc/sys/fs/<name> at `value` for the test's
// length, and puts back what was there. The tests that change one take
// turns through a lock beside the test folders.
class KernelSetting {
public:
    KernelSetting(const std::string& name, const std::string& value)
        : path_("/proc/sys/fs/" + name)
    {
        const std::string lock =
            (std::filesystem::temp_directory_path() / "zorez-test-kernel-settings.lock").string();
        lock_ = open(lock.c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    bool held() const { return held_; }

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

// The two programs that write an output, each with the input it reads
// and the output it must give.
struct Writer {
    const char* name;
    bool packs;  // zorez; else zorez-unpack
};

class OutputRights : public testing::TestWithParam<Writer> {
protected:
    TempDir dir, scratch;  // scratch: the console text, out of the way
    std::string in = dir / "in.bin", packed = dir / "in.zez";

    void SetUp() override
    {
        SKIP_ON_WINDOWS("the test needs POSIX means");
        UseInput(Letters(2));
    }

    // Makes the input `bytes`: as it is for zorez, as a stream for
    // zorez-unpack.
    void UseInput(const Bytes& bytes)
    {
        WriteFile(in, bytes);
        WriteFile(packed, bytes + EndMarker);
        expected = GetParam().packs ? bytes + EndMarker : bytes;
    }

    std::vector<std::string> Argv(const std::string& out, const std::string& input = "") const
    {
        if (GetParam().packs)
            return {Program("ZOREZ_TEST_ZOREZ", ZOREZ_BINARY), input.empty() ? in : input, out,
                    "0", "3"};
        return {Program("ZOREZ_TEST_UNPACK", ZOREZ_UNPACK_BINARY), input.empty() ? packed : input,
                out};
    }

    RunResult Run(const std::string& out, const RunOptions& options = RunOptions())
    {
        std::vector<std::string> args = Argv(out);
        args.erase(args.begin());
        return GetParam().packs ? RunZorez(args, options) : RunUnpack(args, options);
    }

    // What the program prints before a refusal.
    std::string Before() const { return GetParam().packs ? Banner() : ""; }

    void ExpectRefused(const RunResult& r, const std::string& message)
    {
        EXPECT_EQ(r.exitCode, Failed);
        EXPECT_EQ(r.out, Before() + message);
        EXPECT_EQ(r.err, "");
    }

    Bytes expected;
};

TEST_P(OutputRights, should_refuse_a_dangling_link_that_symlink_protection_forbids_to_follow)
{
    SKIP_UNLESS_ROOT("to give a link away");
    KernelSetting protection("protected_symlinks", "1");
    if (!protection.held())
        GTEST_SKIP() << "fs.protected_symlinks cannot be set to 1";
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

TEST_P(OutputRights, should_refuse_another_users_file_in_a_sticky_folder_as_protected_regular_does)
{
    SKIP_UNLESS_ROOT("to plant a file of another user's");
    KernelSetting protection("protected_regular", "1");
    if (!protection.held())
        GTEST_SKIP() << "fs.protected_regular cannot be set to 1";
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

TEST_P(OutputRights, should_keep_the_access_acl_and_attributes_of_a_file_it_replaces)
{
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

TEST_P(OutputRights, should_give_a_new_file_what_a_plain_create_gives_under_a_default_acl)
{
    if (FindTool("setfacl").empty() || FindTool("getfacl").empty())
        GTEST_SKIP() << "setfacl and getfacl are missing (apt-get install -y acl)";
    const std::string folder = dir / "shared", plain = dir / "shared/plain",
                      out = dir / "shared/out";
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

TEST_P(OutputRights, should_report_a_fifo_reader_that_quits_as_a_write_error)
{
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

TEST_P(OutputRights, should_fail_with_its_status_when_the_reader_of_its_standard_output_quits)
{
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

TEST_P(OutputRights, should_leave_a_signal_the_caller_blocked_blocked)
{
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

TEST_P(OutputRights, should_read_a_socket_on_standard_input_to_its_end)
{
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

TEST_P(OutputRights, should_refuse_an_empty_output_path_before_writing)
{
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
    const char* path;    // relative to the test folder
    const char* shown;   // as the message gives it
    bool input;          // the input's path; else the output's
};

class OneLineMessages : public testing::TestWithParam<std::tuple<Writer, OddName>> {};

const OddName OddNames[] = {
    {"newline_in_a_missing_input", "no\nsuch.bin", "no\\nsuch.bin", true},
    {"newline_in_an_output_folder_that_does_not_exist", "no\nsuch/out", "no\\nsuch/out", false},
    {"tab_and_escape_in_an_output_folder_that_does_not_exist", "a\tb\x1b[2J/out",
     "a\\tb\\x1b[2J/out", false},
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

TEST_P(OutputRights, should_write_through_a_link_whose_path_and_target_together_pass_4096_bytes)
{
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

const Writer Writers[] = {{"zorez", true}, {"zorez_unpack", false}};

INSTANTIATE_TEST_SUITE_P(Both, OutputRights, testing::ValuesIn(Writers),
                         [](const testing::TestParamInfo<Writer>& info) {
                             return std::string(info.param.name);
                         });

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

class KilledCommits : public testing::TestWithParam<KillPoint> {};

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
    const KillPoint& point = GetParam();
    const std::string strace = FindTool("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is missing (apt-get install -y strace)";
    TempDir dir;
    const int probe = open(dir.path.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the test folder's file system has no unnamed files: " << strerror(errno);
    close(probe);
    const std::string in = dir / "in.bin", out = dir / "out";
    WriteFile(in, Letters(1000));
    if (point.replacing)
        WriteFile(out, Earlier);
    struct stat before = {};
    stat(out.c_str(), &before);
    const std::vector<std::string> entries = dir.Entries();
    const std::string inject = std::string("inject=") + point.calls + ":delay_exit=2000000";
    TempDir scratch;
    const int none = open("/dev/null", O_RDWR | O_CLOEXEC);
    Spawned tracer = Spawn({strace, "-f", "-qq", "-o", "/dev/null", "-e",
                            std::string("trace=") + point.calls, "-e", inject,
                            Program("ZOREZ_TEST_ZOREZ", ZOREZ_BINARY), in, out, "0", "3"},
                           none, none, scratch);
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
    Bytes stream = Letters(1000) + EndMarker;
    std::vector<std::string> now = dir.Entries();
    if (point.leftover) {
        ASSERT_EQ(now.size(), 3u);
        EXPECT_EQ(now[0].rfind(".zorez-", 0), 0u) << now[0];
        EXPECT_EQ(now[0].size(), 13u);
        EXPECT_EQ(ReadFile(dir / now[0]), stream);
        EXPECT_EQ(ReadFile(out), Earlier);
    } else {
        EXPECT_EQ(now, (std::vector<std::string>{"in.bin", "out"}));
        EXPECT_EQ(ReadFile(out), stream);
    }
}

INSTANTIATE_TEST_SUITE_P(Commit, KilledCommits, testing::ValuesIn(KillPoints),
                         [](const testing::TestParamInfo<KillPoint>& info) {
                             return std::string(info.param.name);
                         });

// The report of zorez gives what the run read and wrote.
class Reports : public testing::Test {
protected:
    void SetUp() override { SKIP_ON_WINDOWS("the test needs POSIX means"); }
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
    EXPECT_EQ(r.out, ZorezReport(out, size, "BIN ", static_cast<long>(written.size()), 0,
                            static_cast<int>(size)));
}

}  // namespace

// SPDX-License-Identifier: Zlib
#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "intel_hex.h"

namespace fs = std::filesystem;

// Runs child programs for tests, captures their console text, and supplies the sample data and
// expected texts that results are compared with. StartProgram forks and hands back a pid and a
// capture folder; FinishProgram then reaps the child, reads that folder and deletes it. EndsWithin
// and StopWhileWriting belong between the two and leave the exit status uncollected for
// FinishProgram. The helpers for particular programs choose a path from the environment or the
// build and put an optional runner in front. Setup that fails in the child shows up as exit status
// 124 to 127, while the parent records test failures itself.
TempDir::TempDir() : TempDir(fs::temp_directory_path().string())
{
}

TempDir::TempDir(const std::string& parent)
{
    std::string pattern = parent + "/zorez-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable buffer and `pattern` holds the
    // real name afterwards. The failure is non-fatal because a constructor cannot use the fatal
    // macros, which return.
    if (!mkdtemp(&pattern[0]))
        ADD_FAILURE() << "cannot make a temporary folder in " << parent;
    path = pattern;
}

TempDir::~TempDir()
{
    // The error code overload keeps remove_all from reporting failure by a filesystem exception,
    // which must not leave a destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string TempDir::operator/(const std::string& name) const
{
    return path + "/" + name;
}

std::vector<std::string> TempDir::Entries() const
{
    return Entries(path);
}

std::vector<std::string> TempDir::Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets callers compare the result with a
    // literal list, as ExpectRefused does.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the soft and hard limits alike. It runs in the forked child, so it leaves by _exit, which
// skips the exit handlers and stream buffers copied from the test process.
static void LimitOrDie(int resource, rlim_t limit)
{
    if (limit == RLIM_INFINITY)
        return;
    struct rlimit rl = {limit, limit};
    if (setrlimit(resource, &rl) != 0)
        _exit(125);
}

bool ReachableByEveryone(const std::string& path)
{
    std::error_code error;
    // Walks upwards and checks the path itself as well: for /a/b it looks at /a/b, /a and then /,
    // and one folder without the execute bit for others ends the walk with false.
    for (fs::path folder = fs::absolute(path, error); !error; folder = folder.parent_path()) {
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
        if (folder == folder.root_path())
            return true;
    }
    return false;
}

// A copy of `program` that any user can run, wherever the build lives
// (a checkout in root's home is out of other users' reach).
static std::string CopyForEveryone(const std::string& program, const std::string& folder)
{
    const std::string copy = folder + "/" + fs::path(program).filename().string();
    std::error_code error;
    fs::copy_file(program, copy, error);
    // mkdtemp made the folder with mode 0700, so it has to be opened up as well as the copy. The
    // captured text beside it stays private through the 0600 mode of its own files.
    if (error || chmod(folder.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0)
        ADD_FAILURE() << "cannot copy " << program << " for another user";
    return copy;
}

// Standard input for the child: /dev/null, or a pipe that a process of
// its own fills with `options.input`.
static int StandardInput(const RunOptions& options)
{
    if (!options.inputFromPipe)
        return open("/dev/null", O_RDONLY);
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    // A separate process does the writing because a pipe holds only a limited amount: filling it
    // here, before the program that reads it has started, could block for good.
    if (fork() == 0) {
        close(ends[0]);
        const char* data = options.input.data();
        size_t left = options.input.size();
        // write may take only part of the data, so the loop goes on from where it stopped. A
        // reader that ends early makes the write fail or kills this process by SIGPIPE, and the
        // run itself is not affected.
        while (left > 0) {
            const ssize_t n = write(ends[1], data, left);
            if (n <= 0)
                _exit(1);
            data += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    // The reading side must give up its copy of the write end, or the program would never see end
    // of file on its standard input.
    close(ends[1]);
    return ends[0];
}

StartedProgram StartProgram(const std::vector<std::string>& argv, const RunOptions& options)
{
    StartedProgram started;
    std::string pattern = (fs::temp_directory_path() / "zorez-run-XXXXXX").string();
    if (!mkdtemp(&pattern[0])) {
        ADD_FAILURE() << "cannot make a folder for the console text";
        // The pid is still -1 here, which FinishProgram reports as a failure instead of waiting.
        return started;
    }
    started.capture = pattern;
    const std::string outPath = started.capture + "/stdout", errPath = started.capture + "/stderr";
    // The copy lives beside the console text, which stays the caller's
    // alone: those files are made before the child drops its rights.
    const bool dropToNobody = options.asNobody && geteuid() == 0;
    const std::string program =
        dropToNobody ? CopyForEveryone(argv[0], started.capture) : argv[0];
    const pid_t pid = fork();
    if (pid == 0) {
        // All three streams are opened before the working directory, limits and user change, so a
        // relative `errorFile` is resolved against the test's own folder and the limits cannot get
        // in the way.
        const int in = StandardInput(options);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // An `errorFile` is opened without O_CREAT, so it must exist already or the child exits
        // with 126. No capture file is made in that case, and FinishProgram then returns an empty
        // `err`.
        const int err = options.errorFile.empty()
                            ? open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                            : open(options.errorFile.c_str(), O_WRONLY | O_APPEND);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        umask(options.umask);
        // The run starts with the signals it is sent at their defaults,
        // whatever the suite inherited (a shell's background job ignores
        // SIGINT, nohup SIGHUP); each test ignores what it means to.
        for (int signum : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            signal(signum, SIG_DFL);
        // An ignored signal stays ignored across execv. With SIGXFSZ ignored, a write beyond
        // RLIMIT_FSIZE fails with EFBIG and the program can handle it, where the default action
        // would kill it.
        if (options.ignoreFileSizeSignal)
            signal(SIGXFSZ, SIG_IGN);
        for (int signum : options.ignoredSignals)
            signal(signum, SIG_IGN);
        // The mounts are made private before /proc is covered; otherwise the empty tmpfs could
        // propagate out of the new namespace. This needs root, so it comes before the change of
        // user.
        if (options.withoutProc &&
            (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
            _exit(124);
        LimitOrDie(RLIMIT_FSIZE, options.fileSizeLimit);
        LimitOrDie(RLIMIT_AS, options.addressSpaceLimit);
        // The group goes first: once setuid has given up root, setgid would no longer be allowed.
        // The chdir below then happens as the new user, who must be able to reach that folder.
        if (dropToNobody && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(125);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
            _exit(125);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // `program` may be the copy, yet args[0] is still the caller's argv[0], so the program
        // sees its usual name. execv does not search PATH and returns only on failure, which
        // becomes 127.
        execv(program.c_str(), args.data());
        _exit(127);
    }
    if (pid < 0)
        ADD_FAILURE() << "cannot run " << argv[0];
    started.pid = pid;
    return started;
}

// Blocks until the program ends, with no time limit of its own; call EndsWithin first when it
// might hang.
RunResult FinishProgram(StartedProgram& started)
{
    RunResult result;
    int status = 0;
    if (started.pid < 0 || waitpid(started.pid, &status, 0) != started.pid) {
        ADD_FAILURE() << "cannot wait for the program";
    } else {
        // A program killed by SIGKILL (9) gives 137, for example; a main that returns -1 gives
        // 255.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadFile(started.capture + "/stdout");
        result.err = ReadFile(started.capture + "/stderr");
    }
    // A second call now fails cleanly instead of waiting for a process that is already reaped.
    started.pid = -1;
    std::error_code ignored;
    fs::remove_all(started.capture, ignored);
    return result;
}

bool EndsWithin(StartedProgram& started, int seconds)
{
    // Looked at every millisecond at first, then less and less often, up
    // to every tenth of a second: most programs end within a second.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::chrono::microseconds pause(1000);
    for (;;) {
        siginfo_t info = {};
        // WNOWAIT leaves the ended child to be reaped by FinishProgram. With WNOHANG, waitid also
        // returns 0 while the child still runs, and only si_pid, zeroed beforehand, tells the two
        // cases apart.
        if (waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 &&
            info.si_pid == started.pid)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4 and so on to 64 ms, then stay at 100 ms.
        pause = std::min(pause * 2, std::chrono::microseconds(100000));
    }
    // The killed child still has to be collected with FinishProgram, which then reports 137.
    kill(started.pid, SIGKILL);
    return false;
}

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options)
{
    StartedProgram started = StartProgram(argv, options);
    return FinishProgram(started);
}

static std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? value : fallback;
}

bool TestingWindowsBuild()
{
    return !FromEnvironment("ZOREZ_TEST_RUNNER", "").empty();
}

std::string ZorezProgram()
{
    return FromEnvironment("ZOREZ_TEST_ZOREZ", ZOREZ_BINARY);
}

std::string UnpackProgram()
{
    return FromEnvironment("ZOREZ_TEST_UNPACK", ZOREZ_UNPACK_BINARY);
}

// For example, /b/zorez becomes Z:\b\zorez when a runner is set and stays as it is otherwise.
std::string ZorezNameSeen()
{
    std::string name = ZorezProgram();
    if (TestingWindowsBuild()) {
        // Wine shows the root of the Unix tree as drive Z:.
        std::replace(name.begin(), name.end(), '/', '\\');
        name = "Z:" + name;
    }
    return name;
}

static std::vector<std::string> CommandLine(const std::string& program,
                                            const std::vector<std::string>& args)
{
    std::vector<std::string> argv;
    // The runner is pushed as a single argument and becomes the program that execv starts, so its
    // variable must hold a plain path without options.
    if (TestingWindowsBuild())
        argv.push_back(FromEnvironment("ZOREZ_TEST_RUNNER", ""));
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

static RunResult RunUnderTest(const std::string& program, const std::vector<std::string>& args,
                              const RunOptions& options)
{
    return RunProgram(CommandLine(program, args), options);
}

StartedProgram StartZorez(const std::vector<std::string>& args, const RunOptions& options)
{
    return StartProgram(CommandLine(ZorezProgram(), args), options);
}

StartedProgram StartUnpack(const std::vector<std::string>& args, const RunOptions& options)
{
    return StartProgram(CommandLine(UnpackProgram(), args),
                        options);
}

RunResult RunZorez(const std::vector<std::string>& args, const RunOptions& options)
{
    return RunUnderTest(ZorezProgram(), args, options);
}

RunResult RunUnpack(const std::vector<std::string>& args, const RunOptions& options)
{
    return RunUnderTest(UnpackProgram(), args, options);
}

RunResult RunAsset(const std::vector<std::string>& args, const RunOptions& options)
{
    return RunUnderTest(FromEnvironment("ZOREZ_TEST_ASSET", ZOREZ_ASSET_BINARY), args, options);
}

// A file that cannot be opened yields an empty string and no test failure, so a caller cannot tell
// it from an empty file.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void WriteFile(const std::string& path, const Bytes& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string FindTool(const std::string& tool)
{
    const char* path = getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + tool;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::string ToolsMissing(const std::string& hint, const std::vector<std::string>& tools)
{
    for (const std::string& tool : tools)
        if (FindTool(tool).empty())
            return tool + " is not installed; " + hint;
    return "";
}

std::string RunTool(const std::string& folder, const std::vector<std::string>& argv)
{
    RunOptions here;
    here.workingDirectory = folder;
    const RunResult r = RunProgram(argv, here);
    // FAIL() returns from the enclosing function without a value, which a function returning a
    // string cannot do, hence the lambda. The return leaves only the lambda: RunTool carries on
    // and the caller still gets the text.
    if (r.exitCode != 0)
        [&] { FAIL() << argv[0] << " failed with exit status " << r.exitCode << ":\n" << r.out << r.err; }();
    return r.out + r.err;
}

std::string RunTool(const TempDir& dir, const std::vector<std::string>& argv)
{
    return RunTool(dir.path, argv);
}

static int HexDigits(const std::string& line, size_t at, size_t count)
{
    return std::stoi(line.substr(at, count), nullptr, 16);
}

// Takes records in any order, a later one overwriting an earlier one. For example,
// :0300100041424327 has count 3, address 0x10 and type 0, so the image grows to 19 bytes with ABC
// at offsets 16 to 18.
Bytes ReadIntelHex(const std::string& path)
{
    Bytes image;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] != ':' || line.size() < 11) {
            ADD_FAILURE() << path << ": bad record " << line;
            return image;
        }
        const int count = HexDigits(line, 1, 2);
        const int address = HexDigits(line, 3, 4);
        const int type = HexDigits(line, 7, 2);
        // The 11 characters are the colon, two for the count, four for the address, two for the
        // type and two for the checksum; each data byte adds two more.
        if (line.size() != static_cast<size_t>(11 + 2 * count)) {
            ADD_FAILURE() << path << ": bad record length " << line;
            return image;
        }
        int sum = 0;
        // The checksum byte is part of the sum, which makes the low eight bits of a good record
        // zero. The example's bytes before the checksum add up to 0xD9, and 0x27 brings that to
        // 0x100.
        for (size_t i = 1; i + 1 < line.size(); i += 2)
            sum += HexDigits(line, i, 2);
        if ((sum & 0xFF) != 0)
            ADD_FAILURE() << path << ": bad checksum " << line;
        if (type == 1)
            break;
        // Other record types are checked but not applied, so data is placed by the 16-bit address
        // of its own record.
        if (type != 0)
            continue;
        // Only grows the image, so a record at a lower address does not cut off what is there.
        if (image.size() < static_cast<size_t>(address + count))
            image.resize(address + count, '\0');
        for (int i = 0; i < count; ++i)
            image[address + i] = static_cast<char>(HexDigits(line, 9 + 2 * i, 2));
    }
    return image;
}

void WriteIntelHex(const std::string& path, const Bytes& image, unsigned base)
{
    WriteFile(path, IntelHex(image, base));
}

std::string Banner()
{
    const std::string title = "zorez " ZOREZ_VERSION " - ZOR-EZ run-length packer";
    return "\n\n" + title + "\n" + std::string(title.size(), '_') + "\n\n";
}

const Bytes Earlier = "an earlier, good result\n";

// Built from a plain literal, which would end at the first zero byte; keep zeros out of it or pass
// a length.
const Bytes GuardBytes = "\x01\x02\x80\x04\x80\xff\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10";

std::string Prose(const std::string& text)
{
    // The marks become blanks first, so that the second pass can merge them with the blanks and
    // line ends around them: "a ;\n; b" ends up as "a b".
    return std::regex_replace(std::regex_replace(text, std::regex(";+"), " "), std::regex("\\s+"), " ");
}

std::string Mismatch(const Bytes& got, const Bytes& want)
{
    if (got == want)
        return "";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    std::ostringstream s;
    s << std::hex << std::setfill('0') << got.size() << " bytes read, " << want.size()
      << " expected; first difference at offset 0x" << i;
    // When one string is the start of the other there is no pair of bytes to show, only the
    // offset. The casts through unsigned char keep a byte such as 0xff from being sign-extended to
    // ffffffff.
    if (i < got.size() && i < want.size())
        s << ": 0x" << std::setw(2) << static_cast<unsigned>(static_cast<unsigned char>(got[i])) << " for 0x"
          << std::setw(2) << static_cast<unsigned>(static_cast<unsigned char>(want[i]));
    return s.str();
}

std::string HexNumber(unsigned value, const char* prefix)
{
    std::ostringstream s;
    s << prefix << std::hex << value;
    return s.str();
}

std::string TwoDecimals(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

const Bytes SmallListing = "\n.db #0x80,#0x05,#0x41,#0x42,#0x80,#0xff,#0x80,#0xff";

Bytes Letters(size_t count)
{
    Bytes bytes(count, '\0');
    // Z is followed by A again, so neighbours differ at the wrap too.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>('A' + i % 26);
    return bytes;
}

Bytes RunsOf251(size_t count)
{
    Bytes bytes;
    // The values alternate between A and B, so adjacent runs never merge; a count of 3 gives 753
    // bytes.
    for (size_t i = 0; i < count; ++i)
        bytes.append(251, static_cast<char>('A' + i % 2));
    return bytes;
}

Bytes RandomBytes(size_t count)
{
    // The standard fixes the sequence of mt19937 for a given seed, so the bytes are the same on
    // every platform. Each output gives its low eight bits.
    std::mt19937 random(1);
    Bytes bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string ZorezReport(const std::string& output, long inputSize, const char* kind,
                        long outputSize, int start, int end)
{
    // The 512 spare bytes cover the fixed text, the numbers and a short `kind`; snprintf would cut
    // a longer report. The spelling and the blanks before line ends are part of the expected text.
    std::vector<char> text(output.size() + 512);
    snprintf(text.data(), text.size(),
             "\nResult >>>>>>>>>>>>>>> :%s \n"
             "Original file lenght :%ld bytes \n"
             "Final  %s file lenght :%ld bytes \n"
             "Start offset at: %d\n"
             "End encoding at: %d\n\n"
             "job done sir !\n\n",
             output.c_str(), inputSize, kind, outputSize, start, end);
    return Banner() + text.data();
}

std::string ZorezReportAlone(const std::string& output, long inputSize, const char* kind,
                             long outputSize, int start, int end)
{
    // Cutting by length works because ZorezReport begins with exactly this banner.
    return ZorezReport(output, inputSize, kind, outputSize, start, end).substr(Banner().size());
}

static std::string RealPath(const std::string& path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? real : path;
}

bool StopWhileWriting(const StartedProgram& run, const std::string& folder,
                      const std::string& input)
{
    const std::string fds = "/proc/" + std::to_string(run.pid) + "/fd";
    // The links in /proc show resolved paths, so folder and input are resolved too. The closing
    // slash keeps /tmp/a from matching /tmp/ab.
    const std::string prefix = RealPath(folder) + "/", skipped = RealPath(input);
    // Polls about every 100 microseconds, for at least ten seconds in all, before giving up.
    for (int tries = 0; tries < 100000; ++tries) {
        DIR* list = opendir(fds.c_str());
        if (!list)
            return false;
        bool seen = false;
        while (const dirent* entry = readdir(list)) {
            char link[PATH_MAX];
            const ssize_t n = readlinkat(dirfd(list), entry->d_name, link, sizeof link - 1);
            // readlinkat adds no terminator, so the length comes from its result. Entries that are
            // not links, such as "." and "..", give an empty name and match nothing.
            const std::string open(link, n > 0 ? static_cast<size_t>(n) : 0);
            const std::string name = open.rfind(prefix, 0) == 0 ? open.substr(prefix.size()) : "";
            const std::string gone = " (deleted)";
            // Linux appends " (deleted)" to the link of an open file that has no name left, which
            // is how an unnamed temporary file is recognised.
            const bool temporary = name.rfind(".zorez-", 0) == 0 ||
                                   (name.size() > gone.size() &&
                                    name.compare(name.size() - gone.size(), gone.size(), gone) == 0);
            seen = seen || (temporary && open != skipped);
        }
        closedir(list);
        if (seen) {
            kill(run.pid, SIGSTOP);
            siginfo_t info = {};
            // Waits until the stop has taken effect; a program that ended first gives another
            // si_code and so false. After true the caller must continue or kill the program, or
            // FinishProgram would wait forever.
            return waitid(P_PID, static_cast<id_t>(run.pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
                   info.si_code == CLD_STOPPED;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

RunResult ZorezRuns::Run(const std::vector<std::string>& args, const RunOptions& options)
{
    RunResult result = RunZorez(args, options);
    EXPECT_EQ(result.err, "");
    return result;
}

// The test must have written `input` to `in` and Earlier to `out` before the run. `entries` has to
// be sorted, as Entries returns names in that order.
void ZorezRuns::ExpectRefused(const RunResult& result, const std::string& message,
                              const Bytes& input, const std::vector<std::string>& entries)
{
    EXPECT_EQ(result.exitCode, Failed);
    EXPECT_EQ(result.out, Banner() + message);
    EXPECT_EQ(ReadFile(in), input);
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), entries);
}

unsigned SegmentSize(const TempDir& dir, const std::string& object, const std::string& segment)
{
    std::istringstream lines(RunTool(dir, {FindTool("od65"), "--dump-segsize", object}));
    std::string name, size;
    // Reads the listing word by word: for segment CODE, the words "CODE: 42" give 42. The colon in
    // the comparison keeps CODE from matching a longer name such as CODE2.
    while (lines >> name)
        if (name == segment + ":" && lines >> size)
            return static_cast<unsigned>(std::stoul(size));
    return 0;
}

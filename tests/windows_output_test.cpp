// SPDX-License-Identifier: Zlib
// The Windows executables' outputs, under Wine (tests/wine.sh): the null
// device however it is spelled, long paths with "." and "..", no
// temporary file left by an interrupt, a kill or a failed move, and a
// committed output that stays once the run's handles are all closed.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support.h"

namespace {

#define SKIP_UNLESS_WINDOWS()      \
    if (!TestingWindowsBuild())    \
    GTEST_SKIP() << "runs the Windows executables: tests/wine.sh"

// The path Wine's programs see for a path of the Unix tree.
std::string WindowsPath(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// zorez's report of a binary stream.
std::string Report(const std::string& output, long inputSize, long outputSize, int start, int end)
{
    return ZorezReport(output, inputSize, "BIN ", outputSize, start, end);
}

struct NullSpelling {
    const char* name;
    const char* path;
};

void PrintTo(const NullSpelling& s, std::ostream* os)
{
    *os << s.name;
}

class NullDevice : public testing::TestWithParam<NullSpelling> {};

const NullSpelling NullSpellings[] = {
    {"plain", "NUL"},
    {"with_a_colon", "NUL:"},
    {"in_a_folder_of_drive_c", "c:\\nul"},
    {"with_an_extension", "nul.txt"},
    {"as_a_device_path", "\\\\.\\nul"},
};

TEST_P(NullDevice, should_write_to_the_null_device_however_it_is_spelled)
{
    SKIP_UNLESS_WINDOWS();
    TempDir dir;
    WriteFile(dir / "in.bin", "AAAAA");
    WriteFile(dir / "in.zez", "AB" + EndMarker);
    const std::vector<std::string> inputs = {"in.bin", "in.zez"};
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunZorez({"in.bin", GetParam().path, "0", "3"}, here);
    EXPECT_EQ(r.exitCode, 0);
    // AAAAA: a run of five and the end marker, seven bytes.
    EXPECT_EQ(r.out, Report(GetParam().path, 5, 7, 0, 5));
    EXPECT_EQ(dir.Entries(), inputs);
    const RunResult unpacked = RunUnpack({"in.zez", GetParam().path}, here);
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.out;
    EXPECT_EQ(dir.Entries(), inputs);
}

INSTANTIATE_TEST_SUITE_P(Spellings, NullDevice, testing::ValuesIn(NullSpellings),
                         [](const testing::TestParamInfo<NullSpelling>& info) {
                             return std::string(info.param.name);
                         });

TEST(LongPaths, should_take_a_long_path_with_dot_and_dot_dot_in_it)
{
    SKIP_UNLESS_WINDOWS();
    TempDir dir;
    std::string folder = dir.path;
    for (char level = 'a'; level < 'd'; ++level) {
        folder += "/" + std::string(100, level);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
    WriteFile(dir / "in.bin", "AB");
    const std::string spelled = WindowsPath(folder) + "\\.\\sub\\..\\out.bin";
    ASSERT_GT(spelled.size(), 260u);
    const RunResult r = RunZorez({WindowsPath(dir / "in.bin"), spelled, "0", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ReadFile(folder + "/out.bin"), "AB" + EndMarker);
    const RunResult unpacked = RunUnpack({WindowsPath(folder + "/out.bin"),
                                          WindowsPath(folder) + "\\sub\\.\\..\\back.bin"});
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.out;
    EXPECT_EQ(ReadFile(folder + "/back.bin"), "AB");
}

TEST(Refusals, should_refuse_an_empty_output_path_before_writing)
{
    SKIP_UNLESS_WINDOWS();
    TempDir dir;
    WriteFile(dir / "in.bin", Bytes(1 << 20, 'A'));
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunZorez({"in.bin", "", "0", "3"}, here);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot open file : \n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bin"});
}

// Bytes with no pattern: a listing of some 100 MiB, long enough to catch
// the run while it writes.
Bytes Noise(size_t count)
{
    Bytes bytes(count, '\0');
    unsigned int state = 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

class Interrupted : public testing::TestWithParam<int> {};

TEST_P(Interrupted, should_leave_no_temporary_file)
{
    SKIP_UNLESS_WINDOWS();
    TempDir dir;
    const std::string in = dir / "in.bin", out = dir / "out.asm";
    WriteFile(in, Noise(16 << 20));
    WriteFile(out, Earlier);
    StartedProgram run = StartZorez({in, out, "0", "1"});
    bool seen = false;
    for (int tries = 0; tries < 600 && !seen; ++tries) {
        for (const std::string& name : dir.Entries())
            seen = seen || name.rfind("zrz", 0) == 0;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(run.pid, GetParam());
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(seen) << "the run was not seen writing its temporary file";
    EXPECT_NE(r.exitCode, 0);
    // The system removes a file marked for deletion once its last handle
    // is closed, which may come a moment after the process is gone (under
    // Wine, once its server has seen the process end: seconds at times).
    std::vector<std::string> entries;
    for (int tries = 0; tries < 500; ++tries) {
        entries = dir.Entries();
        if (entries.size() == 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"in.bin", "out.asm"}));
    EXPECT_EQ(ReadFile(out), Earlier);
}

INSTANTIATE_TEST_SUITE_P(BySignal, Interrupted, testing::Values(SIGINT, SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? std::string("ctrl_c")
                                    : info.param == SIGTERM ? std::string("sigterm")
                                                            : std::string("sigkill");
                         });

// The two programs, each with an input whose output takes long enough to
// write to catch the run at it, and an output path.
struct Program {
    const char* name;
    bool packs;
};

void PrintTo(const Program& p, std::ostream* os)
{
    *os << p.name;
}

class Commit : public testing::TestWithParam<Program> {
protected:
    TempDir dir;
    std::string in = dir / "in.bin", out = dir / "out.asm";

    // A listing of some 100 MiB from zorez; 100 MiB of runs of 251 from
    // zorez-unpack, a run token of three bytes for each.
    void UseLongInput()
    {
        if (GetParam().packs) {
            WriteFile(in, Noise(16 << 20));
            return;
        }
        const Bytes runs = RunsOf251(400000);
        Bytes stream;
        for (size_t at = 0; at < runs.size(); at += 251)
            stream += Bytes("\x80\xfb", 2) + runs[at];
        WriteFile(in, stream + EndMarker);
    }

    // zorez packs in export mode `mode`.
    std::vector<std::string> Args(const char* mode = "1") const
    {
        if (GetParam().packs)
            return {in, out, "0", mode};
        return {in, out};
    }

    // What the program prints before a refusal.
    std::string Before() const { return GetParam().packs ? Banner() : ""; }

    // The folder's names once the system has removed what was marked for
    // deletion, which may come a moment after the run is gone.
    std::vector<std::string> EntriesOnceSettled(size_t count) const
    {
        std::vector<std::string> entries;
        for (int tries = 0; tries < 100; ++tries) {
            entries = dir.Entries();
            if (entries.size() == count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return entries;
    }
};

TEST_P(Commit, should_keep_the_output_it_put_in_place_once_its_handles_are_closed)
{
    SKIP_UNLESS_WINDOWS();
    WriteFile(in, GetParam().packs ? Bytes("AB") : "AB" + EndMarker);
    WriteFile(out, Earlier);
    const RunResult r = GetParam().packs ? RunZorez(Args("3")) : RunUnpack(Args());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Were the moved file still marked to be deleted, it would go once the
    // system closed the run's last handle to it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out.asm"}));
    EXPECT_EQ(ReadFile(out), GetParam().packs ? "AB" + EndMarker : Bytes("AB"));
}

TEST_P(Commit, should_leave_no_temporary_file_when_the_move_into_place_fails)
{
    SKIP_UNLESS_WINDOWS();
    UseLongInput();
    WriteFile(out, Earlier);
    StartedProgram run = GetParam().packs ? StartZorez(Args()) : StartUnpack(Args());
    bool seen = false;
    for (int tries = 0; tries < 600 && !seen; ++tries) {
        for (const std::string& name : dir.Entries())
            seen = seen || name.rfind("zrz", 0) == 0;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A folder takes the output's name while the run writes: no file is
    // moved over a folder.
    unlink(out.c_str());
    mkdir(out.c_str(), 0755);
    const RunResult r = FinishProgram(run);
    ASSERT_TRUE(seen) << "the run was not seen writing its temporary file";
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, Before() + "ERROR! :: Cannot write file : " + out + " : " + strerror(EACCES) + "\n");
    EXPECT_EQ(EntriesOnceSettled(2), (std::vector<std::string>{"in.bin", "out.asm"}));
    EXPECT_EQ(TempDir::Entries(out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Both, Commit,
                         testing::Values(Program{"zorez", true}, Program{"zorez_unpack", false}),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

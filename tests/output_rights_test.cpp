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

const int Failed = 255;  // main returns -1
const Bytes EndMarker("\x80\xff\x80\xff", 4);
const Bytes Earlier = "an earlier, good result\n";
const uid_t Nobody = 65534;

#define SKIP_ON_WINDOWS()          \
    if (TestingWindowsBuild())     \
    GTEST_SKIP() << "not on Windows: the test needs POSIX means"
#define SKIP_UNLESS_ROOT(why) \
    if (geteuid() != 0)       \
    GTEST_SKIP() << "needs root, " << why

// The run report of zorez, after the banner.
std::string Report(const std::string& output, long inputSize, const char* kind,
                   long outputSize, int start, int end)
{
    char text[4096 + 512];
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

// The report of zorez gives what the run read and wrote.
class Reports : public testing::Test {
protected:
    void SetUp() override { SKIP_ON_WINDOWS(); }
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
    EXPECT_EQ(r.out, Report(out, 5, "BIN ", static_cast<long>(written.size()), 0, 5));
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
    EXPECT_EQ(r.out, Report(out, size, "BIN ", static_cast<long>(written.size()), 0,
                            static_cast<int>(size)));
}

}  // namespace

// SPDX-License-Identifier: Zlib
// The C depacker's checked form counts the output in a size_t, 16 bits
// with sdcc and cc65: a stream whose output passes 65,535 bytes must be
// reported as too large when measured (no destination) there, never as
// done with a wrapped size that a program would then trust; one of
// exactly 65,535 bytes is done. On the host the same streams are done,
// with their true sizes.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sz80.h"
#include "support.h"
#include "zorez_depack.h"

namespace {

const std::string DepackC = std::string(ZOREZ_DEPACK_C_DIR);

// `runs` runs of 251 of bytes that change from run to run, then a run of
// `last` (none below 2), and the end marker.
Bytes RunsStream(size_t runs, unsigned last)
{
    Bytes stream;
    for (size_t i = 0; i < runs; ++i)
        stream += Bytes("\x80\xfb", 2) + static_cast<char>(i % 2 ? 'a' : 'b');
    if (last >= 2)
        stream += Bytes("\x80", 1) + static_cast<char>(last) + 'c';
    return stream + EndMarker;
}

struct Case {
    const char* name;
    size_t runs;
    unsigned last;
    size_t output;     // what the stream unpacks to
    bool fits16Bits;   // within what a 16-bit size_t holds
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const Case Cases[] = {
    {"exactly_65535_bytes", 261, 24, 261 * 251 + 24, true},
    {"one_byte_past_65535", 261, 25, 261 * 251 + 25, false},
    {"262_runs_of_251", 262, 0, 262 * 251, false},
};

// A C program that measures the stream and leaves the result, the bytes
// read and the bytes counted; built for a 16-bit size_t.
std::string MeasuringProgram(const Bytes& stream, const std::string& leave)
{
    std::ostringstream c;
    c << "#include \"zorez_depack.h\"\nstatic const unsigned char stream[] = {";
    for (unsigned char b : stream)
        c << unsigned(b) << ",";
    c << "};\n" << leave << "\nint main(void)\n{\n    size_t read = 0, written = 0;\n"
      << "    zorez_depack_result r = zorez_depack_checked(stream, sizeof stream, 0, 0, &read, &written);\n"
      << "    return leave_results(r, read, written);\n}\n";
    return c.str();
}

class CheckedSize : public testing::TestWithParam<Case> {
protected:
    TempDir dir;
};

TEST_P(CheckedSize, host_should_count_the_true_size)
{
    const Case& c = GetParam();
    const Bytes stream = RunsStream(c.runs, c.last);
    size_t read = 0, written = 0;
    EXPECT_EQ(zorez_depack_checked(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), nullptr, 0,
                                   &read, &written),
              ZOREZ_DEPACK_DONE);
    EXPECT_EQ(written, c.output);
    EXPECT_EQ(read, stream.size());
}

TEST_P(CheckedSize, sdcc_build_in_sz80_should_refuse_a_size_past_its_size_t)
{
    SKIP_UNLESS_TOOLS("apt-get install -y sdcc sdcc-ucsim", "sdcc", "sz80");
    const Case& c = GetParam();
    const Bytes stream = RunsStream(c.runs, c.last);
    WriteFile(dir / "main.c",
              MeasuringProgram(stream, "static int leave_results(int r, size_t read, size_t written)\n{\n"
                                       "    *(volatile int *)0xf000 = r;\n"
                                       "    *(volatile size_t *)0xf002 = read;\n"
                                       "    *(volatile size_t *)0xf004 = written;\n    return 0;\n}"));
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--std-c89", "-I" + DepackC, "-c", DepackC + "/zorez_depack.c", "-o",
                  "depack.rel"});
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--std-c89", "-I" + DepackC, "main.c", "depack.rel", "-o", "main.ihx"});
    ASSERT_FALSE(HasFailure());
    const Machine m = RunInSimulator(dir, "main.ihx", {{0xF000, 6}});
    const int result = static_cast<short>(m.Word(0xF000));
    if (c.fits16Bits) {
        EXPECT_EQ(result, ZOREZ_DEPACK_DONE);
        EXPECT_EQ(m.Word(0xF004), c.output);
        EXPECT_EQ(m.Word(0xF002), stream.size());
    } else {
        EXPECT_EQ(result, ZOREZ_DEPACK_TOO_LARGE);
        // It stops at the token after the 261 runs that fit: their bytes
        // counted, read at that token's offset.
        EXPECT_EQ(m.Word(0xF004), 261u * 251u);
        EXPECT_EQ(m.Word(0xF002), 261u * 3u);
    }
}

TEST_P(CheckedSize, cc65_build_in_sim65_should_refuse_a_size_past_its_size_t)
{
    SKIP_UNLESS_TOOLS("apt-get install -y cc65", "cc65", "ca65", "cl65", "sim65");
    const Case& c = GetParam();
    const Bytes stream = RunsStream(c.runs, c.last);
    // The exit status says it: 0 done with the right count, 1 too large,
    // 2 anything else.
    std::ostringstream leave;
    leave << "static int leave_results(int r, size_t read, size_t written)\n{\n"
          << "    (void)read;\n"
          << "    if (r == ZOREZ_DEPACK_DONE && written == " << (c.fits16Bits ? c.output : 0) << "u)\n"
          << "        return 0;\n"
          << "    return r == ZOREZ_DEPACK_TOO_LARGE ? 1 : 2;\n}";
    WriteFile(dir / "main.c", MeasuringProgram(stream, leave.str()));
    // The objects go to the test's folder, not beside the installed source.
    RunTool(dir, {FindTool("cc65"), "-t", "sim6502", "-O", "-I", DepackC, "-o", "depack.s",
                  DepackC + "/zorez_depack.c"});
    RunTool(dir, {FindTool("ca65"), "-t", "sim6502", "-o", "depack.o", "depack.s"});
    RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-O", "-I", DepackC, "-o", "main", "main.c", "depack.o"});
    ASSERT_FALSE(HasFailure());
    const RunResult r = RunProgram({FindTool("sim65"), dir / "main"});
    EXPECT_EQ(r.exitCode, c.fits16Bits ? 0 : 1) << "0: done, 1: too large, 2: anything else\n" << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Streams, CheckedSize, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

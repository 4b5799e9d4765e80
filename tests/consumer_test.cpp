// SPDX-License-Identifier: Zlib
// The listings as their real readers take them: sdasz80 and sdldz80 must
// turn the ASM listing, gcc and sdcc the C listing, back into exactly the
// bytes that binary mode writes.
#include <gtest/gtest.h>

#include "inputs.h"
#include "support.h"

namespace {

// Every test packs a fixture into a listing, has an assembler or compiler build it, and compares
// the result with the stream that binary mode makes of the same input. Pack runs zorez once per
// mode; Stream calls it again with mode 3. The tools run in the test's scratch folder, where the
// small wrapper sources include the listing by its bare name.
const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";

struct Fixture {
    const char* name;
    Bytes input;
};
void PrintTo(const Fixture& c, std::ostream* os) { *os << c.name; }

// Several cases place a token around the sixteenth value. Counting includes both ends, so
// Counting(0, 13) gives 14 literals: the run's marker and count are values 15 and 16, and its Z is
// the 17th. One literal more makes the marker the 16th.
const Fixture Fixtures[] = {
    {"empty", ""},
    {"long_runs", Bytes(300, 'A') + Bytes(600, '\0') + Bytes(252, '\x80')},
    {"escapes", Bytes("\x80" "A\x80" "B\x80" "C\x80", 7) + Counting(0x70, 0x90)},
    {"run_split_after_count", Counting(0, 13) + "ZZZZ"},
    {"run_split_after_marker", Counting(0, 14) + "ZZZZ"},
    {"fifteen_values", Counting(1, 15)},
    {"sixteen_values", Counting(0, 15)},
    {"seventeen_values", Counting(0, 16)},
    {"escape_at_the_sixteenth", Counting(0, 14) + "\x80Q"},
    {"mixed", [] {
         // The fixed seed gives the same input on every run.
         std::mt19937 random(1);
         return RunRichInput(random, 4000);
     }()},
};

class Consumers : public testing::TestWithParam<Fixture> {
protected:
    TempDir dir;

    // Packs the fixture in `mode` and returns the file written.
    std::string Pack(const char* mode, const std::string& name)
    {
        const std::string in = dir / "in.bin", out = dir / name;
        WriteFile(in, GetParam().input);
        const RunResult r = RunZorez({in, out, "0", mode});
        // EXPECT, because ASSERT cannot be used in a function that returns a value; the path is
        // returned even after a failure.
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return out;
    }

    Bytes Stream() { return ReadFile(Pack("3", "stream.bin")); }

    // Records a failure but does not stop the test: the caller goes on with an empty path.
    std::string Need(const char* tool)
    {
        const std::string path = FindTool(tool);
        if (path.empty())
            ADD_FAILURE() << tool << " is missing";
        return path;
    }

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "sdasz80", "sdldz80", "sdcc");
    }
};

TEST_P(Consumers, sdasz80_should_assemble_the_asm_listing_into_the_stream)
{
    Pack("1", "listing.asm");
    // An absolute area at address 0 lets the listing's bytes be linked with nothing before them.
    WriteFile(dir / "wrap.asm", "\t.area DATA (ABS)\n\t.org 0\n\t.include \"listing.asm\"\n");
    RunTool(dir, {Need("sdasz80"), "-o", "wrap.rel", "wrap.asm"});
    RunTool(dir, {Need("sdldz80"), "-i", "wrap.ihx", "wrap.rel"});
    EXPECT_EQ(ReadIntelHex(dir / "wrap.ihx"), Stream());
}

TEST_P(Consumers, gcc_should_compile_the_c_listing_into_the_stream)
{
    const std::string gcc = FindTool("gcc");
    if (gcc.empty())
        GTEST_SKIP() << "gcc is not installed";
    Pack("2", "listing.inc");
    WriteFile(dir / "dump.c",
              "#include <stdio.h>\n"
              "static const unsigned char d[] = {\n#include \"listing.inc\"\n};\n"
              "int main(void)\n{\n"
              "    return fwrite(d, 1, sizeof d, stdout) == sizeof d ? 0 : 1;\n}\n");
    // Any warning fails the build, so the listing must be clean C89 inside the braces.
    RunTool(dir, {gcc, "-std=c89", "-pedantic", "-Wall", "-Wextra", "-Werror", "-o", "dump", "dump.c"});
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunProgram({dir / "dump"}, here);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Stream());
}

TEST_P(Consumers, sdcc_should_compile_the_c_listing_into_the_stream)
{
    Pack("2", "listing.inc");
    // Not static: nothing here uses the array, and external linkage makes the compiler keep it.
    WriteFile(dir / "data.c", "const unsigned char d[] = {\n#include \"listing.inc\"\n};\n");
    RunTool(dir, {Need("sdcc"), "-mz80", "--std-c89", "-c", "data.c"});
    RunTool(dir, {Need("sdldz80"), "-i", "data.ihx", "data.rel"});
    EXPECT_EQ(ReadIntelHex(dir / "data.ihx"), Stream());
}

// The fixtures' names become test names, so they must be unique, of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, Consumers, testing::ValuesIn(Fixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return info.param.name; });

}  // namespace

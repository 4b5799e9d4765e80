// SPDX-License-Identifier: Zlib
// The depackers on the Z80 itself, in the sz80 simulator: the C depacker
// built by sdcc and the hand-written routines must give back exactly what
// the host decoder gives, also when unpacking in place with the margin
// that zorez-unpack prints. The routines' Zilog-syntax twins must assemble
// to the same machine code.
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "support.h"
#include "sz80.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";

// A hand-written routine: its sources in depack/z80/ are named after its
// label, with .s (sdasz80) and .asm (Zilog syntax); from C it is the label
// followed by _z80.
struct Routine {
    std::string label;
};

const Routine Routines[] = {{"zorez_depack"}, {"zorez_depack_fast"}};

std::string Source(const Routine& routine, const char* extension)
{
    return std::string(ZOREZ_DEPACK_Z80_DIR) + "/" + routine.label + extension;
}

void PrintTo(const Routine& r, std::ostream* os) { *os << r.label; }

// Runs a tool in the folder; returns what it printed.
std::string RunTool(const TempDir& dir, const std::vector<std::string>& argv)
{
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunProgram(argv, here);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ":\n" << r.out << r.err;
    return r.out + r.err;
}

// Where the harnesses put things in the simulated 64 KiB.
const unsigned Results = 0x9FF0;  // end pointers, result codes, counts
const unsigned Plain = 0xA000;    // unpacked from the stream where it lies
const unsigned Checked = 0xB000;  // the checked decoder's destination
const unsigned InPlace = 0xC000;  // packed data at the end, unpacked over it
const unsigned InPlaceChecked = 0xD000;
const unsigned AreaSize = 0x1000;
// Bytes after the end of each area's output that must keep what the
// harness put there: neither a run of one value nor the stream's end.
const Bytes Guard = "\x01\x02\x80\x04\x80\xff\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10";

// Packs a sample in all three modes into a fresh folder and unpacks it
// with the host decoder (PackSample); runs programs in the simulator.
class Z80Fixture : public testing::Test {
protected:
    TempDir dir;
    Bytes stream, expected;
    size_t margin = 0;

    void Prepare(const Sample& sample)
    {
        for (const char* tool : {"sdcc", "sdasz80", "sdldz80", "sz80"})
            if (FindTool(tool).empty())
                GTEST_SKIP() << tool << " is not installed; " << InstallHint;
        const Packed packed = PackSample(dir, sample.data);
        ASSERT_FALSE(HasFailure());
        stream = packed.stream;
        expected = packed.expected;
        margin = packed.margin;
        ASSERT_LE(expected.size() + margin + Guard.size(), AreaSize);
    }

    std::string Tool(const std::vector<std::string>& argv) { return RunTool(dir, argv); }

    // Where the packed data starts when it ends `margin` bytes past an
    // area of the unpacked size.
    unsigned PackedAt(unsigned area) const
    {
        return area + static_cast<unsigned>(expected.size() + margin - stream.size());
    }

    // Runs the program until it halts, then dumps the result areas.
    Machine Simulate(const std::string& ihx)
    {
        std::vector<Region> dumps = {{Results, 16}};
        for (unsigned area : {Plain, Checked, InPlace, InPlaceChecked})
            dumps.push_back({area, expected.size() + margin + Guard.size()});
        return RunInSimulator(dir, ihx, dumps);
    }
};

class Z80 : public Z80Fixture, public testing::WithParamInterface<Sample> {
protected:
    void SetUp() override { Prepare(GetParam()); }
};

TEST_P(Z80, c_depacker_built_by_sdcc_should_unpack_as_the_host_does)
{
    std::ostringstream c;
    c << std::hex << "#include <string.h>\n#include \"zorez_depack.h\"\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "#define AT(a) ((unsigned char *)0x" << 0 << " + (a))\n"
      << "static void word(unsigned a, unsigned v) { *(volatile unsigned *)a = v; }\n"
      << "void main(void)\n{\n    size_t read, written;\n    unsigned char r;\n"
      << "    word(0x" << Results << ", (unsigned)zorez_depack(stream, (unsigned char *)0x" << Plain << "));\n"
      << "    r = (unsigned char)zorez_depack_checked(stream, sizeof stream, (unsigned char *)0x" << Checked
      << ", 0x" << AreaSize << ", &read, &written);\n"
      << "    word(0x" << Results + 2 << ", r);\n    word(0x" << Results + 4 << ", read);\n"
      << "    word(0x" << Results + 6 << ", written);\n"
      << "    memcpy((unsigned char *)0x" << PackedAt(InPlace) << ", stream, sizeof stream);\n"
      << "    word(0x" << Results + 8 << ", (unsigned)zorez_depack((unsigned char *)0x" << PackedAt(InPlace)
      << ", (unsigned char *)0x" << InPlace << "));\n"
      << "    memcpy((unsigned char *)0x" << PackedAt(InPlaceChecked) << ", stream, sizeof stream);\n"
      << "    r = (unsigned char)zorez_depack_checked((unsigned char *)0x" << PackedAt(InPlaceChecked)
      << ", sizeof stream, (unsigned char *)0x" << InPlaceChecked << ", " << std::dec << expected.size()
      << ", &read, &written);\n"
      << "    word(0x" << std::hex << Results + 10 << ", r);\n}\n";
    WriteFile(dir / "main.c", c.str());
    const std::string include = std::string("-I") + ZOREZ_DEPACK_C_DIR;
    const std::string warnings = Tool({FindTool("sdcc"), "-mz80", "--std-c89", include, "-c",
                                       std::string(ZOREZ_DEPACK_C_DIR) + "/zorez_depack.c", "-o", "depack.rel"});
    EXPECT_EQ(warnings, "") << "sdcc should build the depacker without a word";
    Tool({FindTool("sdcc"), "-mz80", "--std-c89", include, "main.c", "depack.rel", "-o", "main.ihx"});
    const Machine m = Simulate("main.ihx");
    const size_t n = expected.size();
    EXPECT_EQ(m.Word(Results), Plain + n);
    EXPECT_EQ(m.Read(Plain, n), expected);
    EXPECT_EQ(m.Word(Results + 2), 0u) << "ZOREZ_DEPACK_DONE";
    EXPECT_EQ(m.Word(Results + 4), stream.size());
    EXPECT_EQ(m.Word(Results + 6), n);
    EXPECT_EQ(m.Read(Checked, n), expected);
    EXPECT_EQ(m.Word(Results + 8), InPlace + n);
    EXPECT_EQ(m.Read(InPlace, n), expected);
    EXPECT_EQ(m.Word(Results + 10), 0u);
    EXPECT_EQ(m.Read(InPlaceChecked, n), expected);
}

// Each hand-written routine on each sample of the corpus.
class Z80Routine : public Z80Fixture, public testing::WithParamInterface<std::tuple<Routine, Sample>> {
protected:
    const Routine& routine = std::get<0>(GetParam());

    void SetUp() override { Prepare(std::get<1>(GetParam())); }

    // Assembles the routine's asxxxx source into routine.rel.
    void AssembleRoutine() { Tool({FindTool("sdasz80"), "-o", "routine.rel", Source(routine, ".s")}); }
};

TEST_P(Z80Routine, routine_should_unpack_as_the_host_does_apart_and_in_place)
{
    const size_t n = expected.size();
    std::ostringstream s;
    s << std::hex << "        .globl  " << routine.label << "\n        .area   _CODE\n"
      << "        ld      sp, #0xfff0\n";
    for (unsigned guardAt : {Plain + static_cast<unsigned>(n), InPlace + static_cast<unsigned>(n + margin)})
        s << "        ld      hl, #guard\n        ld      de, #0x" << guardAt << "\n"
          << "        ld      bc, #0x" << Guard.size() << "\n        ldir\n";
    s << "        ld      ix, #0x1234\n        ld      iy, #0x5678\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << Plain << "\n"
      << "        call    " << routine.label << "\n        ld      (0x" << Results << "), de\n"
      << "        ld      (0x" << Results + 4 << "), ix\n        ld      (0x" << Results + 6 << "), iy\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << PackedAt(InPlace) << "\n"
      << "        ld      bc, #0x" << stream.size() << "\n        ldir\n"
      << "        ld      hl, #0x" << PackedAt(InPlace) << "\n        ld      de, #0x" << InPlace << "\n"
      << "        call    " << routine.label << "\n        ld      (0x" << Results + 8 << "), de\n"
      << "        ld      (0x" << Results + 10 << "), hl\n"
      << "        halt\nstream:\n        .include \"listing.asm\"\nguard:\n        .db     ";
    for (size_t i = 0; i < Guard.size(); ++i)
        s << (i ? ",#0x" : "#0x") << static_cast<unsigned>(static_cast<unsigned char>(Guard[i]));
    s << "\n";
    WriteFile(dir / "main.s", s.str());
    AssembleRoutine();
    Tool({FindTool("sdasz80"), "-o", "main.rel", "main.s"});
    Tool({FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
    const Machine m = Simulate("main.ihx");
    EXPECT_EQ(m.Word(Results), Plain + n) << "the end pointer";
    EXPECT_EQ(m.Read(Plain, n), expected);
    EXPECT_EQ(m.Read(Plain + n, Guard.size()), Guard) << "written past the end";
    EXPECT_EQ(m.Word(Results + 4), 0x1234u) << "IX kept";
    EXPECT_EQ(m.Word(Results + 6), 0x5678u) << "IY kept";
    // In place: the area's output, then the stream's last `margin` bytes
    // sticking out past it, then the guard.
    EXPECT_EQ(m.Word(Results + 8), InPlace + n) << "the end pointer in place";
    EXPECT_EQ(m.Read(InPlace, n), expected);
    EXPECT_EQ(m.Read(InPlace + n, margin), stream.substr(stream.size() - margin)) << "written past the end";
    EXPECT_EQ(m.Read(InPlace + n + margin, Guard.size()), Guard);
    EXPECT_EQ(m.Word(Results + 10), PackedAt(InPlace) + stream.size() - 2)
        << "HL at the second half of the end marker";
}

TEST_P(Z80Routine, routine_should_serve_sdcc_c_through_its_prototype)
{
    std::ostringstream c;
    c << std::hex << "unsigned char *" << routine.label
      << "_z80(const unsigned char *src, unsigned char *dst);\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "void main(void)\n{\n"
      << "    *(unsigned char *volatile *)0x" << Results << " = " << routine.label
      << "_z80(stream, (unsigned char *)0x" << Plain << ");\n}\n";
    WriteFile(dir / "main.c", c.str());
    AssembleRoutine();
    Tool({FindTool("sdcc"), "-mz80", "--std-c89", "main.c", "routine.rel", "-o", "main.ihx"});
    const Machine m = Simulate("main.ihx");
    EXPECT_EQ(m.Word(Results), Plain + expected.size());
    EXPECT_EQ(m.Read(Plain, expected.size()), expected);
}

// Each routine from C through its header, built with each of sdcc's
// calling conventions: the prototypes must name the one the routines
// expect, or --sdcccall 0 passes the pointers on the stack.
class Z80Header : public Z80Fixture, public testing::WithParamInterface<std::tuple<Routine, int, Sample>> {
protected:
    const Routine& routine = std::get<0>(GetParam());
    const std::string convention = std::to_string(std::get<1>(GetParam()));

    void SetUp() override { Prepare(std::get<2>(GetParam())); }
};

TEST_P(Z80Header, routine_should_serve_sdcc_c_through_the_header_under_either_calling_convention)
{
    std::ostringstream c;
    c << std::hex << "#include \"zorez_depack_z80.h\"\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "void main(void)\n{\n"
      << "    *(unsigned char *volatile *)0x" << Results << " = " << routine.label
      << "_z80(stream, (unsigned char *)0x" << Plain << ");\n}\n";
    WriteFile(dir / "main.c", c.str());
    Tool({FindTool("sdasz80"), "-o", "routine.rel", Source(routine, ".s")});
    const std::string warnings = Tool({FindTool("sdcc"), "-mz80", "--sdcccall", convention, "--std-c89", "-I",
                                       ZOREZ_DEPACK_Z80_DIR, "-c", "main.c", "-o", "main.rel"});
    EXPECT_EQ(warnings, "") << "sdcc should take the header without a word";
    Tool({FindTool("sdcc"), "-mz80", "--sdcccall", convention, "main.rel", "routine.rel", "-o", "main.ihx"});
    const Machine m = Simulate("main.ihx");
    EXPECT_EQ(m.Word(Results), Plain + expected.size());
    EXPECT_EQ(m.Read(Plain, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Z80Header,
                         testing::Combine(testing::ValuesIn(Routines), testing::Values(0, 1), testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Routine, int, Sample>>& info) {
                             return std::get<0>(info.param).label + "_sdcccall_" +
                                    std::to_string(std::get<1>(info.param)) + "_" + std::get<2>(info.param).name;
                         });

// The Zilog-syntax twin of each routine, with pasmo and with z80asm.
class ZilogTwin : public testing::TestWithParam<std::tuple<Routine, std::string>> {
protected:
    TempDir dir;
    const Routine& routine = std::get<0>(GetParam());
    const std::string assembler = std::get<1>(GetParam());

    void SetUp() override
    {
        for (const char* tool : {"sdasz80", "sdldz80", "sz80"})
            if (FindTool(tool).empty())
                GTEST_SKIP() << tool << " is not installed; " << InstallHint;
        if (FindTool(assembler).empty())
            GTEST_SKIP() << assembler << " is not installed; apt-get install -y " << assembler;
    }

    // Assembles `source` in the folder into the binary `output`; returns
    // what the assembler printed.
    std::string Assemble(const std::string& source, const std::string& output)
    {
        if (assembler == "pasmo")
            return RunTool(dir, {FindTool("pasmo"), "--bin", source, output});
        return RunTool(dir, {FindTool("z80asm"), "-o", output, source});
    }
};

TEST_P(ZilogTwin, twin_should_assemble_to_the_machine_code_sdasz80_makes_of_the_source)
{
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Source(routine, ".s")});
    RunTool(dir, {FindTool("sdldz80"), "-i", "routine.ihx", "-b", "_CODE=0x0000", "routine.rel"});
    const Bytes fromSource = ReadIntelHex(dir / "routine.ihx");
    ASSERT_FALSE(fromSource.empty());
    EXPECT_EQ(Assemble(Source(routine, ".asm"), "twin.bin"), "")
        << assembler << " should assemble the twin without a word";
    EXPECT_EQ(ReadFile(dir / "twin.bin"), fromSource);
}

// As the README shows it: the binary stream taken in with incbin, the
// twin with include, the program run in the simulator.
TEST_P(ZilogTwin, twin_should_unpack_a_binary_stream_taken_in_with_incbin)
{
    Bytes data = "\x80" + Bytes(300, 'A') + "zorez";
    for (int i = 0; i < 700; ++i)
        data += static_cast<char>(i * 7 % 251);
    WriteFile(dir / "sprite.bin", data);
    ASSERT_EQ(RunZorez({dir / "sprite.bin", dir / "sprite.zez", "0", "3"}).exitCode, 0);
    WriteFile(dir / "twin.asm", ReadFile(Source(routine, ".asm")));
    std::ostringstream program;
    program << std::hex << "        ld      sp, 0xfff0\n        ld      hl, sprite_packed\n"
            << "        ld      de, 0x" << Plain << "\n        call    " << routine.label << "\n"
            << "        ld      (0x" << Results << "), de\n        halt\n"
            << "sprite_packed:\n        incbin  \"sprite.zez\"\n        include \"twin.asm\"\n";
    WriteFile(dir / "main.asm", program.str());
    EXPECT_EQ(Assemble("main.asm", "main.bin"), "");
    WriteIntelHex(dir / "main.ihx", ReadFile(dir / "main.bin"));
    const Machine m = RunInSimulator(dir, "main.ihx", {{Results, 16}, {Plain, data.size()}});
    EXPECT_EQ(m.Word(Results), Plain + data.size());
    EXPECT_EQ(m.Read(Plain, data.size()), data);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Z80, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Corpus, Z80Routine,
                         testing::Combine(testing::ValuesIn(Routines), testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Routine, Sample>>& info) {
                             return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Routines, ZilogTwin,
                         testing::Combine(testing::ValuesIn(Routines), testing::Values(std::string("pasmo"), std::string("z80asm"))),
                         [](const testing::TestParamInfo<std::tuple<Routine, std::string>>& info) {
                             return std::get<0>(info.param).label + "_" + std::get<1>(info.param);
                         });

}  // namespace

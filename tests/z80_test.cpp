// SPDX-License-Identifier: Zlib
// The depackers on the Z80 itself, in the sz80 simulator: the C depacker
// built by sdcc and the hand-written routines must give back exactly what
// the host decoder gives, also when unpacking in place with the margin
// that zorez-unpack prints. The routines' Zilog-syntax twins must assemble
// to the same machine code. The figures that the routines' headers, the
// README and docs/ print must be what the simulator counts, and the fast routine may
// take no more T-states than the small one on any run, literal stretch or
// escape.
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "doc_figures.h"
#include "support.h"
#include "sz80.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";

// A hand-written routine: its sources in depack/z80/ are named after its
// label, with .s (sdasz80) and .asm (Zilog syntax); from C it is the label
// followed by _z80.
struct Routine {
    std::string label;
    unsigned stackBytes = 0;  // besides the return address, as its header says
};

const Routine Routines[] = {{"zorez_depack", 2}, {"zorez_depack_fast", 0}};

std::string Source(const Routine& routine, const char* extension)
{
    return std::string(ZOREZ_DEPACK_Z80_DIR) + "/" + routine.label + extension;
}

void PrintTo(const Routine& r, std::ostream* os) { *os << r.label; }

// Where the harnesses put things in the simulated 64 KiB.
const unsigned Results = 0x9FF0;  // end pointers, result codes, counts
const unsigned Plain = 0xA000;    // unpacked from the stream where it lies
const unsigned Checked = 0xB000;  // the checked decoder's destination
const unsigned InPlace = 0xC000;  // packed data at the end, unpacked over it
const unsigned InPlaceChecked = 0xD000;
const unsigned AreaSize = 0x1000;
// After the end of each area's output lie GuardBytes, which it must keep.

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
        ASSERT_LE(expected.size() + margin + GuardBytes.size(), AreaSize);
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
            dumps.push_back({area, expected.size() + margin + GuardBytes.size()});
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
          << "        ld      bc, #0x" << GuardBytes.size() << "\n        ldir\n";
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
    for (size_t i = 0; i < GuardBytes.size(); ++i)
        s << (i ? ",#0x" : "#0x") << static_cast<unsigned>(static_cast<unsigned char>(GuardBytes[i]));
    s << "\n";
    WriteFile(dir / "main.s", s.str());
    AssembleRoutine();
    Tool({FindTool("sdasz80"), "-o", "main.rel", "main.s"});
    Tool({FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
    const Machine m = Simulate("main.ihx");
    EXPECT_EQ(m.Word(Results), Plain + n) << "the end pointer";
    EXPECT_EQ(m.Read(Plain, n), expected);
    EXPECT_EQ(m.Read(Plain + n, GuardBytes.size()), GuardBytes) << "written past the end";
    EXPECT_EQ(m.Word(Results + 4), 0x1234u) << "IX kept";
    EXPECT_EQ(m.Word(Results + 6), 0x5678u) << "IY kept";
    // In place: the area's output, then the stream's last `margin` bytes
    // sticking out past it, then the guard.
    EXPECT_EQ(m.Word(Results + 8), InPlace + n) << "the end pointer in place";
    EXPECT_EQ(m.Read(InPlace, n), expected);
    EXPECT_EQ(m.Read(InPlace + n, margin), stream.substr(stream.size() - margin)) << "written past the end";
    EXPECT_EQ(m.Read(InPlace + n + margin, GuardBytes.size()), GuardBytes);
    EXPECT_EQ(m.Word(Results + 10), PackedAt(InPlace) + stream.size() - 2)
        << "HL at the second half of the end marker";
}

// The stack below the return address is filled with a pattern first;
// only the bytes that the header owns to may change.
TEST_P(Z80Routine, routine_should_use_no_more_stack_than_its_header_says)
{
    const unsigned top = 0xfff0, below = 32;
    std::ostringstream s;
    s << std::hex << "        .globl  " << routine.label << "\n        .area   _CODE\n"
      << "        ld      sp, #0x" << top << "\n        ld      hl, #0x" << top - below << "\n"
      << "        ld      b, #0x" << below << "\n        ld      a, #0x5a\n"
      << "1$:     ld      (hl), a\n        inc     hl\n        add     a, #7\n        djnz    1$\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << Plain << "\n"
      << "        call    " << routine.label << "\n        halt\nstream:\n        .include \"listing.asm\"\n";
    WriteFile(dir / "main.s", s.str());
    AssembleRoutine();
    Tool({FindTool("sdasz80"), "-o", "main.rel", "main.s"});
    Tool({FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
    const Machine m = RunInSimulator(dir, "main.ihx", {{top - below, below}, {Plain, expected.size()}});
    EXPECT_EQ(m.Read(Plain, expected.size()), expected);
    // The return address sits just below the top; what lies below it and
    // the routine's own bytes must be the pattern still.
    const unsigned untouched = below - 2 - routine.stackBytes;
    Bytes pattern;
    for (unsigned i = 0, a = 0x5a; i < untouched; ++i, a = (a + 7) & 0xff)
        pattern += static_cast<char>(a);
    EXPECT_EQ(m.Read(top - below, untouched), pattern) << "the stack below the routine's " << routine.stackBytes
                                                       << " bytes";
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

// As docs/routines.md shows it: the binary stream taken in with incbin, the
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

// An asset made for the twin's assembler, taken in with include beside the
// twin: the routine unpacks from its start label, and its constants give
// the sizes of the stream zorez writes.
TEST_P(ZilogTwin, twin_should_unpack_the_asset_made_for_its_assembler)
{
    Bytes data = Bytes(200, '\x80') + "\x80" "A";
    for (int i = 0; i < 600; ++i)
        data += static_cast<char>(i % 3 == 0 ? 0x80 : i * 11 % 256);
    WriteFile(dir / "sprite.bin", data);
    ASSERT_EQ(RunZorez({dir / "sprite.bin", dir / "sprite.zez", "0", "3"}).exitCode, 0);
    const size_t packed = ReadFile(dir / "sprite.zez").size();
    const RunResult made = RunAsset({"-s", assembler, dir / "sprite.bin", dir.path, "sprite", "asm"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    WriteFile(dir / "twin.asm", ReadFile(Source(routine, ".asm")));
    std::ostringstream program;
    program << std::hex << "        ld      sp, 0xfff0\n        ld      hl, sprite_start\n"
            << "        ld      de, 0x" << Plain << "\n        call    " << routine.label << "\n"
            << "        ld      (0x" << Results << "), de\n"
            << "        ld      hl, sprite_unpacked_size\n        ld      (0x" << Results + 2 << "), hl\n"
            << "        ld      hl, sprite_size\n        ld      (0x" << Results + 4 << "), hl\n"
            << "        ld      hl, sprite_end - sprite_start\n        ld      (0x" << Results + 6 << "), hl\n"
            << "        halt\n"
            << "        include \"sprite." << assembler << ".z80\"\n        include \"twin.asm\"\n";
    WriteFile(dir / "main.asm", program.str());
    EXPECT_EQ(Assemble("main.asm", "main.bin"), "");
    WriteIntelHex(dir / "main.ihx", ReadFile(dir / "main.bin"));
    const Machine m = RunInSimulator(dir, "main.ihx", {{Results, 16}, {Plain, data.size()}});
    EXPECT_EQ(m.Word(Results), Plain + data.size());
    EXPECT_EQ(m.Read(Plain, data.size()), data);
    EXPECT_EQ(m.Word(Results + 2), data.size()) << "sprite_unpacked_size";
    EXPECT_EQ(m.Word(Results + 4), packed) << "sprite_size";
    EXPECT_EQ(m.Word(Results + 6), packed) << "sprite_end - sprite_start";
}

// Runs of 124 to 140 bytes, where the fast routine turns from pairs of
// stores to blocks of eight, of 0x41 and 0x42 by turns and then of 0x80.
std::vector<Sample> BlockFillSamples()
{
    Bytes around, markers;
    for (size_t n = 124; n <= 140; ++n)
        around += Bytes(n, static_cast<char>('A' + n % 2));
    for (size_t n : {128, 129, 130, 137, 251})
        markers += Bytes(n, '\x80') + "-";
    return {{"runs_of_124_to_140", around}, {"marker_runs_of_128_to_251", markers}};
}

// The token shapes whose cost the headers give, as the target benchmark
// measures them: a unit repeated, each unit unlike its neighbours, so the
// stream holds the unit's tokens once a unit; a shape's cost is the
// difference between the runs over UnitsMany and UnitsFew units, divided
// by the difference.
const int UnitsFew = 2;
const int UnitsMany = 10;

// n bytes of one value, 0x41 and 0x42 by turns.
Bytes RunUnits(size_t n, int units)
{
    Bytes data;
    for (int u = 0; u < units; ++u)
        data += Bytes(n, static_cast<char>('A' + u % 2));
    return data;
}

// k literals, then a run of two (0xc1 and 0xc2 by turns) to end them.
Bytes StretchUnits(size_t k, int units)
{
    Bytes data;
    for (int u = 0; u < units; ++u) {
        for (size_t i = 0; i < k; ++i)
            data += static_cast<char>(1 + i % 127);
        data += Bytes(2, static_cast<char>(0xc1 + u % 2));
    }
    return data;
}

// A stream made token by token from a unit's spelling, repeated: 'l' a
// literal (1, 2, 3 and so on within the unit), 'e' an escape, 80 00; each
// unit ends with a run of two (0xc1 and 0xc2 by turns) and the end marker
// closes the stream. Without its escapes the same units are the baseline
// from which the escapes' own cost is taken.
Bytes TokenUnits(const std::string& spelling, int units, bool escapes)
{
    Bytes stream;
    for (int u = 0; u < units; ++u) {
        size_t literals = 0;
        for (char token : spelling) {
            if (token == 'l')
                stream += static_cast<char>(1 + literals++ % 127);
            else if (escapes)
                stream += Bytes("\x80\x00", 2);
        }
        stream += "\x80\x02";
        stream += static_cast<char>(0xc1 + u % 2);
    }
    return stream + EndMarker;
}

// A routine's harness (harness/z80/depack.s, which the target benchmark
// times with too), assembled and linked once, on which streams are then
// timed in one sz80 session: the harness is loaded, then each stream at
// 0x1000, the machine reset and run until the harness halts.
class ShapeTimer {
public:
    ShapeTimer(const TempDir& dir, const Routine& routine) : dir_(dir), label_(routine.label)
    {
        WriteFile(dir_ / (label_ + ".s"),
                  "        .include \"z80/depack.s\"\n        depack_harness " + label_ + "\n");
        RunTool(dir_, {FindTool("sdasz80"), "-o", label_ + "_routine.rel", Source(routine, ".s")});
        RunTool(dir_, {FindTool("sdasz80"), std::string("-I") + ZOREZ_HARNESS_DIR, "-o", label_ + ".rel",
                       label_ + ".s"});
        RunTool(dir_, {FindTool("sdldz80"), "-i", label_ + ".ihx", "-b", "_CODE=0x0000", label_ + ".rel",
                       label_ + "_routine.rel"});
        const std::string rel = ReadFile(dir_ / (label_ + "_routine.rel"));
        std::smatch m;
        if (std::regex_search(rel, m, std::regex(R"(A _CODE size ([0-9A-Fa-f]+))")))
            size = std::stoul(m[1], nullptr, 16);
    }

    // The ticks of a whole run of the harness on each of these streams.
    std::vector<long> Ticks(const std::vector<Bytes>& streams)
    {
        std::ostringstream commands;
        commands << "load \"" << label_ << ".ihx\"\n";
        for (size_t i = 0; i < streams.size(); ++i) {
            const std::string name = label_ + "_" + std::to_string(i) + ".ihx";
            WriteIntelHex(dir_ / name, streams[i], 0x1000);
            commands << "load \"" << name << "\"\nreset\nrun\n";
        }
        commands << "quit\n";
        WriteFile(dir_ / (label_ + ".commands"), commands.str());
        RunOptions here;
        here.workingDirectory = dir_.path;
        const RunResult r = RunProgram(
            {"/bin/sh", "-c", "timeout 60 sz80 < " + label_ + ".commands"}, here);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::vector<long> ticks;
        const std::regex simulated(R"(Halted[^S]*Simulated (\d+) ticks)");
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), simulated); it != std::sregex_iterator(); ++it)
            ticks.push_back(std::stol((*it)[1]));
        EXPECT_EQ(ticks.size(), streams.size()) << r.out;
        ticks.resize(streams.size(), -1);
        return ticks;
    }

    unsigned long size = 0;  // the routine's bytes, from its object

private:
    const TempDir& dir_;
    std::string label_;
};

// The binary stream that zorez makes of `data`.
Bytes PackBinary(const TempDir& dir, const Bytes& data)
{
    WriteFile(dir / "shape.bin", data);
    const RunResult r = RunZorez({dir / "shape.bin", dir / "shape.zez", "0", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ReadFile(dir / "shape.zez");
}

// A shape by its inputs over UnitsFew and UnitsMany units, or by its
// streams when they are made token by token.
struct Shape {
    std::string name;
    Bytes few, many;
    bool streams = false;
};

// The cost of one unit of each shape, timed on `routine`.
std::vector<double> ShapeCosts(const TempDir& dir, const Routine& routine, const std::vector<Shape>& shapes,
                               unsigned long* size = nullptr)
{
    std::vector<Bytes> streams;
    for (const Shape& shape : shapes) {
        streams.push_back(shape.streams ? shape.few : PackBinary(dir, shape.few));
        streams.push_back(shape.streams ? shape.many : PackBinary(dir, shape.many));
    }
    ShapeTimer timer(dir, routine);
    if (size)
        *size = timer.size;
    const std::vector<long> ticks = timer.Ticks(streams);
    std::vector<double> costs;
    for (size_t i = 0; i < shapes.size(); ++i)
        costs.push_back(static_cast<double>(ticks[2 * i + 1] - ticks[2 * i]) / (UnitsMany - UnitsFew));
    return costs;
}

// What each routine's header, the README and docs/routines.md print about it.
struct Figures {
    Routine routine;
    unsigned long bytes;
    const char* perLiteral;  // T-states for each literal of a stretch of 64
    const char* perRunByte;  // for each byte of a run of 251
    int escape;              // for an escape between two runs
};

void PrintTo(const Figures& f, std::ostream* os) { *os << f.routine.label; }

const Figures Documented[] = {
    {{"zorez_depack"}, 32, "42.00", "20.42", 83},
    {{"zorez_depack_fast"}, 119, "31.25", "15.30", 78},
};

class Z80Figures : public testing::TestWithParam<Figures> {
protected:
    TempDir dir;

    void SetUp() override
    {
        for (const char* tool : {"sdasz80", "sdldz80", "sz80"})
            if (FindTool(tool).empty())
                GTEST_SKIP() << tool << " is not installed; " << InstallHint;
    }
};

TEST_P(Z80Figures, simulator_should_count_the_documented_size_and_costs)
{
    const Figures& f = GetParam();
    unsigned long size = 0;
    const std::vector<double> costs = ShapeCosts(
        dir, f.routine,
        {{"stretch_of_64", StretchUnits(64, UnitsFew), StretchUnits(64, UnitsMany)},
         {"run_of_2", RunUnits(2, UnitsFew), RunUnits(2, UnitsMany)},
         {"run_of_251", RunUnits(251, UnitsFew), RunUnits(251, UnitsMany)},
         {"escape", TokenUnits("e", UnitsFew, true), TokenUnits("e", UnitsMany, true), true}},
        &size);
    EXPECT_EQ(size, f.bytes);
    EXPECT_EQ(TwoDecimals((costs[0] - costs[1]) / 64), f.perLiteral) << "a stretch of 64, its run of 2 taken off";
    EXPECT_EQ(TwoDecimals(costs[2] / 251), f.perRunByte) << "a run of 251";
    EXPECT_EQ(costs[3] - costs[1], f.escape) << "an escape, the run of 2 after it taken off";
}

TEST_P(Z80Figures, headers_of_source_and_twin_should_print_the_figures)
{
    const Figures& f = GetParam();
    for (const char* extension : {".s", ".asm"}) {
        const std::string header = Prose(ReadFile(Source(f.routine, extension)));
        SCOPED_TRACE(f.routine.label + extension);
        EXPECT_NE(header.find(" " + std::to_string(f.bytes) + " bytes. "), std::string::npos);
        EXPECT_NE(header.find(std::string(" ") + f.perLiteral + " for each literal of a stretch of 64"),
                  std::string::npos);
        EXPECT_NE(header.find(std::string(" ") + f.perRunByte + " for each byte of a run of 251"), std::string::npos);
        EXPECT_NE(header.find(" an escape " + std::to_string(f.escape)), std::string::npos);
    }
}

TEST_P(Z80Figures, readme_tables_should_print_the_figures)
{
    const Figures& f = GetParam();
    const std::string readme = ZOREZ_README;
    const std::string routines = readme.substr(0, readme.rfind('/')) + "/docs/routines.md";
    // The README's table of the routines; the routines' page's, and its
    // table of the Z80 routines, whose first column is the source's name.
    for (const auto& [document, tables] : {std::pair<std::string, int>{readme, 1}, {routines, 2}}) {
        std::istringstream text(ReadFile(document));
        int rows = 0;
        for (std::string line; std::getline(text, line);) {
            if (line.find("| `z80/" + f.routine.label + ".s` |") == std::string::npos
                && line.rfind("| `" + f.routine.label + ".s` |", 0) != 0)
                continue;
            ++rows;
            EXPECT_NE(line.find("| " + std::to_string(f.bytes) + " bytes |"), std::string::npos) << line;
            EXPECT_NE(line.find(std::string("| ") + f.perLiteral + " "), std::string::npos) << line;
            EXPECT_NE(line.find(std::string("| ") + f.perRunByte + " "), std::string::npos) << line;
        }
        EXPECT_EQ(rows, tables) << document;
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, Z80Figures, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<Figures>& info) { return info.param.routine.label; });

// Every size that any installed source or header, the README, docs/ or a
// manual page states for the routine (by its source's name, its twin's,
// its label or its C name) is the one the simulator measures above, and
// the documents a user reads for it state it.
class Z80DocumentedSize : public testing::TestWithParam<Figures> {};

TEST_P(Z80DocumentedSize, every_document_should_state_the_measured_size)
{
    const Figures& f = GetParam();
    const std::string label = f.routine.label;
    std::set<std::string> stating;
    for (const SizeCheck& c : SizeChecks(FigureDocuments(), "z80",
                                         {{label + ".s", f.bytes}, {label + ".asm", f.bytes}, {label, f.bytes},
                                          {label + "_z80", f.bytes}})) {
        EXPECT_EQ(c.stated.bytes, c.measured) << c.stated.document << " says: " << c.stated.text.substr(0, 160);
        stating.insert(c.stated.document.substr(c.stated.document.rfind('/') + 1));
    }
    for (const std::string& document :
         {label + ".s", label + ".asm", std::string("zorez_depack_z80.h"), std::string("routines.md"),
          std::string("README.md")})
        EXPECT_EQ(stating.count(document), 1u) << document << " should state the size";
}

INSTANTIATE_TEST_SUITE_P(Routines, Z80DocumentedSize, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<Figures>& info) { return info.param.routine.label; });

// The fast routine against the small one on every run length and on
// every literal stretch of 1 to 72 literals (nine passes of the fast one's
// unrolled test), a stretch costing what it adds to the run of 2 that ends
// it.
TEST(Z80FastRoutine, should_take_no_more_t_states_than_the_small_one_on_any_run_or_literal_stretch)
{
    for (const char* tool : {"sdasz80", "sdldz80", "sz80"})
        if (FindTool(tool).empty())
            GTEST_SKIP() << tool << " is not installed; " << InstallHint;
    TempDir dir;
    std::vector<Shape> shapes;
    for (size_t n = 2; n <= 251; ++n)
        shapes.push_back({"a run of " + std::to_string(n), RunUnits(n, UnitsFew), RunUnits(n, UnitsMany)});
    const size_t runs = shapes.size();
    for (size_t k = 1; k <= 72; ++k)
        shapes.push_back({"a stretch of " + std::to_string(k) + " literals", StretchUnits(k, UnitsFew),
                          StretchUnits(k, UnitsMany)});
    const std::vector<double> small = ShapeCosts(dir, Routines[0], shapes);
    const std::vector<double> fast = ShapeCosts(dir, Routines[1], shapes);
    ASSERT_EQ(small.size(), shapes.size());
    ASSERT_EQ(fast.size(), shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        // A run of 2 ends each stretch: its cost is taken off.
        const double smallCost = i < runs ? small[i] : small[i] - small[0];
        const double fastCost = i < runs ? fast[i] : fast[i] - fast[0];
        EXPECT_GT(fastCost, 0) << shapes[i].name;
        EXPECT_LE(fastCost, smallCost) << shapes[i].name;
    }
}

// The fast routine against the small one on escapes: one between two
// runs, one after each place of the fast one's eight unrolled literal
// tests and after its JP back, escapes by turns with literals (as zorez
// writes 80 01 80 02 ...) and escapes back to back (80 00 80 00, which
// zorez never writes, making a run of 80 80, but which either routine
// takes). What the escapes cost is their units' cost less that of the
// same units without them.
TEST(Z80FastRoutine, should_take_no_more_t_states_than_the_small_one_on_any_escape)
{
    for (const char* tool : {"sdasz80", "sdldz80", "sz80"})
        if (FindTool(tool).empty())
            GTEST_SKIP() << tool << " is not installed; " << InstallHint;
    struct Case {
        std::string name, spelling;
    };
    std::vector<Case> cases = {
        {"an escape between two runs", "e"},
        {"an escape, then a stretch of 9 literals", "elllllllll"},
        {"four escapes by turns with literals, an escape first", "elelelel"},
        {"four escapes by turns with literals, a literal first", "lelelele"},
        {"two escapes back to back", "ee"},
        {"five escapes back to back", "eeeee"},
        {"two escapes back to back amid literals", "llleelll"},
    };
    for (size_t k = 1; k <= 9; ++k) {
        const std::string literals = std::to_string(k) + (k == 1 ? " literal" : " literals");
        cases.push_back({"an escape after " + literals + ", 3 after it", std::string(k, 'l') + "elll"});
    }
    TempDir dir;
    std::vector<Shape> shapes;
    for (const Case& c : cases) {
        shapes.push_back(
            {c.name, TokenUnits(c.spelling, UnitsFew, true), TokenUnits(c.spelling, UnitsMany, true), true});
        shapes.push_back({c.name + " without its escapes", TokenUnits(c.spelling, UnitsFew, false),
                          TokenUnits(c.spelling, UnitsMany, false), true});
    }
    const std::vector<double> small = ShapeCosts(dir, Routines[0], shapes);
    const std::vector<double> fast = ShapeCosts(dir, Routines[1], shapes);
    ASSERT_EQ(small.size(), shapes.size());
    ASSERT_EQ(fast.size(), shapes.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const double smallCost = small[2 * i] - small[2 * i + 1];
        const double fastCost = fast[2 * i] - fast[2 * i + 1];
        EXPECT_GT(fastCost, 0) << cases[i].name;
        EXPECT_LE(fastCost, smallCost) << cases[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Z80, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Corpus, Z80Routine,
                         testing::Combine(testing::ValuesIn(Routines), testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Routine, Sample>>& info) {
                             return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(BlockFill, Z80Routine,
                         testing::Combine(testing::ValuesIn(Routines), testing::ValuesIn(BlockFillSamples())),
                         [](const testing::TestParamInfo<std::tuple<Routine, Sample>>& info) {
                             return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Routines, ZilogTwin,
                         testing::Combine(testing::ValuesIn(Routines), testing::Values(std::string("pasmo"), std::string("z80asm"))),
                         [](const testing::TestParamInfo<std::tuple<Routine, std::string>>& info) {
                             return std::get<0>(info.param).label + "_" + std::get<1>(info.param);
                         });

}  // namespace

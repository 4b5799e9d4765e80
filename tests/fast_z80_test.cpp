// SPDX-License-Identifier: Zlib
// The Z80 turbo routine, zorez_depack_turbo, which fills runs with PUSH
// while the interrupts are off, in the sz80 simulator: it must give back
// what the host decoder gives, apart and in place with the margin that
// zorez-unpack prints, put the stack pointer, IX and IY back, use no more
// stack than its header says, serve sdcc's C under either calling
// convention, have a Zilog-syntax twin that assembles to the same code, and
// cost what its header and the routines' table print: never more than
// zorez_depack_fast, but on the shapes its header names, and as near the
// floor of bench/floors.md as its header says.
#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "support.h"
#include "sz80.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";
const std::string Turbo = "zorez_depack_turbo";
const std::string Fast = "zorez_depack_fast";
// IX and IY, pushed at the start, besides the return address.
const unsigned TurboStackBytes = 4;

std::string Source(const std::string& label, const char* extension)
{
    return std::string(ZOREZ_DEPACK_Z80_DIR) + "/" + label + extension;
}

// Where the harnesses put things in the simulated 64 KiB.
const unsigned Results = 0x9FF0;  // end pointers and registers
const unsigned Plain = 0xA000;    // unpacked from the stream where it lies
const unsigned InPlace = 0xC000;  // packed data at the end, unpacked over it
const unsigned AreaSize = 0x2000;
const unsigned StackTop = 0xFFF0;
// Bytes after the end of each area's output that must keep what the
// harness put there: neither a run of one value nor the stream's end.
const Bytes Guard = "\x01\x02\x80\x04\x80\xff\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10";

std::string DbLine(const Bytes& bytes)
{
    std::ostringstream s;
    s << std::hex << "        .db     ";
    for (size_t i = 0; i < bytes.size(); ++i)
        s << (i ? ",#0x" : "#0x") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    return s.str() + "\n";
}

// Runs of every length the routine sorts differently: 2 to 40 (the pairs,
// then the stack fill from 8 on), 120 to 140 (a count's sign), 240 to
// 251 (the longest pushes), of 0x41 and 0x42 by turns, and runs of 0x80.
std::vector<Sample> RunSamples()
{
    Bytes shortRuns, middle, longest, markers;
    for (size_t n = 2; n <= 40; ++n)
        shortRuns += Bytes(n, static_cast<char>('A' + n % 2)) + "-";
    for (size_t n = 120; n <= 140; ++n)
        middle += Bytes(n, static_cast<char>('A' + n % 2));
    for (size_t n = 240; n <= 251; ++n)
        longest += Bytes(n, static_cast<char>('A' + n % 2));
    for (size_t n : {7, 8, 9, 10, 11, 12, 128, 129, 130, 250, 251})
        markers += Bytes(n, '\x80') + "-";
    return {{"runs_of_2_to_40", shortRuns},
            {"runs_of_120_to_140", middle},
            {"runs_of_240_to_251", longest},
            {"marker_runs_of_7_to_251", markers}};
}

std::vector<Sample> Samples()
{
    std::vector<Sample> samples = Corpus();
    for (const Sample& s : RunSamples())
        samples.push_back(s);
    return samples;
}

class Z80Turbo : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Bytes stream, expected;
    size_t margin = 0;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "sdcc", "sdasz80", "sdldz80", "sz80");
        const Packed packed = PackSample(dir, GetParam().data);
        ASSERT_FALSE(HasFailure());
        stream = packed.stream;
        expected = packed.expected;
        margin = packed.margin;
        ASSERT_LE(expected.size() + margin + Guard.size(), AreaSize);
    }

    unsigned PackedAt(unsigned area) const
    {
        return area + static_cast<unsigned>(expected.size() + margin - stream.size());
    }

    // Assembles main.s with the routine and links them at 0.
    void Link()
    {
        RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Source(Turbo, ".s")});
        RunTool(dir, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
    }
};

TEST_P(Z80Turbo, routine_should_unpack_as_the_host_does_apart_and_in_place_and_put_sp_ix_iy_back)
{
    const size_t n = expected.size();
    std::ostringstream s;
    s << std::hex << "        .globl  " << Turbo << "\n        .area   _CODE\n        di\n"
      << "        ld      sp, #0x" << StackTop << "\n";
    for (unsigned guardAt : {Plain + static_cast<unsigned>(n), InPlace + static_cast<unsigned>(n + margin)})
        s << "        ld      hl, #guard\n        ld      de, #0x" << guardAt << "\n"
          << "        ld      bc, #0x" << Guard.size() << "\n        ldir\n";
    s << "        ld      ix, #0x1234\n        ld      iy, #0x5678\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << Plain << "\n"
      << "        call    " << Turbo << "\n        ld      (0x" << Results << "), de\n"
      << "        ld      (0x" << Results + 2 << "), sp\n"
      << "        ld      (0x" << Results + 4 << "), ix\n        ld      (0x" << Results + 6 << "), iy\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << PackedAt(InPlace) << "\n"
      << "        ld      bc, #0x" << stream.size() << "\n        ldir\n"
      << "        ld      hl, #0x" << PackedAt(InPlace) << "\n        ld      de, #0x" << InPlace << "\n"
      << "        call    " << Turbo << "\n        ld      (0x" << Results + 8 << "), de\n"
      << "        ld      (0x" << Results + 10 << "), hl\n        ld      (0x" << Results + 12 << "), sp\n"
      << "        halt\nstream:\n        .include \"listing.asm\"\nguard:\n"
      << DbLine(Guard);
    WriteFile(dir / "main.s", s.str());
    Link();
    std::vector<Region> dumps = {{Results, 16}};
    for (unsigned area : {Plain, InPlace})
        dumps.push_back({area, n + margin + Guard.size()});
    const Machine m = RunInSimulator(dir, "main.ihx", dumps, Z80CpuAnyStack);
    EXPECT_EQ(m.Word(Results), Plain + n) << "the end pointer";
    EXPECT_EQ(m.Read(Plain, n), expected);
    EXPECT_EQ(m.Read(Plain + n, Guard.size()), Guard) << "written past the end";
    EXPECT_EQ(m.Word(Results + 2), StackTop) << "SP put back";
    EXPECT_EQ(m.Word(Results + 4), 0x1234u) << "IX kept";
    EXPECT_EQ(m.Word(Results + 6), 0x5678u) << "IY kept";
    EXPECT_EQ(m.Word(Results + 8), InPlace + n) << "the end pointer in place";
    EXPECT_EQ(m.Read(InPlace, n), expected);
    EXPECT_EQ(m.Read(InPlace + n, margin), stream.substr(stream.size() - margin)) << "written past the end";
    EXPECT_EQ(m.Read(InPlace + n + margin, Guard.size()), Guard);
    EXPECT_EQ(m.Word(Results + 10), PackedAt(InPlace) + stream.size() - 2)
        << "HL at the second half of the end marker";
    EXPECT_EQ(m.Word(Results + 12), StackTop) << "SP put back after unpacking in place";
}

// The stack below the return address is filled with a pattern first;
// only the bytes that the header owns to may change.
TEST_P(Z80Turbo, routine_should_use_no_more_stack_than_its_header_says)
{
    const unsigned below = 32;
    std::ostringstream s;
    s << std::hex << "        .globl  " << Turbo << "\n        .area   _CODE\n        di\n"
      << "        ld      sp, #0x" << StackTop << "\n        ld      hl, #0x" << StackTop - below << "\n"
      << "        ld      b, #0x" << below << "\n        ld      a, #0x5a\n"
      << "1$:     ld      (hl), a\n        inc     hl\n        add     a, #7\n        djnz    1$\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << Plain << "\n"
      << "        call    " << Turbo << "\n        halt\nstream:\n        .include \"listing.asm\"\n";
    WriteFile(dir / "main.s", s.str());
    Link();
    const Machine m =
        RunInSimulator(dir, "main.ihx", {{StackTop - below, below}, {Plain, expected.size()}}, Z80CpuAnyStack);
    EXPECT_EQ(m.Read(Plain, expected.size()), expected);
    const unsigned untouched = below - 2 - TurboStackBytes;
    Bytes pattern;
    for (unsigned i = 0, a = 0x5a; i < untouched; ++i, a = (a + 7) & 0xff)
        pattern += static_cast<char>(a);
    EXPECT_EQ(m.Read(StackTop - below, untouched), pattern)
        << "the stack below the routine's " << TurboStackBytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Samples, Z80Turbo, testing::ValuesIn(Samples()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// Where a run lands in memory: across a 256-byte page of the destination,
// ending exactly at the end of memory, and either side of the length from
// which the stack fills it, odd and even (the two lengths sort runs into
// different pushes). Each output lies between guards, the one before it
// always, the one after it where memory goes on; the routine returns one
// past the output, 0 at the end of memory.
struct Landing {
    std::string name;
    size_t literals;  // before the run
    size_t n;         // the run's length
    unsigned at;      // where the output starts
};

const std::vector<Landing> Landings = {
    {"run_of_7_before_the_stack_fill", 1, 7, 0xA000},
    {"run_of_8_the_first_even_stack_fill", 1, 8, 0xA000},
    {"run_of_9_the_first_odd_stack_fill", 1, 9, 0xA000},
    {"even_run_across_a_page", 3, 40, 0xA0F0},
    {"odd_run_across_a_page", 3, 41, 0xA0F0},
    {"odd_run_ending_at_a_page", 3, 13, 0xA0F0},
    {"even_run_ending_at_the_end_of_memory", 3, 250, 0x10000 - 3 - 250},
    {"odd_run_ending_at_the_end_of_memory", 3, 251, 0x10000 - 3 - 251},
    {"odd_run_of_9_ending_at_the_end_of_memory", 2, 9, 0x10000 - 2 - 9},
};

class Z80TurboLanding : public testing::TestWithParam<Landing> {};

TEST_P(Z80TurboLanding, routine_should_fill_the_run_where_it_lands_and_nothing_around_it)
{
    SKIP_UNLESS_TOOLS(InstallHint, "sdcc", "sdasz80", "sdldz80", "sz80");
    const Landing& c = GetParam();
    TempDir dir;
    Bytes data;
    for (size_t i = 0; i < c.literals; ++i)
        data += static_cast<char>('a' + i);
    data += Bytes(c.n, 'Z');
    const Packed packed = PackSample(dir, data);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(packed.expected, data);
    const unsigned end = c.at + static_cast<unsigned>(data.size());
    const bool after = end < 0x10000;
    const unsigned before = c.at - static_cast<unsigned>(Guard.size());
    const unsigned results = 0x7000;  // the stack below 0x8000, the outputs above
    std::ostringstream s;
    s << std::hex << "        .globl  " << Turbo << "\n        .area   _CODE\n        di\n"
      << "        ld      sp, #0x8000\n        ld      hl, #guard\n        ld      de, #0x" << before
      << "\n        ld      bc, #0x" << Guard.size() << "\n        ldir\n";
    if (after)
        s << "        ld      hl, #guard\n        ld      de, #0x" << end << "\n        ld      bc, #0x" << Guard.size()
          << "\n        ldir\n";
    s << "        ld      hl, #stream\n        ld      de, #0x" << c.at << "\n        call    " << Turbo << "\n"
      << "        ld      (0x" << results << "), de\n        ld      (0x" << results + 2 << "), sp\n"
      << "        halt\nstream:\n        .include \"listing.asm\"\nguard:\n" << DbLine(Guard);
    WriteFile(dir / "main.s", s.str());
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Source(Turbo, ".s")});
    RunTool(dir, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
    RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
    // From a line of 16 on, so that a dump up to the end of memory ends there.
    const unsigned from = before & ~0xFu;
    const unsigned to = after ? end + static_cast<unsigned>(Guard.size()) : 0x10000;
    const std::vector<Region> dumps = {{results, 4}, {from, std::min(to - from + 15, 0x10000 - from)}};
    const Machine m = RunInSimulator(dir, "main.ihx", dumps, Z80CpuAnyStack);
    EXPECT_EQ(m.Word(results), end & 0xFFFF) << "the end pointer";
    EXPECT_EQ(m.Word(results + 2), 0x8000u) << "SP put back";
    EXPECT_EQ(m.Read(c.at, data.size()), data);
    EXPECT_EQ(m.Read(before, Guard.size()), Guard) << "written before the output";
    if (after) {
        EXPECT_EQ(m.Read(end, Guard.size()), Guard) << "written past the end";
    }
}

INSTANTIATE_TEST_SUITE_P(Landings, Z80TurboLanding, testing::ValuesIn(Landings),
                         [](const testing::TestParamInfo<Landing>& info) { return info.param.name; });

// From C through zorez_depack_z80.h, built with each of sdcc's calling
// conventions, the interrupts turned off around the call as the header
// asks.
class Z80TurboHeader : public testing::TestWithParam<std::tuple<int, Sample>> {};

TEST_P(Z80TurboHeader, routine_should_serve_sdcc_c_through_the_header_under_either_calling_convention)
{
    SKIP_UNLESS_TOOLS(InstallHint, "sdcc", "sdasz80", "sdldz80", "sz80");
    TempDir dir;
    const std::string convention = std::to_string(std::get<0>(GetParam()));
    const Packed packed = PackSample(dir, std::get<1>(GetParam()).data);
    ASSERT_FALSE(HasFailure());
    std::ostringstream c;
    c << std::hex << "#include \"zorez_depack_z80.h\"\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "void main(void)\n{\n    unsigned char *end;\n    __asm di __endasm;\n"
      << "    end = " << Turbo << "_z80(stream, (unsigned char *)0x" << Plain << ");\n"
      << "    __asm ei __endasm;\n"
      << "    *(unsigned char *volatile *)0x" << Results << " = end;\n}\n";
    WriteFile(dir / "main.c", c.str());
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Source(Turbo, ".s")});
    const std::string warnings = RunTool(dir, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "--std-c89", "-I",
                                               ZOREZ_DEPACK_Z80_DIR, "-c", "main.c", "-o", "main.rel"});
    EXPECT_EQ(warnings, "") << "sdcc should take the header without a word";
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "main.rel", "routine.rel", "-o", "main.ihx"});
    const Machine m =
        RunInSimulator(dir, "main.ihx", {{Results, 16}, {Plain, packed.expected.size()}}, Z80CpuAnyStack);
    EXPECT_EQ(m.Word(Results), Plain + packed.expected.size());
    EXPECT_EQ(m.Read(Plain, packed.expected.size()), packed.expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, Z80TurboHeader, testing::Combine(testing::Values(0, 1), testing::ValuesIn(Samples())),
                         [](const testing::TestParamInfo<std::tuple<int, Sample>>& info) {
                             return "sdcccall_" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The Zilog-syntax twin, with pasmo and with z80asm.
class Z80TurboTwin : public testing::TestWithParam<std::string> {
protected:
    TempDir dir;
    const std::string assembler = GetParam();

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "sdasz80", "sdldz80", "sz80");
        SKIP_UNLESS_TOOLS("apt-get install -y " + assembler, assembler);
    }

    std::string Assemble(const std::string& source, const std::string& output)
    {
        if (assembler == "pasmo")
            return RunTool(dir, {FindTool("pasmo"), "--bin", source, output});
        return RunTool(dir, {FindTool("z80asm"), "-o", output, source});
    }
};

TEST_P(Z80TurboTwin, twin_should_assemble_to_the_machine_code_sdasz80_makes_of_the_source)
{
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Source(Turbo, ".s")});
    RunTool(dir, {FindTool("sdldz80"), "-i", "routine.ihx", "-b", "_CODE=0x0000", "routine.rel"});
    const Bytes fromSource = ReadIntelHex(dir / "routine.ihx");
    ASSERT_FALSE(fromSource.empty());
    EXPECT_EQ(Assemble(Source(Turbo, ".asm"), "twin.bin"), "")
        << assembler << " should assemble the twin without a word";
    EXPECT_EQ(ReadFile(dir / "twin.bin"), fromSource);
}

// The binary stream taken in with incbin, the twin with include, placed
// after the stream so that its own jump table lies elsewhere than at 0.
TEST_P(Z80TurboTwin, twin_should_unpack_a_binary_stream_taken_in_with_incbin)
{
    Bytes data = "\x80" + Bytes(300, 'A') + "zorez" + Bytes(11, 'B') + Bytes(10, 'C') + Bytes(251, '\x80');
    for (int i = 0; i < 700; ++i)
        data += static_cast<char>(i * 7 % 251);
    WriteFile(dir / "sprite.bin", data);
    ASSERT_EQ(RunZorez({dir / "sprite.bin", dir / "sprite.zez", "0", "3"}).exitCode, 0);
    WriteFile(dir / "twin.asm", ReadFile(Source(Turbo, ".asm")));
    std::ostringstream program;
    program << std::hex << "        di\n        ld      sp, 0x" << StackTop << "\n        ld      hl, sprite_packed\n"
            << "        ld      de, 0x" << Plain << "\n        call    " << Turbo << "\n"
            << "        ld      (0x" << Results << "), de\n        ld      (0x" << Results + 2 << "), sp\n"
            << "        halt\nsprite_packed:\n        incbin  \"sprite.zez\"\n        include \"twin.asm\"\n";
    WriteFile(dir / "main.asm", program.str());
    EXPECT_EQ(Assemble("main.asm", "main.bin"), "");
    WriteIntelHex(dir / "main.ihx", ReadFile(dir / "main.bin"));
    const Machine m = RunInSimulator(dir, "main.ihx", {{Results, 16}, {Plain, data.size()}}, Z80CpuAnyStack);
    EXPECT_EQ(m.Word(Results), Plain + data.size());
    EXPECT_EQ(m.Word(Results + 2), StackTop);
    EXPECT_EQ(m.Read(Plain, data.size()), data);
}

INSTANTIATE_TEST_SUITE_P(Assemblers, Z80TurboTwin, testing::Values(std::string("pasmo"), std::string("z80asm")),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// The token shapes, timed as the target benchmark times them: a unit
// repeated, each unit unlike its neighbours; a shape's cost is the
// difference between the runs over UnitsMany and UnitsFew units, divided
// by the difference.
const int UnitsFew = 2;
const int UnitsMany = 10;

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

// A stream made token by token: 'l' a literal, 'e' an escape (80 00),
// each unit ended by a run of two; without its escapes, the baseline.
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
    return stream + "\x80\xff\x80\xff";
}

Bytes PackBinary(const TempDir& dir, const Bytes& data)
{
    WriteFile(dir / "shape.bin", data);
    const RunResult r = RunZorez({dir / "shape.bin", dir / "shape.zez", "0", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return ReadFile(dir / "shape.zez");
}

struct Shape {
    std::string name;
    Bytes few, many;
    bool streams = false;  // few and many are streams already
};

// The whole runs' ticks of a harness that calls `label` on each stream
// (at 0x1000, the output at 0x8000), in one sz80 session with no stack
// limit; the routine's size from its object.
std::vector<long> Ticks(const TempDir& dir, const std::string& label, const std::vector<Bytes>& streams,
                        unsigned long* size)
{
    std::ostringstream s;
    s << "        .globl  " << label << "\n        .area   _CODE\n        di\n        ld      sp, #0xfff0\n"
      << "        ld      hl, #0x1000\n        ld      de, #0x8000\n        call    " << label << "\n"
      << "        halt\n";
    WriteFile(dir / (label + ".s"), s.str());
    RunTool(dir, {FindTool("sdasz80"), "-o", label + "_routine.rel", Source(label, ".s")});
    RunTool(dir, {FindTool("sdasz80"), "-o", label + ".rel", label + ".s"});
    RunTool(dir, {FindTool("sdldz80"), "-i", label + ".ihx", "-b", "_CODE=0x0000", label + ".rel",
                  label + "_routine.rel"});
    if (size) {
        const std::string rel = ReadFile(dir / (label + "_routine.rel"));
        std::smatch m;
        if (std::regex_search(rel, m, std::regex(R"(A _CODE size ([0-9A-Fa-f]+))")))
            *size = std::stoul(m[1], nullptr, 16);
    }
    std::ostringstream commands;
    commands << "sp_limit=0\nload \"" << label << ".ihx\"\n";
    for (size_t i = 0; i < streams.size(); ++i) {
        const std::string name = label + "_" + std::to_string(i) + ".ihx";
        WriteIntelHex(dir / name, streams[i], 0x1000);
        commands << "load \"" << name << "\"\nreset\nrun\n";
    }
    commands << "quit\n";
    WriteFile(dir / (label + ".commands"), commands.str());
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunProgram({"/bin/sh", "-c", "timeout 60 sz80 < " + label + ".commands"}, here);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<long> ticks;
    const std::regex simulated(R"(Halted[^S]*Simulated (\d+) ticks)");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), simulated); it != std::sregex_iterator(); ++it)
        ticks.push_back(std::stol((*it)[1]));
    EXPECT_EQ(ticks.size(), streams.size()) << r.out;
    ticks.resize(streams.size(), -1);
    return ticks;
}

// The cost of one unit of each shape, timed on the routine `label`.
std::vector<double> ShapeCosts(const TempDir& dir, const std::string& label, const std::vector<Shape>& shapes,
                               unsigned long* size = nullptr)
{
    std::vector<Bytes> streams;
    for (const Shape& shape : shapes) {
        streams.push_back(shape.streams ? shape.few : PackBinary(dir, shape.few));
        streams.push_back(shape.streams ? shape.many : PackBinary(dir, shape.many));
    }
    const std::vector<long> ticks = Ticks(dir, label, streams, size);
    std::vector<double> costs;
    for (size_t i = 0; i < shapes.size(); ++i)
        costs.push_back(static_cast<double>(ticks[2 * i + 1] - ticks[2 * i]) / (UnitsMany - UnitsFew));
    return costs;
}

// What the header and the routines' tables print.
struct TurboFigures {
    unsigned long bytes = 422;
    const char* perLiteral = "31.25";  // for each literal of a stretch of 64
    const char* perRunByte = "6.22";   // for each byte of a run of 251
    int escape = 98;                   // an escape between two runs
    int run251 = 1560;                 // a run of 251
    size_t longestShortRun = 7;        // the longest run not filled with PUSH
    int shortRunExtra = 8;             // what a run of 2 to 7 costs more than with zorez_depack_fast
    int escapeExtra = 20;              // what an escape costs more than with zorez_depack_fast
    size_t halfFrom = 34;              // from this run on it takes less than half as long (and 32 too)
    // A run of n from 8 on: evenFixed + 5.5 * n when n is even, oddFixed + 5.5 * n when odd.
    double evenFixed = 176;
    double oddFixed = 179.5;
    int overFloor = 18;                // what an even run of 8 or more costs above a stack fill's floor
    size_t withinFrom = 8;             // from this run on within 1.2 times the floor
    const char* ratio8 = "1.19";       // the ratios to the floor of the runs of 8, 16 and 32
    const char* ratio16 = "1.07";
    const char* ratio32 = "1.05";
} const Documented;

// A figure as the header writes it: 193, 187.5.
std::string Figure(double value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

// The floor of a run of n on the Z80 with the interrupts off, as
// bench/floors.md works it out: the lesser of an unrolled LD (DE),A /
// INC DE and a stack fill, whose floor counts the register moves it
// forces.
double StackFillFloor(size_t n) { return 158 + 5.5 * static_cast<double>(n); }
double TurboFloor(size_t n) { return std::min(81 + 13.0 * static_cast<double>(n), StackFillFloor(n)); }

class Z80TurboFigures : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override { SKIP_UNLESS_TOOLS(InstallHint, "sdasz80", "sdldz80", "sz80"); }
};

TEST_F(Z80TurboFigures, simulator_should_count_the_documented_size_and_costs)
{
    unsigned long size = 0;
    const std::vector<double> costs = ShapeCosts(
        dir, Turbo,
        {{"stretch_of_64", StretchUnits(64, UnitsFew), StretchUnits(64, UnitsMany)},
         {"run_of_2", RunUnits(2, UnitsFew), RunUnits(2, UnitsMany)},
         {"run_of_251", RunUnits(251, UnitsFew), RunUnits(251, UnitsMany)},
         {"escape", TokenUnits("e", UnitsFew, true), TokenUnits("e", UnitsMany, true), true}},
        &size);
    EXPECT_EQ(size, Documented.bytes);
    EXPECT_EQ(TwoDecimals((costs[0] - costs[1]) / 64), Documented.perLiteral)
        << "a stretch of 64, its run of 2 taken off";
    EXPECT_EQ(costs[2], Documented.run251) << "a run of 251";
    EXPECT_EQ(TwoDecimals(costs[2] / 251), Documented.perRunByte) << "a run of 251";
    EXPECT_EQ(costs[3] - costs[1], Documented.escape) << "an escape, the run of 2 after it taken off";
}

TEST_F(Z80TurboFigures, headers_of_source_and_twin_should_print_the_figures)
{
    for (const char* extension : {".s", ".asm"}) {
        const std::string header = Prose(ReadFile(Source(Turbo, extension)));
        SCOPED_TRACE(Turbo + extension);
        EXPECT_NE(header.find(" " + std::to_string(Documented.bytes) + " bytes. "), std::string::npos);
        EXPECT_NE(header.find(std::string(" ") + Documented.perLiteral + " for each literal of a stretch of 64"),
                  std::string::npos);
        EXPECT_NE(header.find(std::string(" ") + Documented.perRunByte + " for each byte of a run of 251"),
                  std::string::npos);
        EXPECT_NE(header.find(" " + std::to_string(Documented.run251) + " for 251"), std::string::npos);
        EXPECT_NE(header.find(" an escape " + std::to_string(Documented.escape)), std::string::npos);
        EXPECT_NE(header.find("a run of n, 2 to " + std::to_string(Documented.longestShortRun) + " " +
                              std::to_string(Documented.shortRunExtra) + " more than zorez_depack_fast"),
                  std::string::npos);
        EXPECT_NE(header.find(" an escape " + std::to_string(Documented.escape) + ", " +
                              std::to_string(Documented.escapeExtra) + " more than zorez_depack_fast"),
                  std::string::npos);
        EXPECT_NE(header.find("a run of n, " + std::to_string(Documented.longestShortRun + 1) + " to 251 " +
                              Figure(Documented.evenFixed) + " + 5.5 * n when n is even, " +
                              Figure(Documented.oddFixed) + " + 5.5 * n when odd"),
                  std::string::npos);
        EXPECT_NE(header.find(" from " + std::to_string(Documented.halfFrom) + " on less than half as much"),
                  std::string::npos);
        EXPECT_NE(header.find(" within 1.2 times from " + std::to_string(Documented.withinFrom) + " on, "),
                  std::string::npos);
        EXPECT_NE(header.find(std::string(" ") + Documented.ratio8 + " times for 8, " + Documented.ratio16 +
                              " for 16, " + Documented.ratio32 + " for 32"),
                  std::string::npos);
        EXPECT_NE(header.find(" costs " + std::to_string(Documented.overFloor) + " T-states a run of 8 or more"),
                  std::string::npos);
    }
}

TEST_F(Z80TurboFigures, routines_tables_should_print_the_figures)
{
    std::istringstream doc(ReadFile(ZOREZ_ROUTINES_DOC));
    int rows = 0;
    for (std::string line; std::getline(doc, line);) {
        if (line.find("z80/" + Turbo + ".s` |") == std::string::npos && line.rfind("| `" + Turbo + ".s` |", 0) != 0)
            continue;
        ++rows;
        EXPECT_NE(line.find("| " + std::to_string(Documented.bytes) + " bytes |"), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("| ") + Documented.perLiteral + " "), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("| ") + Documented.perRunByte + " "), std::string::npos) << line;
    }
    EXPECT_EQ(rows, 2) << "the table of the target machines and that of the Z80";
}

// The turbo routine against the fast one on every run length and on every
// literal stretch of 1 to 72 literals, a stretch costing what it adds to
// the run of 2 that ends it: never dearer, but on the runs of 2 to 7,
// which its header says cost 8 more; from the length its header names on,
// less than half as dear.
TEST_F(Z80TurboFigures, turbo_should_take_no_more_t_states_than_the_fast_one_but_where_its_header_says)
{
    std::vector<Shape> shapes;
    for (size_t n = 2; n <= 251; ++n)
        shapes.push_back({"a run of " + std::to_string(n), RunUnits(n, UnitsFew), RunUnits(n, UnitsMany)});
    const size_t runs = shapes.size();
    for (size_t k = 1; k <= 72; ++k)
        shapes.push_back({"a stretch of " + std::to_string(k) + " literals", StretchUnits(k, UnitsFew),
                          StretchUnits(k, UnitsMany)});
    const std::vector<double> fast = ShapeCosts(dir, Fast, shapes);
    const std::vector<double> turbo = ShapeCosts(dir, Turbo, shapes);
    ASSERT_EQ(fast.size(), shapes.size());
    ASSERT_EQ(turbo.size(), shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        const double fastCost = i < runs ? fast[i] : fast[i] - fast[0];
        const double turboCost = i < runs ? turbo[i] : turbo[i] - turbo[0];
        const size_t n = i + 2;
        EXPECT_GT(turboCost, 0) << shapes[i].name;
        if (i < runs && n <= Documented.longestShortRun)
            EXPECT_EQ(turboCost, fastCost + Documented.shortRunExtra) << shapes[i].name;
        else
            EXPECT_LE(turboCost, fastCost) << shapes[i].name;
        if (i < runs && n >= Documented.halfFrom) {
            EXPECT_LT(2 * turboCost, fastCost) << shapes[i].name;
        }
        if (i < runs && n == Documented.halfFrom - 1) {
            EXPECT_GE(2 * turboCost, fastCost) << shapes[i].name;
        }
    }
}

TEST_F(Z80TurboFigures, turbo_should_take_what_its_header_says_more_than_the_fast_one_on_each_escape)
{
    struct Case {
        std::string name, spelling;
    };
    std::vector<Case> cases = {
        {"an escape between two runs", "e"},
        {"four escapes by turns with literals", "elelelel"},
        {"five escapes back to back", "eeeee"},
    };
    for (size_t k = 1; k <= 9; ++k)
        cases.push_back({"an escape after " + std::to_string(k) + " literals, 3 after it", std::string(k, 'l') + "elll"});
    std::vector<Shape> shapes;
    for (const Case& c : cases) {
        shapes.push_back(
            {c.name, TokenUnits(c.spelling, UnitsFew, true), TokenUnits(c.spelling, UnitsMany, true), true});
        shapes.push_back({c.name + " without its escapes", TokenUnits(c.spelling, UnitsFew, false),
                          TokenUnits(c.spelling, UnitsMany, false), true});
    }
    const std::vector<double> fast = ShapeCosts(dir, Fast, shapes);
    const std::vector<double> turbo = ShapeCosts(dir, Turbo, shapes);
    ASSERT_EQ(fast.size(), shapes.size());
    ASSERT_EQ(turbo.size(), shapes.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const double fastCost = fast[2 * i] - fast[2 * i + 1];
        const double turboCost = turbo[2 * i] - turbo[2 * i + 1];
        const auto escapes = std::count(cases[i].spelling.begin(), cases[i].spelling.end(), 'e');
        EXPECT_GT(turboCost, 0) << cases[i].name;
        EXPECT_EQ(turboCost, fastCost + static_cast<double>(escapes * Documented.escapeExtra)) << cases[i].name;
    }
}

// Every run of 8 or more against the floor of bench/floors.md: the cost
// its header gives, so far above the floor, within 1.2 times of it from
// the length the header names on and not before, and the ratios it prints.
TEST_F(Z80TurboFigures, turbo_runs_should_stand_to_the_floor_as_its_header_says)
{
    std::vector<Shape> shapes;
    for (size_t n = 8; n <= 251; ++n)
        shapes.push_back({"a run of " + std::to_string(n), RunUnits(n, UnitsFew), RunUnits(n, UnitsMany)});
    const std::vector<double> costs = ShapeCosts(dir, Turbo, shapes);
    ASSERT_EQ(costs.size(), shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        const size_t n = i + 8;
        const double fixed = n % 2 ? Documented.oddFixed : Documented.evenFixed;
        EXPECT_EQ(costs[i], fixed + 5.5 * static_cast<double>(n)) << shapes[i].name;
        if (n % 2 == 0) {
            EXPECT_EQ(costs[i] - StackFillFloor(n), Documented.overFloor) << shapes[i].name;
        }
        if (n >= Documented.withinFrom) {
            EXPECT_LE(costs[i], 1.2 * TurboFloor(n)) << shapes[i].name;
        }
        if (n == Documented.withinFrom - 1) {
            EXPECT_GT(costs[i], 1.2 * TurboFloor(n)) << shapes[i].name;
        }
    }
    EXPECT_EQ(TwoDecimals(costs[8 - 8] / TurboFloor(8)), Documented.ratio8);
    EXPECT_EQ(TwoDecimals(costs[16 - 8] / TurboFloor(16)), Documented.ratio16);
    EXPECT_EQ(TwoDecimals(costs[32 - 8] / TurboFloor(32)), Documented.ratio32);
}

TEST_F(Z80TurboFigures, routines_page_should_say_how_near_the_floor_the_runs_come)
{
    const std::string page = Prose(ReadFile(ZOREZ_ROUTINES_DOC));
    EXPECT_NE(page.find(" within 1.2 times from " + std::to_string(Documented.withinFrom) + " on, "),
              std::string::npos);
    EXPECT_NE(page.find(std::string(" ") + Documented.ratio8 + " times for 8, " + Documented.ratio16 + " for 16, " +
                        Documented.ratio32 + " for 32"),
              std::string::npos);
    EXPECT_NE(page.find(" an escape " + std::to_string(Documented.escape) + " "), std::string::npos);
    EXPECT_NE(page.find(" a run of 2 to " + std::to_string(Documented.longestShortRun) + " costs " +
                        std::to_string(Documented.shortRunExtra) + " more"),
              std::string::npos);
    EXPECT_NE(page.find(" " + std::to_string(Documented.run251) + " for 251"), std::string::npos);
}

}  // namespace

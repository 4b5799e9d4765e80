// SPDX-License-Identifier: Zlib
// The Game Boy routines on the emulated machine: cartridges built from the
// installed sources with sdasgb, sdldgb, sdcc -msm83 and makebin, run in
// libmgba (tests/gb_run.c), memory read back whole, guard bytes included.
// Video memory is written with the LCD on, where the machine drops every
// write made while the LCD draws.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "corpus.h"
#include "doc_figures.h"
#include "game_boy.h"
#include "png_image.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc libmgba-dev";

// High RAM, where the test programs leave their answers.
const unsigned EndAt = 0xFF80;    // DE, or the pointer returned, at the end
const unsigned DoneAt = 0xFF82;   // 0xA5 once finished
const unsigned CallsAt = 0xFF84;  // the resumable form: calls made
const unsigned MostAt = 0xFF86;   // and the most bytes one call wrote
const unsigned AgainAt = 0xFF88;  // what a call after the end returned
const unsigned AfterAt = 0xFF8A;  // and the destination it left
const unsigned StateAt = 0xFF90;  // its state block, from assembly
const unsigned Lcdc = 0xFF40;
const unsigned Guard = 16;        // bytes watched on either side of the destination, at least

struct Area {
    unsigned base;
    unsigned size;  // read back whole; the destination lies Guard bytes in
};
// Work RAM, less the top 256 bytes, where sdcc's start-up code has its stack.
const Area Wram = {0xC000, 0x1F00};
const Area Vram = {0x8000, 0x2000};

enum class Routine { Plain, Vram, Step };
enum class Language { Assembly, C };

struct Lane {
    const char* name;
    Routine routine;
    Language language;
    Area area;
    unsigned most = 0;          // Step: bytes a call
    bool eachVblank = false;    // Step: one call a frame, in the vertical blank
    bool sdcccall0 = false;     // C: compiled with --sdcccall 0
};

const Lane Lanes[] = {
    {"plain_asm_wram", Routine::Plain, Language::Assembly, Wram},
    {"plain_c_wram", Routine::Plain, Language::C, Wram},
    {"vram_asm_lcd_on", Routine::Vram, Language::Assembly, Vram},
    {"vram_c_lcd_on", Routine::Vram, Language::C, Vram},
    {"step_asm_37_each_vblank", Routine::Step, Language::Assembly, Vram, 37, true},
    {"step_asm_1_lcd_on", Routine::Step, Language::Assembly, Vram, 1, false},
    {"step_c_255_lcd_on", Routine::Step, Language::C, Vram, 255, false},
    {"step_c_251_each_vblank", Routine::Step, Language::C, Vram, 251, true},
    {"plain_c_sdcccall0_wram", Routine::Plain, Language::C, Wram, 0, false, true},
    {"vram_c_sdcccall0_lcd_on", Routine::Vram, Language::C, Vram, 0, false, true},
    {"step_c_sdcccall0_64_lcd_on", Routine::Step, Language::C, Vram, 64, false, true},
};

void PrintTo(const Lane& lane, std::ostream* os) { *os << lane.name; }

// A sample that fills either area up to its guards, in the shapes of
// pictures: short runs, stretches of literals, markers, some long runs.
Bytes AreaFilling()
{
    std::mt19937 random(8);
    Bytes data;
    while (data.size() < Wram.size - 2 * Guard) {
        const unsigned shape = random() % 8;
        const char value = random() % 6 == 0 ? '\x80' : static_cast<char>(random() % 8);
        if (shape < 4)
            data.append(2 + random() % 6, value);
        else if (shape < 7)
            data += static_cast<char>(random());
        else
            data.append(200 + random() % 100, value);
    }
    data.resize(Wram.size - 2 * Guard);
    return data;
}

std::vector<Sample> Samples()
{
    std::vector<Sample> samples = Corpus();
    samples.push_back({"fills_the_area", AreaFilling()});
    return samples;
}

std::string Staged(const std::string& name) { return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/sm83/" + name; }

// The tools a Game Boy build needs, or the reason to skip.
std::string MissingTool()
{
    if (std::string(ZOREZ_GB_RUN).empty())
        return std::string("the libmgba runner was not built (no libmgba); ") + InstallHint;
    return ToolsMissing(InstallHint, {"sdasgb", "sdldgb", "sdcc", "makebin"});
}

// Runs the cartridge until it is done, reading back `dumps`.
GameBoyRun RunCartridge(const TempDir& dir, const std::string& rom,
                        const std::vector<std::pair<unsigned, unsigned>>& dumps)
{
    std::vector<std::string> args = {rom, "--frames", "3000", "--until", HexNumber(DoneAt)};
    for (const auto& [address, size] : dumps)
        args.insert(args.end(), {"--dump", HexNumber(address), std::to_string(size)});
    GameBoyRun run = RunGameBoy(ZOREZ_GB_RUN, args, dir.path);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    return run;
}

// An assembly program: the LCD off while the area is filled with Pattern,
// then on, then `body`, then the done mark. `stream` labels the data.
std::string AssemblyProgram(const Area& area, const std::string& body)
{
    std::ostringstream s;
    s << "        .area   _HEADER (ABS)\n        .org    0x100\n        nop\n        jp      start\n"
      << "        .area   _CODE\nstart:\n        di\n        ld      sp, #0xfffe\n"
      << "1$:     ldh     a, (0x44)\n        cp      a, #144\n        jr      c, 1$\n"
      << "        xor     a, a\n        ldh     (0x40), a\n"
      << "        ld      hl, #" << HexNumber(area.base) << "\n        ld      bc, #" << HexNumber(area.size) << "\n"
      << "        ld      a, #0x5a\n2$:     ld      (hl+), a\n        add     a, #7\n        ld      e, a\n"
      << "        dec     bc\n        ld      a, b\n        or      a, c\n        ld      a, e\n"
      << "        jr      nz, 2$\n        ld      a, #0x91\n        ldh     (0x40), a\n"
      << body << "        ld      a, #0xa5\n        ldh     (" << HexNumber(DoneAt & 0xFF) << "), a\n"
      << "3$:     jr      3$\nstream:\n        .include \"listing.asm\"\n";
    return s.str();
}

// The same in C, over sdcc's own start-up code.
std::string CProgram(const Area& area, const std::string& body)
{
    std::ostringstream s;
    s << "#include \"zorez_sm83.h\"\n#define REG(a) (*(volatile unsigned char *)(a))\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "void main(void)\n{\n    unsigned char *p = (unsigned char *)" << HexNumber(area.base) << ";\n"
      << "    unsigned char v = 0x5a;\n    unsigned int i;\n    while (REG(0xff44) < 144) {}\n"
      << "    REG(0xff40) = 0;\n    for (i = 0; i < " << HexNumber(area.size) << "; ++i) {\n"
      << "        *p++ = v;\n        v += 7;\n    }\n    REG(0xff40) = 0x91;\n"
      << body << "    REG(" << HexNumber(DoneAt) << ") = 0xa5;\n    for (;;) {}\n}\n";
    return s.str();
}

class GameBoy : public testing::TestWithParam<std::tuple<Lane, Sample>> {
protected:
    TempDir dir;
    Packed packed;

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingTool());
        packed = PackSample(dir, std::get<1>(GetParam()).data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(packed.expected.size() + 2 * Guard, std::get<0>(GetParam()).area.size);
    }

    // Builds main.gb from the program and the installed routine.
    void Build(const Lane& lane, const std::string& routineFile, unsigned dest)
    {
        const std::string rom = "main.gb";
        RunTool(dir, {FindTool("sdasgb"), "-o", "routine.rel", Staged(routineFile)});
        if (lane.language == Language::Assembly) {
            WriteFile(dir / "main.s", AssemblyProgram(lane.area, AssemblyBody(lane, dest)));
            RunTool(dir, {FindTool("sdasgb"), "-o", "main.rel", "main.s"});
            RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x150", "main.rel", "routine.rel"});
        } else {
            WriteFile(dir / "main.c", CProgram(lane.area, CBody(lane, dest)));
            std::vector<std::string> compile = {FindTool("sdcc"), "-msm83", "-I" + Staged(""), "-c", "-o", "main.rel",
                                                "main.c"};
            if (lane.sdcccall0)
                compile.insert(compile.begin() + 2, {"--sdcccall", "0"});
            RunTool(dir, compile);
            RunTool(dir, {FindTool("sdcc"), "-msm83", "-o", "main.ihx", "main.rel", "routine.rel"});
        }
        RunTool(dir, {FindTool("makebin"), "-Z", "-yn", "ZOREZTEST", "main.ihx", rom});
    }

    static std::string AssemblyBody(const Lane& lane, unsigned dest)
    {
        std::ostringstream s;
        const std::string low = HexNumber(dest & 0xFF), high = HexNumber(dest >> 8);
        if (lane.routine != Routine::Step) {
            const char* label = lane.routine == Routine::Plain ? "zorez_depack" : "zorez_depack_vram";
            s << "        .globl  " << label << "\n        ld      hl, #stream\n        ld      de, #" << HexNumber(dest)
              << "\n        call    " << label << "\n        ld      a, e\n        ldh     (0x80), a\n"
              << "        ld      a, d\n        ldh     (0x81), a\n";
            return s.str();
        }
        s << "        .globl  zorez_depack_vram_step\n        ld      hl, #" << HexNumber(StateAt) << "\n"
          << "        ld      a, #<stream\n        ld      (hl+), a\n        ld      a, #>stream\n        ld      (hl+), a\n"
          << "        ld      a, #" << low << "\n        ld      (hl+), a\n        ld      a, #" << high
          << "\n        ld      (hl+), a\n        xor     a, a\n        ld      (hl+), a\n        ld      (hl), a\n"
          << "        ldh     (0x84), a\n        ldh     (0x85), a\n        ldh     (0x86), a\n        ldh     (0x87), a\n"
          << "again:\n";
        if (lane.eachVblank)
            s << "4$:     ldh     a, (0x44)\n        cp      a, #144\n        jr      nz, 4$\n";
        s << "        ldh     a, (0x92)\n        ld      c, a\n        ldh     a, (0x93)\n        ld      b, a\n"
          << "        push    bc\n        ld      de, #" << HexNumber(StateAt) << "\n        ld      a, #" << lane.most
          << "\n        call    zorez_depack_vram_step\n        ld      b, a\n"
          << "        ldh     a, (0x84)\n        add     a, #1\n        ldh     (0x84), a\n"
          << "        ldh     a, (0x85)\n        adc     a, #0\n        ldh     (0x85), a\n"
          << "        pop     de\n        ldh     a, (0x92)\n        sub     a, e\n        ld      e, a\n"
          << "        ldh     a, (0x93)\n        sbc     a, d\n        ld      d, a\n"
          << "        ldh     a, (0x86)\n        ld      l, a\n        ldh     a, (0x87)\n        ld      h, a\n"
          << "        ld      a, l\n        sub     a, e\n        ld      a, h\n        sbc     a, d\n"
          << "        jr      nc, 5$\n        ld      a, e\n        ldh     (0x86), a\n        ld      a, d\n"
          << "        ldh     (0x87), a\n5$:     ld      a, b\n        or      a, a\n        jr      z, again\n"
          << "        ldh     a, (0x92)\n        ldh     (0x80), a\n        ldh     a, (0x93)\n        ldh     (0x81), a\n"
          << "        ld      de, #" << HexNumber(StateAt) << "\n        ld      a, #" << lane.most
          << "\n        call    zorez_depack_vram_step\n        ldh     (0x88), a\n"
          << "        ldh     a, (0x92)\n        ldh     (0x8a), a\n        ldh     a, (0x93)\n        ldh     (0x8b), a\n";
        return s.str();
    }

    static std::string CBody(const Lane& lane, unsigned dest)
    {
        std::ostringstream s;
        if (lane.routine != Routine::Step) {
            const char* entry = lane.routine == Routine::Plain ? "zorez_depack_sm83" : "zorez_depack_vram_sm83";
            s << "    {\n        unsigned char *end = " << entry << "(stream, (unsigned char *)" << HexNumber(dest)
              << ");\n        REG(0xff80) = (unsigned int)end & 0xff;\n"
              << "        REG(0xff81) = (unsigned int)end >> 8;\n    }\n";
            return s.str();
        }
        s << "    {\n        zorez_vram_state s;\n        unsigned int calls = 0, most = 0, wrote;\n"
          << "        unsigned char *before, finished;\n        s.src = stream;\n"
          << "        s.dst = (unsigned char *)" << HexNumber(dest) << ";\n        s.left = 0;\n"
          << "        do {\n";
        if (lane.eachVblank)
            s << "            while (REG(0xff44) != 144) {}\n";
        s << "            before = s.dst;\n            finished = zorez_depack_vram_step(&s, " << lane.most << ");\n"
          << "            wrote = s.dst - before;\n            ++calls;\n            if (wrote > most)\n"
          << "                most = wrote;\n        } while (!finished);\n"
          << "        REG(0xff80) = (unsigned int)s.dst & 0xff;\n        REG(0xff81) = (unsigned int)s.dst >> 8;\n"
          << "        REG(0xff84) = calls & 0xff;\n        REG(0xff85) = calls >> 8;\n"
          << "        REG(0xff86) = most & 0xff;\n        REG(0xff87) = most >> 8;\n"
          << "        REG(0xff88) = zorez_depack_vram_step(&s, " << lane.most << ");\n"
          << "        REG(0xff8a) = (unsigned int)s.dst & 0xff;\n        REG(0xff8b) = (unsigned int)s.dst >> 8;\n    }\n";
        return s.str();
    }
};

// The area as it must be after unpacking: the pattern, the data inside.
Bytes ExpectedArea(const Area& area, const Bytes& data)
{
    Bytes expected;
    for (unsigned i = 0; i < area.size; ++i)
        expected += static_cast<char>(Pattern(i));
    expected.replace(Guard, data.size(), data);
    return expected;
}

TEST_P(GameBoy, routine_should_unpack_on_the_machine_as_the_host_does)
{
    const Lane& lane = std::get<0>(GetParam());
    const size_t n = packed.expected.size();
    const unsigned dest = lane.area.base + Guard;
    Build(lane, lane.routine == Routine::Plain ? "zorez_depack.s" : "zorez_depack_vram.s", dest);
    ASSERT_FALSE(HasFailure());
    const GameBoyRun run = RunCartridge(dir, "main.gb", {{lane.area.base, lane.area.size}, {Lcdc, 1}, {EndAt, 12}});
    ASSERT_TRUE(run.done) << "the program did not finish";
    const Bytes got = run.Read(lane.area.base, lane.area.size), expected = ExpectedArea(lane.area, packed.expected);
    size_t differ = 0, first = got.size();
    for (size_t i = 0; i < got.size() && i < expected.size(); ++i)
        if (got[i] != expected[i] && differ++ == 0)
            first = i;
    EXPECT_EQ(differ, 0u) << "bytes of the area (" << got.size() << " with the guard bytes) that differ, the first at "
                          << HexNumber(static_cast<unsigned>(lane.area.base + first));
    EXPECT_EQ(got, expected) << "the whole area, guard bytes included";
    EXPECT_EQ(run.Word(EndAt), dest + n) << "the end returned";
    EXPECT_EQ(run.memory.at(Lcdc) & 0x80, 0x80) << "the LCD is on";
    if (lane.routine == Routine::Step) {
        // The call that writes the last byte says done: one call for an
        // empty stream.
        const unsigned most = lane.most;
        EXPECT_EQ(run.Word(CallsAt), n == 0 ? 1 : (n + most - 1) / most) << "calls of " << most << " bytes";
        EXPECT_EQ(run.Word(MostAt), std::min<size_t>(n, most)) << "the most bytes one call wrote";
        EXPECT_EQ(run.memory.at(AgainAt), 1) << "a call after the end";
        EXPECT_EQ(run.Word(AfterAt), dest + n) << "a call after the end writes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, GameBoy, testing::Combine(testing::ValuesIn(Lanes), testing::ValuesIn(Samples())),
                         [](const testing::TestParamInfo<std::tuple<Lane, Sample>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The routine for ordinary memory does not wait for the LCD: sent into
// video memory with the LCD on, it loses bytes, and the lane sees it.
class GameBoyWithoutWaiting : public GameBoy {};

const Lane PlainIntoVram = {"plain_asm_lcd_on", Routine::Plain, Language::Assembly, Vram};

TEST_P(GameBoyWithoutWaiting, routine_that_does_not_wait_should_lose_bytes_with_the_lcd_on)
{
    const Lane& lane = std::get<0>(GetParam());
    const unsigned dest = Vram.base + Guard;
    Build(lane, "zorez_depack.s", dest);
    ASSERT_FALSE(HasFailure());
    const GameBoyRun run = RunCartridge(dir, "main.gb", {{Vram.base, Vram.size}, {Lcdc, 1}});
    ASSERT_TRUE(run.done) << "the program did not finish";
    const Bytes got = run.Read(Vram.base, Vram.size), expected = ExpectedArea(Vram, packed.expected);
    size_t lost = 0;
    for (size_t i = 0; i < got.size(); ++i)
        lost += got[i] != expected[i];
    EXPECT_GT(lost, 0u) << "bytes lost of " << packed.expected.size();
    EXPECT_LT(lost, packed.expected.size()) << "most bytes arrive";
    std::cout << "bytes lost with the LCD on: " << lost << " of " << packed.expected.size() << "\n";
}

INSTANTIATE_TEST_SUITE_P(Picture, GameBoyWithoutWaiting,
                         testing::Combine(testing::Values(PlainIntoVram), testing::Values(Samples().back())),
                         [](const testing::TestParamInfo<std::tuple<Lane, Sample>>& info) {
                             return std::get<1>(info.param).name;
                         });

// The SM83 clock cycles that each routine's header gives, counted in
// libmgba with the LCD off: a literal among literals, an escape with the
// literal after it, and runs of 2, 3, 4 and 251 (a run of n costs a + b * n,
// where the routine for video memory, which writes three bytes of a run
// to each STAT test, has an a for each n mod 3).
struct Cycles {
    const char* routine;
    const char* source;
    long literal, escapeAndLiteral, run2, run3, run4, run251;
};

void PrintTo(const Cycles& c, std::ostream* os) { *os << c.routine; }

const Cycles DocumentedCycles[] = {
    {"zorez_depack", "zorez_depack.s", 40, 84 + 40, 120 + 24 * 2, 120 + 24 * 3, 120 + 24 * 4, 120 + 24 * 251},
    {"zorez_depack_vram", "zorez_depack_vram.s", 56, 100 + 56, 144 + 32 * 2, 128 + 32 * 3, 156 + 32 * 4,
     144 + 32 * 251},
};

class GameBoyCycles : public testing::TestWithParam<Cycles> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingTool());
        RunTool(dir, {FindTool("sdasgb"), "-o", "routine.rel", Staged(GetParam().source)});
    }

    // The cycles from the call of the routine on `data`, packed, to the
    // end of the harness (harness/sm83/cartridge.s, which the target
    // benchmark times with too), with the LCD off; the stream is placed at
    // 0x1000, as the harness takes it.
    long CyclesOf(const Bytes& data)
    {
        WriteFile(dir / "in.bin", data);
        const RunResult packed = RunZorez({dir / "in.bin", dir / "stream.zez", "0", "3"});
        EXPECT_EQ(packed.exitCode, 0) << packed.out;
        WriteFile(dir / "main.s", std::string("        .include \"sm83/cartridge.s\"\n        cartridge_harness ") +
                                      GetParam().routine + "\n");
        RunTool(dir, {FindTool("sdasgb"), std::string("-I") + ZOREZ_HARNESS_DIR, "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x7000", "main.rel", "routine.rel"});
        // The program's records, then the stream's, which end the file.
        const std::string end = ":00000001FF\n";
        std::string records = ReadFile(dir / "main.ihx");
        const size_t endAt = records.find(end);
        EXPECT_NE(endAt, std::string::npos) << "no end record in main.ihx";
        WriteIntelHex(dir / "stream.ihx", ReadFile(dir / "stream.zez"), 0x1000);
        WriteFile(dir / "cart.ihx", records.substr(0, endAt) + ReadFile(dir / "stream.ihx"));
        RunTool(dir, {FindTool("makebin"), "-Z", "-yn", "CYCLES", "cart.ihx", "main.gb"});
        RunOptions here;
        here.workingDirectory = dir.path;
        const RunResult r = RunProgram({ZOREZ_GB_RUN, "main.gb", "--cycles", "0x160", "0x1a0"}, here);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const size_t at = r.out.find("cycles: ");
        return at == std::string::npos ? -1 : std::stol(r.out.substr(at + 8));
    }

    // The cost of one more `unit` in a stream of them.
    long Each(Bytes (*unit)(unsigned u))
    {
        Bytes few, many;
        for (unsigned u = 0; u < 12; ++u)
            (u < 2 ? few : many) += unit(u);
        many = few + many;
        const long more = CyclesOf(many) - CyclesOf(few);
        EXPECT_EQ(more % 10, 0) << "ten more units cost " << more;
        return more / 10;
    }
};

TEST_P(GameBoyCycles, routine_should_take_the_documented_cycles_for_each_token)
{
    const Cycles& c = GetParam();
    // Units that differ from their neighbours, so each is its own tokens.
    EXPECT_EQ(Each([](unsigned u) { return Bytes(1, static_cast<char>(1 + u % 100)); }), c.literal) << "a literal";
    EXPECT_EQ(Each([](unsigned u) { return Bytes(1, '\x80') + static_cast<char>(1 + u % 100); }), c.escapeAndLiteral)
        << "an escape and a literal";
    EXPECT_EQ(Each([](unsigned u) { return Bytes(2, static_cast<char>('A' + u % 2)); }), c.run2) << "a run of 2";
    EXPECT_EQ(Each([](unsigned u) { return Bytes(3, static_cast<char>('A' + u % 2)); }), c.run3) << "a run of 3";
    EXPECT_EQ(Each([](unsigned u) { return Bytes(4, static_cast<char>('A' + u % 2)); }), c.run4) << "a run of 4";
    EXPECT_EQ(Each([](unsigned u) { return Bytes(251, static_cast<char>('A' + u % 2)); }), c.run251) << "a run of 251";
}

INSTANTIATE_TEST_SUITE_P(Documented, GameBoyCycles, testing::ValuesIn(DocumentedCycles),
                         [](const testing::TestParamInfo<Cycles>& info) { return info.param.routine; });

// The sizes that sdasgb gives each installed source and each label in it
// (the bytes from the label to the next one or to the end of _CODE, a C
// entry's label included), held against every size that a document
// states for them; the README and docs/routines.md must state the two
// routines' sizes.
std::vector<MeasuredSize> SizesOfObject(const TempDir& dir, const std::string& source)
{
    RunTool(dir, {FindTool("sdasgb"), "-o", "sizes.rel", Staged(source)});
    std::istringstream rel(ReadFile(dir / "sizes.rel"));
    std::vector<std::pair<std::string, unsigned long>> labels;
    unsigned long size = 0;
    const std::regex area(R"(^A _CODE size ([0-9A-F]+) )"), label(R"(^S _?(\w+) Def([0-9A-F]+)$)");
    for (std::string line; std::getline(rel, line);) {
        std::smatch m;
        if (std::regex_search(line, m, area))
            size = std::stoul(m[1], nullptr, 16);
        else if (std::regex_match(line, m, label) && m[1] != "__.ABS")
            labels.push_back({m[1], std::stoul(m[2], nullptr, 16)});
    }
    EXPECT_GT(size, 0u) << source << ": no _CODE area";
    std::vector<MeasuredSize> sizes = {{source, size}};
    for (const auto& l : labels) {
        unsigned long next = size;
        for (const auto& other : labels)
            if (other.second > l.second)
                next = std::min(next, other.second);
        sizes.push_back({l.first, next - l.second});
    }
    return sizes;
}

TEST(GameBoyDocumentedSizes, every_document_should_state_the_sizes_the_assembler_measures)
{
    SKIP_UNLESS_TOOLS(InstallHint, "sdasgb");
    TempDir dir;
    std::vector<MeasuredSize> measured;
    for (const char* source : {"zorez_depack.s", "zorez_depack_vram.s"})
        for (const MeasuredSize& m : SizesOfObject(dir, source))
            measured.push_back(m);
    std::set<std::string> stated;
    for (const SizeCheck& c : SizeChecks(FigureDocuments(), "sm83", measured)) {
        EXPECT_EQ(c.stated.bytes, c.measured)
            << c.stated.document << " says of " << c.stated.subject << ": " << c.stated.text.substr(0, 160);
        stated.insert(c.stated.subject + " in " + c.stated.document.substr(c.stated.document.rfind('/') + 1));
    }
    for (const char* subject : {"zorez_depack", "zorez_depack_vram"})
        for (const char* document : {"README.md", "routines.md"})
            EXPECT_EQ(stated.count(std::string(subject) + " in " + document), 1u)
                << document << " should state the size of " << subject;
}

// The tables of the routines in the README and docs/routines.md give the
// clock cycles above: a literal, and a byte of a run of 251.
class GameBoyTables : public testing::TestWithParam<Cycles> {};

TEST_P(GameBoyTables, tables_of_the_routines_should_give_the_documented_cycles)
{
    const Cycles& c = GetParam();
    char perRunByte[32];
    std::snprintf(perRunByte, sizeof perRunByte, "| %.2f clock cycles", c.run251 / 251.0);
    const std::string perLiteral = "| " + std::to_string(c.literal) + " clock cycles";
    for (const std::string& document : TablesOfRoutines()) {
        const std::vector<std::string> rows = TableRowsNaming(document, std::string("sm83/") + c.source);
        EXPECT_EQ(rows.size(), 1u) << document;
        for (const std::string& row : rows) {
            EXPECT_NE(row.find(perLiteral), std::string::npos) << document << ": " << row;
            EXPECT_NE(row.find(perRunByte), std::string::npos) << document << ": " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documented, GameBoyTables, testing::ValuesIn(DocumentedCycles),
                         [](const testing::TestParamInfo<Cycles>& info) { return info.param.routine; });

// The pixels of a binary PPM file (P6, 8-bit), as the runner writes its
// screen; false, with the reason, for anything else.
bool ReadPpm(const std::string& path, RgbImage* picture, std::string* why)
{
    std::istringstream file(ReadFile(path));
    std::string magic;
    unsigned maximum = 0;
    file >> magic >> picture->width >> picture->height >> maximum;
    if (!file || magic != "P6" || maximum != 255 || file.get() != '\n') {
        *why = path + ": not a binary PPM file of 8-bit samples";
        return false;
    }
    picture->rgb.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (picture->rgb.size() != size_t{3} * picture->width * picture->height) {
        *why = path + ": " + std::to_string(picture->rgb.size()) + " bytes of pixels for " +
               std::to_string(picture->width) + "x" + std::to_string(picture->height);
        return false;
    }
    return true;
}

// The example as a user builds it, from the installed tree, and its screen.
TEST(GameBoyExample, example_should_show_the_documented_picture)
{
    SKIP_IF_MISSING(MissingTool());
    SKIP_UNLESS_TOOLS("apt-get install -y make gcc", "make", "cc");
    TempDir dir;
    RunTool(dir, {FindTool("make"), "-s", "-C", ZOREZ_EXAMPLES_DIR "/gameboy", "ZOREZ_PREFIX=" ZOREZ_STAGE_DIR,
               "BUILD=" + dir.path});
    ASSERT_FALSE(HasFailure());
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunProgram({ZOREZ_GB_RUN, dir / "zorez.gb", "--frames", "30", "--ppm", dir / "shot.ppm"}, here);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    RgbImage shot, documented;
    std::string why;
    ASSERT_TRUE(ReadPpm(dir / "shot.ppm", &shot, &why)) << why;
    if (const char* out = std::getenv("ZOREZ_WRITE_PICTURE"))
        WriteFile(out, EncodePng(shot));
    ASSERT_TRUE(ReadPng(ZOREZ_DOCS_DIR "/gameboy.png", &documented, &why)) << why;
    ASSERT_EQ(shot.width, 160u);
    ASSERT_EQ(shot.height, 144u);
    ASSERT_EQ(documented.width, shot.width);
    ASSERT_EQ(documented.height, shot.height);
    EXPECT_EQ(PixelDifference(shot, documented), "")
        << "pixels that differ from docs/gameboy.png (the example's make run writes it)";
    EXPECT_EQ(shot.rgb.size(), 160u * 144 * 3);
}

}  // namespace

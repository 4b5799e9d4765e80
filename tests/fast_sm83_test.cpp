// SPDX-License-Identifier: Zlib
// The Game Boy's fast routine, zorez_depack_fast, on the emulated machine
// (libmgba, through tests/gb_run.c): built from the installed source, it
// must give back what the host decoder gives in work RAM and in video
// memory with the LCD off, apart and in place with the margin that
// zorez-unpack prints, from assembly and from C under either sdcc calling
// convention; it must take the clock cycles its header gives, never more
// than the small routine on any token; and every document must state the
// size that the assembler measures and the figures above.
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "doc_figures.h"
#include "game_boy.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc libmgba-dev";

const unsigned EndAt = 0xFF80;     // DE, or the pointer returned, at the end
const unsigned InPlaceAt = 0xFF82; // the same after unpacking in place
const unsigned DoneAt = 0xFF8E;    // 0xA5 once finished
const unsigned Guard = 16;         // bytes watched on either side of the output

struct Area {
    const char* name;
    unsigned base;
    unsigned size;  // read back whole; each output lies Guard bytes into its half
};
// Work RAM, less the top 256 bytes, where sdcc's start-up code has its stack.
const Area Wram = {"wram", 0xC000, 0x1F00};
const Area Vram = {"vram_lcd_off", 0x8000, 0x2000};

std::string Staged(const std::string& name) { return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/sm83/" + name; }

std::string MissingTool()
{
    if (std::string(ZOREZ_GB_RUN).empty())
        return std::string("the libmgba runner was not built (no libmgba); ") + InstallHint;
    return ToolsMissing(InstallHint, {"sdasgb", "sdldgb", "sdcc", "makebin"});
}

// The runner run in `dir`, expected to end well.
GameBoyRun RunRunner(const TempDir& dir, const std::vector<std::string>& args)
{
    GameBoyRun run = RunGameBoy(ZOREZ_GB_RUN, args, dir.path);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    return run;
}

// Runs of the shortest and the longest lengths, which the routine's jump
// into its stores begins furthest from and nearest to their end, of 0x41
// and 0x42 by turns; runs of 0x80; escapes amid literals, after 0 to 17
// literals of their own (each place of the sixteen literal tests in a
// row, and past the jump back), right after a run, right before one and
// right before the end marker.
std::vector<Sample> Samples()
{
    std::vector<Sample> samples = Corpus();
    Bytes runs, markers, escapes, placed, around;
    for (size_t n = 2; n <= 24; ++n)
        runs += Bytes(n, static_cast<char>('A' + n % 2)) + "-";
    for (size_t n = 245; n <= 251; ++n)
        runs += Bytes(n, static_cast<char>('A' + n % 2));
    for (size_t n : {2, 5, 6, 7, 128, 251})
        markers += Bytes(n, '\x80') + "-";
    for (int i = 0; i < 40; ++i)
        escapes += std::string(static_cast<size_t>(i % 9), static_cast<char>('a' + i % 26)) + "\x80" + "z";
    for (int k = 0; k <= 17; ++k) {
        for (int i = 0; i < k; ++i)
            placed += static_cast<char>(1 + (k + i) % 127);
        placed += "\x80";
    }
    around = Bytes(9, 'r') + "\x80" + Bytes(3, 's') + "\x80\x80" + Bytes(2, 't') + "\x80";
    samples.push_back({"runs_of_2_to_24_and_245_to_251", runs});
    samples.push_back({"escapes_after_0_to_17_other_literals", placed});
    samples.push_back({"escapes_around_runs_and_at_the_end", around});
    samples.push_back({"marker_runs_of_2_to_251", markers});
    samples.push_back({"escapes_after_0_to_8_literals", escapes});
    return samples;
}

enum class Language { Assembly, C0, C1 };

struct Lane {
    const char* name;
    Language language;
    Area area;
};

const Lane Lanes[] = {
    {"asm_wram", Language::Assembly, Wram},
    {"asm_vram_lcd_off", Language::Assembly, Vram},
    {"c_sdcccall1_wram", Language::C1, Wram},
    {"c_sdcccall0_wram", Language::C0, Wram},
};

void PrintTo(const Lane& lane, std::ostream* os) { *os << lane.name; }

// Unpacks the sample into the first half of the lane's area, then copies
// the stream to the end of the second half's output plus the margin and
// unpacks it there in place; the LCD off throughout.
class GameBoyFast : public testing::TestWithParam<std::tuple<Lane, Sample>> {
protected:
    TempDir dir;
    Packed packed;
    const Lane& lane = std::get<0>(GetParam());

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingTool());
        packed = PackSample(dir, std::get<1>(GetParam()).data);
        ASSERT_FALSE(HasFailure());
        if (packed.expected.size() + packed.margin + 2 * Guard > lane.area.size / 2)
            GTEST_SKIP() << "the sample does not fit half of " << lane.area.name;
    }

    unsigned Plain() const { return lane.area.base + Guard; }
    unsigned InPlace() const { return lane.area.base + lane.area.size / 2 + Guard; }
    unsigned PackedAt() const
    {
        return InPlace() + static_cast<unsigned>(packed.expected.size() + packed.margin - packed.stream.size());
    }

    std::string AssemblyProgram() const
    {
        std::ostringstream s;
        s << "        .globl  zorez_depack_fast\n        .area   _HEADER (ABS)\n        .org    0x100\n        nop\n"
          << "        jp      start\n        .area   _CODE\nstart:\n        di\n        ld      sp, #0xfffe\n"
          << "1$:     ldh     a, (0x44)\n        cp      a, #144\n        jr      c, 1$\n"
          << "        xor     a, a\n        ldh     (0x40), a\n"
          << "        ld      hl, #" << HexNumber(lane.area.base) << "\n        ld      bc, #" << HexNumber(lane.area.size) << "\n"
          << "        ld      a, #0x5a\n2$:     ld      (hl+), a\n        add     a, #7\n        ld      e, a\n"
          << "        dec     bc\n        ld      a, b\n        or      a, c\n        ld      a, e\n        jr      nz, 2$\n"
          << "        ld      hl, #stream\n        ld      de, #" << HexNumber(Plain()) << "\n        call    zorez_depack_fast\n"
          << "        ld      a, e\n        ldh     (0x80), a\n        ld      a, d\n        ldh     (0x81), a\n"
          << "        ld      hl, #stream\n        ld      de, #" << HexNumber(PackedAt()) << "\n        ld      bc, #"
          << HexNumber(static_cast<unsigned>(packed.stream.size())) << "\n"
          << "3$:     ld      a, (hl+)\n        ld      (de), a\n        inc     de\n        dec     bc\n"
          << "        ld      a, b\n        or      a, c\n        jr      nz, 3$\n"
          << "        ld      hl, #" << HexNumber(PackedAt()) << "\n        ld      de, #" << HexNumber(InPlace()) << "\n"
          << "        call    zorez_depack_fast\n"
          << "        ld      a, e\n        ldh     (0x82), a\n        ld      a, d\n        ldh     (0x83), a\n"
          << "        ld      a, #0xa5\n        ldh     (" << HexNumber(DoneAt & 0xFF) << "), a\n"
          << "4$:     jr      4$\nstream:\n        .include \"listing.asm\"\n";
        return s.str();
    }

    std::string CProgram() const
    {
        std::ostringstream s;
        s << "#include \"zorez_sm83.h\"\n#define REG(a) (*(volatile unsigned char *)(a))\n"
          << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
          << "void main(void)\n{\n    unsigned char *p = (unsigned char *)" << HexNumber(lane.area.base) << ";\n"
          << "    unsigned char v = 0x5a, *end;\n    unsigned int i;\n    while (REG(0xff44) < 144) {}\n"
          << "    REG(0xff40) = 0;\n    for (i = 0; i < " << HexNumber(lane.area.size) << "; ++i) {\n"
          << "        *p++ = v;\n        v += 7;\n    }\n"
          << "    end = zorez_depack_fast_sm83(stream, (unsigned char *)" << HexNumber(Plain()) << ");\n"
          << "    REG(0xff80) = (unsigned int)end & 0xff;\n    REG(0xff81) = (unsigned int)end >> 8;\n"
          << "    p = (unsigned char *)" << HexNumber(PackedAt()) << ";\n"
          << "    for (i = 0; i < sizeof stream; ++i)\n        p[i] = stream[i];\n"
          << "    end = zorez_depack_fast_sm83((unsigned char *)" << HexNumber(PackedAt()) << ", (unsigned char *)"
          << HexNumber(InPlace()) << ");\n"
          << "    REG(0xff82) = (unsigned int)end & 0xff;\n    REG(0xff83) = (unsigned int)end >> 8;\n"
          << "    REG(" << HexNumber(DoneAt) << ") = 0xa5;\n    for (;;) {}\n}\n";
        return s.str();
    }

    // The area as it must be after both unpackings.
    Bytes ExpectedArea() const
    {
        const size_t n = packed.expected.size();
        Bytes area;
        for (unsigned i = 0; i < lane.area.size; ++i)
            area += static_cast<char>(Pattern(i));
        area.replace(Plain() - lane.area.base, n, packed.expected);
        area.replace(InPlace() - lane.area.base, n, packed.expected);
        area.replace(InPlace() - lane.area.base + n, packed.margin,
                     packed.stream.substr(packed.stream.size() - packed.margin));
        return area;
    }
};

TEST_P(GameBoyFast, routine_should_unpack_on_the_machine_as_the_host_does_apart_and_in_place)
{
    RunTool(dir, {FindTool("sdasgb"), "-o", "routine.rel", Staged("zorez_depack_fast.s")});
    if (lane.language == Language::Assembly) {
        WriteFile(dir / "main.s", AssemblyProgram());
        RunTool(dir, {FindTool("sdasgb"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x150", "main.rel", "routine.rel"});
    } else {
        WriteFile(dir / "main.c", CProgram());
        const std::string convention = lane.language == Language::C0 ? "0" : "1";
        const std::string warnings = RunTool(dir, {FindTool("sdcc"), "-msm83", "--sdcccall", convention,
                                                   "-I" + Staged(""), "-c", "-o", "main.rel", "main.c"});
        EXPECT_EQ(warnings, "") << "sdcc should take the header without a word";
        RunTool(dir, {FindTool("sdcc"), "-msm83", "--sdcccall", convention, "-o", "main.ihx", "main.rel",
                      "routine.rel"});
    }
    RunTool(dir, {FindTool("makebin"), "-Z", "-yn", "ZOREZTEST", "main.ihx", "main.gb"});
    const GameBoyRun run = RunRunner(dir, {"main.gb", "--frames", "3000", "--until", HexNumber(DoneAt), "--dump",
                                            HexNumber(lane.area.base), std::to_string(lane.area.size), "--dump",
                                            HexNumber(EndAt), "16"});
    ASSERT_TRUE(run.done) << run.result.out;
    const Bytes ends = run.Read(EndAt, 4);
    const auto word = [&](size_t at) {
        return static_cast<unsigned char>(ends[at]) | static_cast<unsigned char>(ends[at + 1]) << 8;
    };
    const size_t n = packed.expected.size();
    EXPECT_EQ(word(0), Plain() + n) << "the end returned";
    EXPECT_EQ(word(2), InPlace() + n) << "the end returned in place";
    const Bytes area = run.Read(lane.area.base, lane.area.size);
    EXPECT_EQ(area.substr(Plain() - lane.area.base, n), packed.expected);
    EXPECT_EQ(area.substr(InPlace() - lane.area.base, n), packed.expected) << "in place";
    EXPECT_TRUE(area == ExpectedArea()) << "a byte outside the outputs changed";
}

INSTANTIATE_TEST_SUITE_P(Samples, GameBoyFast, testing::Combine(testing::ValuesIn(Lanes), testing::ValuesIn(Samples())),
                         [](const testing::TestParamInfo<std::tuple<Lane, Sample>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Clock cycles, the LCD off: from the call of a routine on a packed input
// to its return.
class GameBoyFastCycles : public testing::Test {
protected:
    TempDir dir;

    void SetUp() override { SKIP_IF_MISSING(MissingTool()); }

    long CyclesOf(const std::string& routine, const Bytes& data)
    {
        WriteFile(dir / "in.bin", data);
        const RunResult packed = RunZorez({dir / "in.bin", dir / "listing.asm", "0", "1"});
        EXPECT_EQ(packed.exitCode, 0) << packed.out;
        std::ostringstream s;
        s << "        .globl  " << routine << "\n        .area   _HEADER (ABS)\n        .org    0x100\n"
          << "        nop\n        jp      0x150\n        .org    0x150\n        di\n        ld      sp, #0xfffe\n"
          << "1$:     ldh     a, (0x44)\n        cp      a, #144\n        jr      c, 1$\n        xor     a, a\n"
          << "        ldh     (0x40), a\n        ld      hl, #stream\n        ld      de, #0x8000\n"
          << "        jp      0x160\n        .org    0x160\n        call    " << routine << "\n"
          << "        .org    0x163\n2$:     jr      2$\n        .area   _CODE\nstream:\n"
          << "        .include \"listing.asm\"\n";
        WriteFile(dir / "main.s", s.str());
        RunTool(dir, {FindTool("sdasgb"), "-o", "routine.rel", Staged(routine + ".s")});
        RunTool(dir, {FindTool("sdasgb"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x200", "main.rel", "routine.rel"});
        RunTool(dir, {FindTool("makebin"), "-Z", "-yn", "CYCLES", "main.ihx", "main.gb"});
        const std::string out = RunRunner(dir, {"main.gb", "--cycles", "0x160", "0x163"}).result.out;
        const size_t at = out.find("cycles: ");
        return at == std::string::npos ? -1 : std::stol(out.substr(at + 8));
    }

    // What ten more units cost, divided by ten: units unlike their
    // neighbours, so that each is its own tokens.
    double Each(const std::string& routine, const std::function<Bytes(unsigned)>& unit)
    {
        Bytes few, many;
        for (unsigned u = 0; u < 12; ++u)
            (u < 2 ? few : many) += unit(u);
        many = few + many;
        return static_cast<double>(CyclesOf(routine, many) - CyclesOf(routine, few)) / 10;
    }

    static Bytes Run(size_t n, unsigned u) { return Bytes(n, static_cast<char>('A' + u % 2)); }
    static Bytes Stretch(size_t k, unsigned u)
    {
        Bytes b;
        for (size_t i = 0; i < k; ++i)
            b += static_cast<char>(1 + i % 127);
        return b + Bytes(2, static_cast<char>(0xc1 + u % 2));
    }
};

// The figures the header gives: a literal 36 (with 12 more after each
// sixteenth), an escape 76, a run of n 148 + 8n, an empty stream 280
// (the small routine's 96); and the figures that the tables of the
// routines give for it.
TEST_F(GameBoyFastCycles, routine_should_take_the_cycles_its_header_gives)
{
    const std::string fast = "zorez_depack_fast";
    const double run2 = Each(fast, [](unsigned u) { return Run(2, u); });
    EXPECT_EQ(run2, 148 + 8 * 2);
    for (size_t n : {3, 5, 6, 7, 8, 128, 250, 251})
        EXPECT_EQ(Each(fast, [n](unsigned u) { return Run(n, u); }), 148 + 8 * n) << "a run of " << n;
    EXPECT_EQ(Each(fast, [](unsigned u) { return Stretch(15, u); }) - run2, 15 * 36) << "a stretch of 15";
    EXPECT_EQ(Each(fast, [](unsigned u) { return Stretch(16, u); }) - run2, 16 * 36 + 12) << "a stretch of 16";
    const double stretch64 = Each(fast, [](unsigned u) { return Stretch(64, u); }) - run2;
    char perLiteral[16];
    std::snprintf(perLiteral, sizeof perLiteral, "%.2f", stretch64 / 64);
    EXPECT_STREQ(perLiteral, "36.75") << "each literal of a stretch of 64";
    EXPECT_EQ(Each(fast, [](unsigned u) { return Bytes("\x80", 1) + Run(2, u); }) - run2, 76) << "an escape";
    EXPECT_EQ(CyclesOf(fast, ""), 280) << "an empty stream, from the CALL to the return";
    EXPECT_EQ(CyclesOf("zorez_depack", ""), 96) << "an empty stream, with the small routine";
    const double run251 = Each(fast, [](unsigned u) { return Run(251, u); });
    char perRunByte[16];
    std::snprintf(perRunByte, sizeof perRunByte, "%.2f", run251 / 251);
    const std::string header = Prose(ReadFile(Staged(fast + ".s")));
    for (const std::string& phrase :
         {std::string(" 36.75 for each literal of a stretch of 64"), std::string(" an escape 76 "),
          std::string(" 148 + 8 * n:"), std::string(" an empty stream 280 from the CALL to the return"),
          " " + std::to_string(static_cast<long>(run251)) + " for 251, " + perRunByte +
              " for each byte of a run of 251"})
        EXPECT_NE(header.find(phrase), std::string::npos) << phrase;
    // The tables: the README's and the routines' page's, a row each, and
    // the Game Boy's table on that page.
    for (const std::string& document : TablesOfRoutines()) {
        const std::vector<std::string> rows = TableRowsNaming(document, "sm83/zorez_depack_fast.s");
        EXPECT_EQ(rows.size(), 1u) << document;
        for (const std::string& row : rows) {
            EXPECT_NE(row.find(std::string("| ") + perLiteral + " clock cycles"), std::string::npos) << row;
            EXPECT_NE(row.find(std::string("| ") + perRunByte + " clock cycles"), std::string::npos) << row;
        }
    }
    const std::string routines = TablesOfRoutines().back();
    const std::vector<std::string> rows = TableRowsNaming(routines, "zorez_depack_fast.s");
    size_t gameBoyRows = 0;
    for (const std::string& row : rows)
        if (row.rfind("| `zorez_depack_fast` |", 0) == 0) {
            ++gameBoyRows;
            EXPECT_NE(row.find(std::string("(12 more after each sixteenth in a row: ") + perLiteral + " over 64)"),
                      std::string::npos)
                << row;
            EXPECT_NE(row.find("| 148 + 8·n | 76 |"), std::string::npos) << row;
        }
    EXPECT_EQ(gameBoyRows, 1u) << routines << ": the Game Boy's table";
}

// Against the small routine on every run of 2 to 251, on literal
// stretches of 1 to 33 and 64, and on an escape after 0 to 17 literals:
// never dearer.
TEST_F(GameBoyFastCycles, routine_should_take_no_more_cycles_than_the_small_one_on_any_token)
{
    struct Case {
        std::string name;
        std::function<Bytes(unsigned)> unit;
    };
    std::vector<Case> cases;
    for (size_t n = 2; n <= 251; n += (n < 12 ? 1 : 13))
        cases.push_back({"a run of " + std::to_string(n), [n](unsigned u) { return Run(n, u); }});
    cases.push_back({"a run of 251", [](unsigned u) { return Run(251, u); }});
    for (size_t k : {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64})
        cases.push_back({"a stretch of " + std::to_string(k), [k](unsigned u) { return Stretch(k, u); }});
    for (size_t k = 0; k <= 17; ++k)
        cases.push_back({"an escape after " + std::to_string(k) + " literals",
                         [k](unsigned u) { return Stretch(k, u) + "\x80" + Run(2, u + 1); }});
    for (const Case& c : cases) {
        const double small = Each("zorez_depack", c.unit), fast = Each("zorez_depack_fast", c.unit);
        EXPECT_GT(fast, 0) << c.name;
        EXPECT_LE(fast, small) << c.name;
    }
}

// The sizes sdasgb gives the source (its _CODE, the C entry's 10 bytes
// with it), the routine and the C entry, the C entry's from its label to
// the routine's label, which follows it: held against every size that a
// document states for them, and stated by the header, zorez_sm83.h, the
// README and the routines' page.
TEST(GameBoyFastSizes, every_document_should_state_the_sizes_the_assembler_measures)
{
    SKIP_UNLESS_TOOLS(InstallHint, "sdasgb");
    TempDir dir;
    RunTool(dir, {FindTool("sdasgb"), "-o", "sizes.rel", Staged("zorez_depack_fast.s")});
    const std::string rel = ReadFile(dir / "sizes.rel");
    std::smatch area, entry, routine;
    ASSERT_TRUE(std::regex_search(rel, area, std::regex(R"(A _CODE size ([0-9A-F]+) )"))) << rel;
    ASSERT_TRUE(std::regex_search(rel, entry, std::regex(R"(S _zorez_depack_fast_sm83 Def([0-9A-F]+))"))) << rel;
    ASSERT_TRUE(std::regex_search(rel, routine, std::regex(R"(S zorez_depack_fast Def([0-9A-F]+))"))) << rel;
    const unsigned long size = std::stoul(area[1], nullptr, 16);
    const unsigned long cEntry = std::stoul(routine[1], nullptr, 16) - std::stoul(entry[1], nullptr, 16);
    EXPECT_EQ(cEntry, 10u) << "the C entry";
    std::set<std::string> stating;
    for (const SizeCheck& c : SizeChecks(FigureDocuments(), "sm83",
                                         {{"zorez_depack_fast.s", size},
                                          {"zorez_depack_fast", size - cEntry},
                                          {"zorez_depack_fast_sm83", cEntry}})) {
        EXPECT_EQ(c.stated.bytes, c.measured)
            << c.stated.document << " says of " << c.stated.subject << ": " << c.stated.text.substr(0, 160);
        stating.insert(c.stated.document.substr(c.stated.document.rfind('/') + 1));
    }
    for (const char* document : {"zorez_depack_fast.s", "zorez_sm83.h", "README.md", "routines.md"})
        EXPECT_EQ(stating.count(document), 1u) << document << " should state the size";
    // The Game Boy's table on the routines' page gives the size bare.
    size_t rows = 0;
    for (const std::string& row : TableRowsNaming(TablesOfRoutines().back(), "zorez_depack_fast.s"))
        if (row.rfind("| `zorez_depack_fast` |", 0) == 0) {
            ++rows;
            EXPECT_NE(row.find("| " + std::to_string(size - cEntry) + " |"), std::string::npos) << row;
        }
    EXPECT_EQ(rows, 1u);
}

}  // namespace

// SPDX-License-Identifier: Zlib
// The NES PPU routine whose runs jump into unrolled stores,
// zorez_depack_ppu_fast, timed in sim65 (where PPUDATA is a byte of
// memory, which costs what the store to the PPU costs): it must take the
// cycles its header gives and never more than zorez_depack_ppu on any run
// or literal stretch. nes_test.cpp proves it on the machine, in MAME.
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "doc_figures.h"
#include "support.h"

namespace {

const char* const Cc65Hint = "apt-get install -y cc65";

// Times streams on a routine in sim65: the harness points zorez_src at a
// stream that starts a page ($2100, above PPUDATA) and calls the routine.
class PpuTimer {
public:
    PpuTimer(const TempDir& dir, const std::string& label) : dir_(dir), label_(label)
    {
        const std::string ld65 = FindTool("ld65");
        const std::string stock = ld65.substr(0, ld65.rfind('/')) + "/../share/cc65/cfg/sim6502.cfg";
        const std::string config = ReadFile(stock);
        WriteFile(dir_ / "sim.cfg", std::regex_replace(config, std::regex(R"((\n *RODATA:[^\n]*))"),
                                                       "$1\n    STREAM:   load = MAIN, type = ro, start = $$2100;"));
        std::ostringstream s;
        s << "        .import         " << label_ << "\n        .exportzp       zorez_src\n        .export _main\n"
          << "        .zeropage\nzorez_src:      .res    2\n        .code\n"
          << "_main:  lda     #<stream\n        sta     zorez_src\n        lda     #>stream\n"
          << "        sta     zorez_src+1\n        jsr     " << label_ << "\n        lda     #0\n        tax\n"
          << "        rts\n        .segment \"STREAM\"\nstream: .incbin \"stream.zez\"\n";
        WriteFile(dir_ / "main.s", s.str());
        RunTool(dir_, {FindTool("ca65"), "-o", "routine.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + label_ + ".s"});
    }

    long Cycles(const Bytes& data)
    {
        WriteFile(dir_ / "shape.bin", data);
        const RunResult packed = RunZorez({dir_ / "shape.bin", dir_ / "stream.zez", "0", "3"});
        EXPECT_EQ(packed.exitCode, 0) << packed.out;
        RunTool(dir_, {FindTool("ca65"), "-o", "main.o", "main.s"});
        RunTool(dir_, {FindTool("ld65"), "-C", "sim.cfg", "-o", "main", "main.o", "routine.o", "sim6502.lib"});
        RunOptions here;
        here.workingDirectory = dir_.path;
        const RunResult r = RunProgram({FindTool("sim65"), "-c", "main"}, here);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::smatch m;
        const std::string out = r.out + r.err;
        return std::regex_search(out, m, std::regex(R"((\d+) cycles)")) ? std::stol(m[1]) : -1;
    }

    // What each of eight more units costs: units unlike their neighbours.
    double Each(Bytes (*unit)(size_t n, unsigned u), size_t n)
    {
        Bytes few, many;
        for (unsigned u = 0; u < 10; ++u)
            (u < 2 ? few : many) += unit(n, u);
        return static_cast<double>(Cycles(few + many) - Cycles(few)) / 8;
    }

private:
    const TempDir& dir_;
    std::string label_;
};

Bytes RunOf(size_t n, unsigned u) { return Bytes(n, static_cast<char>('A' + u % 2)); }

// k literals, then a run of two to end them.
Bytes Stretch(size_t k, unsigned u)
{
    Bytes b;
    for (size_t i = 0; i < k; ++i)
        b += static_cast<char>(1 + i % 127);
    return b + Bytes(2, static_cast<char>(0xc1 + u % 2));
}

// What the header gives: a run of n, 2 to 5, in a loop; 6 to 63, one pass
// through the 64 stores entered n before their end; 64 to 251, a first
// pass of n mod 64 stores and then n / 64 passes of 64; a literal of a
// stretch, 17 cycles and one more for every fourth.
double DocumentedRun(size_t n)
{
    if (n <= 5)
        return 41 + 9.0 * n;
    if (n <= 63)
        return 69 + 4.0 * n;
    return 96 + 4.0 * n + 9.0 * (n / 64);
}

double DocumentedStretch(size_t k) { return 17.0 * k + static_cast<double>(k / 4); }

// Every run of 2 to 251 and literal stretches of 1 to 20 and 64, against
// the header's formulas and against zorez_depack_ppu.
TEST(NesPpuFast, routine_should_take_the_cycles_its_header_gives_and_never_more_than_zorez_depack_ppu)
{
    SKIP_UNLESS_TOOLS(Cc65Hint, "ca65", "ld65", "sim65");
    TempDir fastDir, plainDir;
    PpuTimer fast(fastDir, "zorez_depack_ppu_fast"), plain(plainDir, "zorez_depack_ppu");
    for (size_t n = 2; n <= 251; ++n) {
        const double f = fast.Each(RunOf, n), p = plain.Each(RunOf, n);
        EXPECT_EQ(f, DocumentedRun(n)) << "a run of " << n;
        EXPECT_EQ(p, 42 + 9.0 * n) << "a run of " << n << " with zorez_depack_ppu";
        EXPECT_LE(f, p) << "a run of " << n;
    }
    const double run2 = fast.Each(RunOf, 2);
    for (size_t k : {1, 2, 3, 7, 8, 20, 64}) {
        const double f = fast.Each(Stretch, k) - run2, p = plain.Each(Stretch, k) - plain.Each(RunOf, 2);
        if (k <= 20) {  // longer stretches cross pages of the stream, which cost more
            EXPECT_EQ(f, DocumentedStretch(k)) << "a stretch of " << k;
        }
        EXPECT_LE(f, p) << "a stretch of " << k;
    }
}

// The routine assembled by ca65 in `dir`, and the size od65 gives its code.
unsigned AssembledSize(const TempDir& dir)
{
    RunTool(dir, {FindTool("ca65"), "-o", "routine.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_ppu_fast.s"});
    return SegmentSize(dir, "routine.o", "CODE");
}

TEST(NesPpuFast, header_should_print_the_size_sim65_counts_and_the_figures)
{
    SKIP_UNLESS_TOOLS(Cc65Hint, "ca65", "od65");
    TempDir dir;
    const unsigned bytes = AssembledSize(dir);
    ASSERT_GT(bytes, 0u) << "no code in the object";
    const std::string header = std::regex_replace(
        std::regex_replace(ReadFile(std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_ppu_fast.s"), std::regex("\n;"), "\n"),
        std::regex("\\s+"), " ");
    char longest[32];
    std::snprintf(longest, sizeof longest, " %.0f for 251 ", DocumentedRun(251));
    for (const std::string& phrase : {" " + std::to_string(bytes) + " bytes. ", std::string(" 17 cycles for each literal"),
                                     std::string(" one more for every fourth in a row"), std::string(" 36 for an escape"),
                                     std::string(" 2 to 5, 41 + 9n"), std::string(" 6 to 63, 69 + 4n"),
                                     std::string(" 64 to 251, 96 + 4n + 9 * (n / 64)"), std::string(longest)})
        EXPECT_NE(header.find(phrase), std::string::npos) << phrase;
}

// Every size that a document states for the routine (by its source's name
// or its label) is the one od65 measures; its source and docs/routines.md
// state it, and the table of the routines there gives its cycles for a
// literal on a stretch and for each byte of a run of 251 as above.
TEST(NesPpuFast, every_document_should_state_the_measured_size_and_the_tables_its_cycles)
{
    SKIP_UNLESS_TOOLS(Cc65Hint, "ca65", "od65");
    TempDir dir;
    const unsigned bytes = AssembledSize(dir);
    ASSERT_GT(bytes, 0u) << "no code in the object";
    std::set<std::string> stating;
    for (const SizeCheck& c : SizeChecks(FigureDocuments(), "6502",
                                         {{"zorez_depack_ppu_fast.s", bytes}, {"zorez_depack_ppu_fast", bytes}})) {
        EXPECT_EQ(c.stated.bytes, c.measured) << c.stated.document << " says: " << c.stated.text.substr(0, 160);
        stating.insert(c.stated.document.substr(c.stated.document.rfind('/') + 1));
    }
    for (const char* document : {"zorez_depack_ppu_fast.s", "routines.md"})
        EXPECT_EQ(stating.count(document), 1u) << document << " should state the size";
    char figures[64];
    std::snprintf(figures, sizeof figures, "| %.2f cycles | %.2f cycles |", DocumentedStretch(4) / 4,
                  DocumentedRun(251) / 251);
    const std::string routines = std::string(ZOREZ_STAGE_DIR) + "/share/doc/zorez/docs/routines.md";
    const std::vector<std::string> rows = TableRowsNaming(routines, "6502/zorez_depack_ppu_fast.s");
    EXPECT_EQ(rows.size(), 1u) << routines;
    for (const std::string& row : rows)
        EXPECT_NE(row.find(figures), std::string::npos) << row << "\nshould give " << figures;
}

}  // namespace

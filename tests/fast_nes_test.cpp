// SPDX-License-Identifier: Zlib
// The NES PPU routine whose runs jump into unrolled stores,
// zorez_depack_ppu_fast, timed in sim65 (where PPUDATA is a byte of
// memory, which costs what the store to the PPU costs): it must take the
// cycles its header gives and never more than zorez_depack_ppu on any run
// or literal stretch. nes_test.cpp proves it on the machine, in MAME.
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support.h"

namespace {

const char* const Cc65Hint = "apt-get install -y cc65";

std::string Staged6502() { return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/6502"; }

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
        RunTool(dir_, {FindTool("ca65"), "-o", "routine.o", Staged6502() + "/" + label_ + ".s"});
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

// Every run of 2 to 251 (a long run's first pass through the 16 stores
// takes n mod 16 of them, its passes are (n + 15) / 16) and literal
// stretches of 1 to 20 and 64, against the header's formula and against
// zorez_depack_ppu.
TEST(NesPpuFast, routine_should_take_the_cycles_its_header_gives_and_never_more_than_zorez_depack_ppu)
{
    SKIP_UNLESS_TOOLS(Cc65Hint, "ca65", "ld65", "sim65");
    TempDir fastDir, plainDir;
    PpuTimer fast(fastDir, "zorez_depack_ppu_fast"), plain(plainDir, "zorez_depack_ppu");
    for (size_t n = 2; n <= 251; ++n) {
        const double f = fast.Each(RunOf, n), p = plain.Each(RunOf, n);
        const double documented = n <= 10 ? 42 + 9.0 * n : 91 + 4.0 * n + 5.0 * ((n + 15) / 16);
        EXPECT_EQ(f, documented) << "a run of " << n;
        EXPECT_EQ(p, 42 + 9.0 * n) << "a run of " << n << " with zorez_depack_ppu";
        EXPECT_LE(f, p) << "a run of " << n;
    }
    const double run2 = fast.Each(RunOf, 2);
    for (size_t k : {1, 2, 3, 7, 8, 20, 64}) {
        const double f = fast.Each(Stretch, k) - run2, p = plain.Each(Stretch, k) - plain.Each(RunOf, 2);
        if (k <= 20) {  // longer stretches cross pages of the stream, which cost more
            EXPECT_EQ(f, 18.0 * k) << "a stretch of " << k;
        }
        EXPECT_LE(f, p) << "a stretch of " << k;
    }
}

TEST(NesPpuFast, header_should_print_the_size_sim65_counts_and_the_figures)
{
    SKIP_UNLESS_TOOLS(Cc65Hint, "ca65", "od65");
    TempDir dir;
    RunTool(dir, {FindTool("ca65"), "-o", "routine.o", Staged6502() + "/zorez_depack_ppu_fast.s"});
    const std::string sizes = RunTool(dir, {FindTool("od65"), "--dump-segsize", "routine.o"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sizes, m, std::regex(R"(CODE:\s+(\d+))"))) << sizes;
    const std::string header = std::regex_replace(
        std::regex_replace(ReadFile(Staged6502() + "/zorez_depack_ppu_fast.s"), std::regex("\n;"), "\n"),
        std::regex("\\s+"), " ");
    for (const std::string& phrase : {" " + m[1].str() + " bytes. ", std::string(" 18 cycles for each literal, 37 for an escape"),
                                     std::string(" 2 to 10, 42 + 9n"), std::string(" 91 + 4n + 5 * ((n + 15) / 16)"),
                                     std::string(" 1175 for 251 ")})
        EXPECT_NE(header.find(phrase), std::string::npos) << phrase;
}

}  // namespace

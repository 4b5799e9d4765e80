// SPDX-License-Identifier: Zlib
// The 6502 routines on the NES, in MAME: cartridges built with ca65 and
// ld65 from the installed sources unpack every sample of the corpus, the
// RAM routine into the console's 2 KiB of RAM and the PPU routine through
// PPUDATA into pattern RAM and the nametables; MAME's Lua reads back the
// memory around each destination, which must hold exactly what the host
// decoder gives, and nothing else changed. The PPU routine's figures are
// measured in sim65.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "doc_figures.h"
#include "mame.h"
#include "nes.h"
#include "png_image.h"
#include "support.h"

namespace {

const char* const Cc65Hint = "apt-get install -y cc65";

// Memory holds Pattern before a routine runs: in RAM counted from the
// start of the area the harness fills, in the PPU from address 0.

std::string MissingCc65()
{
    return ToolsMissing(Cc65Hint, {"ca65", "ld65", "cl65", "od65", "sim65"});
}

// ---------------------------------------------------------------------------
// The cartridge: NROM, 32 KiB of program ROM, 8 KiB of pattern RAM, the
// nametables side by side (vertical mirroring), so that PPU addresses
// 0000-27FF are all distinct memory.

// The harness hands over after each unpacking: it writes the step's number
// to its Ready byte and waits until the script, having read the memory,
// writes it to Ack. $FF in Ready: all done. After each step, from Results
// on: A/X as the routine returned them, zorez_src, zorez_dst (from
// assembly, which places them) and where the end marker lies.
const unsigned ResultSize = 8;
const unsigned Guard = 16;

// Where a harness unpacks and what the script reads back.
struct Layout {
    bool c;  // a cc65 C program linked with the stock nes configuration
    bool video;  // the PPU routine, into the PPU's memory
    unsigned ready;  // Ack follows, then Results
    unsigned area;  // the memory filled with Pattern and read back whole
    unsigned areaEnd;
    unsigned destination;
    const char* ppu = "zorez_depack_ppu";  // the PPU routine, by its label and its source's name
    const char* ram = "zorez_depack";  // the RAM routine, likewise
};

// From assembly, into the console's RAM: between the harness's page 2 and
// the end of RAM; the destination starts 0xF3 bytes into a page, so that
// stores cross a page early.
const Layout AssemblyRam = {false, false, 0x0200, 0x02E3, 0x07F0, 0x02F3};
// The same with the RAM routine whose long runs jump into unrolled stores.
const Layout AssemblyRamFast = {false, false, 0x0200, 0x02E3, 0x07F0, 0x02F3, "zorez_depack_ppu", "zorez_depack_fast"};
// From assembly into the PPU: pattern RAM and both nametables, all of
// them; the destination lies in the pattern RAM, so that long pieces go
// on into the nametables.
const Layout AssemblyVideo = {false, true, 0x0200, 0x0000, 0x2800, 0x1AF3};
// The same with the PPU routine whose runs jump into unrolled stores.
const Layout AssemblyVideoFast = {false, true, 0x0200, 0x0000, 0x2800, 0x1AF3, "zorez_depack_ppu_fast"};
// From C, whose runtime takes the console's RAM (its buffers, its stack)
// and puts its data in the cartridge's RAM at $6000: an area of the same
// size there. The stock cartridge has CHR ROM: only the nametables.
const Layout CRam = {true, false, 0x7000, 0x70E3, 0x75F0, 0x70F3};
const Layout CRamFast = {true, false, 0x7000, 0x70E3, 0x75F0, 0x70F3, "zorez_depack_ppu", "zorez_depack_fast"};
const Layout CVideo = {true, true, 0x7000, 0x2000, 0x2800, 0x20F3};
const Layout CVideoFast = {true, true, 0x7000, 0x2000, 0x2800, 0x20F3, "zorez_depack_ppu_fast"};

// A sample cut into pieces that fit the destination, each packed apart:
// every piece is a step of the harness.
struct Piece {
    Bytes stream;
    Bytes expected;
};

std::vector<Piece> Pieces(const TempDir& dir, const Bytes& data, const Layout& l)
{
    const size_t capacity = l.areaEnd - Guard - l.destination;
    std::vector<Piece> pieces;
    size_t at = 0;
    do {
        const Packed packed = PackSample(dir, data.substr(at, capacity));
        pieces.push_back({packed.stream, packed.expected});
        at += capacity;
    } while (at < data.size());
    return pieces;
}

// ca65 source of the harness: unpacks each piece with the routine, keeps
// what it returned, hands over, and ends.
// The streams start 0xF3 bytes into a page, so that reads cross a page
// early, or, `aligned`, each at the start of a page.
std::string AssemblyHarness(const Layout& l, size_t pieces, bool aligned)
{
    std::ostringstream s;
    s << "        .import         " << l.ram << ", " << l.ppu << "\n        .exportzp       zorez_src, zorez_dst\n"
      << NesNames(l.ready) << "AREA = " << HexNumber(l.area, "$") << "\nAREA_END = " << HexNumber(l.areaEnd, "$")
      << "\nDESTINATION = " << HexNumber(l.destination, "$") << "\n"
      << NesHeader << "        .zeropage\nzorez_src:      .res    2\nzorez_dst:      .res    2\n"
      << "fill:           .res    2\n"
      << NesReset;
    for (size_t k = 1; k <= pieces; ++k) {
        s << "        lda     #<stream" << k << "\n        sta     zorez_src\n"
          << "        lda     #>stream" << k << "\n        sta     zorez_src+1\n";
        if (!l.video)
            s << "        jsr     fill_ram\n        lda     #<DESTINATION\n        sta     zorez_dst\n"
              << "        lda     #>DESTINATION\n        sta     zorez_dst+1\n        jsr     " << l.ram << "\n";
        else
            s << "        jsr     fill_video\n        bit     PPUSTATUS\n        lda     #>DESTINATION\n"
              << "        sta     PPUADDR\n        lda     #<DESTINATION\n        sta     PPUADDR\n"
              << "        jsr     " << l.ppu << "\n";
        s << "        sta     RESULTS\n        stx     RESULTS+1\n";
        if (l.video)
            s << "        ldy     #$EE            ; lands one past the last byte written\n"
              << "        sty     PPUDATA\n";
        s << "        lda     zorez_src\n        sta     RESULTS+2\n        lda     zorez_src+1\n"
          << "        sta     RESULTS+3\n        lda     zorez_dst\n        sta     RESULTS+4\n"
          << "        lda     zorez_dst+1\n        sta     RESULTS+5\n"
          << "        lda     #<(stream" << k << "_end - 4)\n        sta     RESULTS+6\n"
          << "        lda     #>(stream" << k << "_end - 4)\n        sta     RESULTS+7\n"
          << "        lda     #" << k << "\n        jsr     hand_over\n";
    }
    s << NesHandOver << "\n" << R"(; Pattern over AREA to AREA_END
fill_ram:
        lda     #<AREA
        sta     fill
        lda     #>AREA
        sta     fill+1
        ldy     #0
        lda     #$5A
@next:  sta     (fill),y
        clc
        adc     #7
        inc     fill
        bne     :+
        inc     fill+1
:       ldx     fill
        cpx     #<AREA_END
        bne     @next
        ldx     fill+1
        cpx     #>AREA_END
        bne     @next
        rts

)" << NesFillVideo(l.area, (l.areaEnd - l.area) / 256) << R"(
        .rodata
)";
    if (!aligned)
        s << "        .res    $F3\n";
    for (size_t k = 1; k <= pieces; ++k)
        s << (aligned ? "        .align  256\n" : "") << "stream" << k << ":\n        .incbin \"piece" << k
          << ".zez\"\nstream" << k << "_end:\n";
    return s.str();
}

// The same harness in C, for cl65 -t nes, and the streams it names.
std::string CHarness(const Layout& l, size_t pieces)
{
    std::ostringstream s;
    s << NesCNames(l.ready)
      << "#define AREA " << l.area << "u\n#define AREA_SIZE " << l.areaEnd - l.area << "u\n"
      << "#define DESTINATION " << l.destination << "u\n";
    if (l.video)
        s << "const unsigned char *__fastcall__ " << l.ppu << "_6502(const unsigned char *src);\n";
    else
        s << "unsigned char *__fastcall__ " << l.ram << "_6502(const unsigned char *src, unsigned char *dst);\n";
    for (size_t k = 1; k <= pieces; ++k)
        s << "extern const unsigned char stream" << k << "[], stream" << k << "_end[];\n";
    s << R"(
static void word(unsigned char at, unsigned v)
{
    RESULTS[at] = (unsigned char)v;
    RESULTS[at + 1] = (unsigned char)(v >> 8);
}

static void fill(void)
{
    unsigned i;
    unsigned char v = 0x5A;
)";
    if (l.video)
        s << "    (void)PPUSTATUS;\n    PPUADDR = AREA >> 8;\n    PPUADDR = AREA & 0xFF;\n"
          << "    for (i = 0; i < AREA_SIZE; ++i, v += 7)\n        PPUDATA = v;\n";
    else
        s << "    for (i = 0; i < AREA_SIZE; ++i, v += 7)\n        ((unsigned char *)AREA)[i] = v;\n";
    s << "}\n" << NesCHandOver << NesCMainStart;
    for (size_t k = 1; k <= pieces; ++k) {
        s << "    fill();\n";
        if (l.video)
            s << "    (void)PPUSTATUS;\n    PPUADDR = DESTINATION >> 8;\n    PPUADDR = DESTINATION & 0xFF;\n"
              << "    word(0, (unsigned)" << l.ppu << "_6502(stream" << k << "));\n"
              << "    PPUDATA = 0xEE;  /* lands one past the last byte written */\n";
        else
            s << "    word(0, (unsigned)" << l.ram << "_6502(stream" << k
              << ", (unsigned char *)DESTINATION));\n";
        s << "    word(6, (unsigned)(stream" << k << "_end - 4));\n    hand_over(" << k << ");\n";
    }
    s << NesCMainEnd;
    return s.str();
}

std::string CStreams(size_t pieces)
{
    std::ostringstream s;
    s << "        .rodata\n";
    for (size_t k = 1; k <= pieces; ++k)
        s << "        .export _stream" << k << ", _stream" << k << "_end\n_stream" << k
          << ":\n        .incbin \"piece" << k << ".zez\"\n_stream" << k << "_end:\n";
    return s.str();
}

// The script: at each hand-over it reads the results and the memory into
// results_<step>.bin and memory_<step>.bin and lets the harness go on.
std::string HandOverScript(const Layout& l)
{
    return NesHandOverScript(l.ready, ResultSize, l.video ? NesVideoSpace : "zorez_cpu", l.area, l.areaEnd - l.area);
}

class Nes : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingCc65());
        SKIP_IF_MISSING(MameMissing("nes"));
    }

    // Builds the cartridge for the pieces as the layout says, from the
    // installed sources, runs it and checks each step.
    void RunAndCheck(const Layout& l, bool aligned = false)
    {
        const std::vector<Piece> pieces = Pieces(dir, GetParam().data, l);
        ASSERT_FALSE(HasFailure());
        for (size_t k = 0; k < pieces.size(); ++k)
            WriteFile(dir / ("piece" + std::to_string(k + 1) + ".zez"), pieces[k].stream);
        const std::string ca65 = FindTool("ca65");
        if (l.c) {
            WriteFile(dir / "main.c", CHarness(l, pieces.size()));
            WriteFile(dir / "streams.s", CStreams(pieces.size()));
            std::vector<std::string> link = {FindTool("cl65"), "-t", "nes", "-O", "-W", "error"};
            link.insert(link.end(), {"-o", "harness.nes", "main.c", "streams.s"});
            if (l.video) {
                RunTool(dir, {ca65, "-o", "depack_ppu_cc65.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + l.ppu + "_cc65.s"});
                link.push_back("depack_ppu_cc65.o");
            } else {
                RunTool(dir, {ca65, "-o", "depack.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + l.ram + ".s"});
                RunTool(dir, {ca65, "-o", "depack_cc65.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + l.ram + "_cc65.s"});
                link.insert(link.end(), {"depack.o", "depack_cc65.o"});
            }
            RunTool(dir, link);
        } else {
            WriteFile(dir / "harness.s", AssemblyHarness(l, pieces.size(), aligned));
            WriteFile(dir / "nrom.cfg", NesNromConfig);
            RunTool(dir, {ca65, "-o", "harness.o", "harness.s"});
            RunTool(dir, {ca65, "-o", "depack.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + l.ram + ".s"});
            RunTool(dir, {ca65, "-o", "depack_ppu.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + l.ppu + ".s"});
            RunTool(dir, {FindTool("ld65"), "-C", "nrom.cfg", "-o", "harness.nes", "harness.o", "depack.o",
                       "depack_ppu.o"});
        }
        ASSERT_FALSE(HasFailure());

        const MameRun run =
            RunMame(dir, "nes", "harness.nes", HandOverScript(l), 120 + 60 * static_cast<int>(pieces.size()));
        ASSERT_TRUE(run.ended) << run.result.out << run.result.err;
        ASSERT_EQ(run.status, 0) << run.result.out;

        const size_t size = l.areaEnd - l.area, at = l.destination - l.area;
        for (size_t k = 0; k < pieces.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "piece " << k + 1 << " of " << pieces.size());
            const std::string step = std::to_string(k + 1);
            const Bytes results = ReadFile(dir / ("results_" + step + ".bin"));
            const Bytes memory = ReadFile(dir / ("memory_" + step + ".bin"));
            ASSERT_EQ(results.size(), ResultSize);
            const Bytes& expected = pieces[k].expected;
            const unsigned marker = Word(results, 6);
            if (l.video) {
                EXPECT_EQ(Word(results, 0), marker) << "the end marker returned in A/X";
                if (!l.c) {
                    EXPECT_EQ(Word(results, 2), marker) << "the end marker left in zorez_src";
                }
            } else {
                EXPECT_EQ(Word(results, 0), l.destination + expected.size()) << "the end returned in A/X";
                if (!l.c) {
                    EXPECT_EQ(Word(results, 4), l.destination + expected.size())
                        << "the end left in zorez_dst";
                }
            }
            Bytes window;
            for (size_t i = 0; i < size; ++i)
                window += static_cast<char>(Pattern(i));
            window.replace(at, expected.size(), expected);
            if (l.video)
                window[at + expected.size()] = '\xEE';
            EXPECT_EQ(Mismatch(memory.substr(at, expected.size()), expected), "") << "the bytes unpacked";
            EXPECT_EQ(Mismatch(memory, window), "") << "the bytes unpacked and all the memory around them";
        }
    }
};

TEST_P(Nes, ram_routine_from_assembly_should_unpack_into_the_consoles_ram) { RunAndCheck(AssemblyRam); }

TEST_P(Nes, fast_ram_routine_from_assembly_should_unpack_into_the_consoles_ram) { RunAndCheck(AssemblyRamFast); }

TEST_P(Nes, fast_ppu_routine_from_assembly_should_unpack_into_the_ppus_memory) { RunAndCheck(AssemblyVideoFast); }

TEST_P(Nes, ppu_routine_from_assembly_should_unpack_into_the_ppus_memory) { RunAndCheck(AssemblyVideo); }

TEST_P(Nes, ram_routine_from_c_with_the_stock_nes_configuration_should_unpack_into_ram) { RunAndCheck(CRam); }

TEST_P(Nes, fast_ram_routine_from_c_with_the_stock_nes_configuration_should_unpack_into_ram) { RunAndCheck(CRamFast); }

TEST_P(Nes, ppu_routine_from_c_with_the_stock_nes_configuration_should_unpack_into_the_nametables)
{
    RunAndCheck(CVideo);
}

TEST_P(Nes, fast_ppu_routine_from_c_with_the_stock_nes_configuration_should_unpack_into_the_nametables)
{
    RunAndCheck(CVideoFast);
}

// ---------------------------------------------------------------------------
// The PPU routine's figures, as its header gives them, against what sim65
// counts, in the harness the target benchmark times with too
// (harness/6502/ppu.s and its configuration, ppu.cfg): a stream at $2100,
// at a page's start so that no read crosses a page, and above PPUDATA,
// which is plain memory in sim65, unpacked by a harness that calls the
// routine once, or, built with FASTCALL, the C entry with the stream in
// A/X; the cost of a shape is the difference between two runs.

struct Figures {
    const char* name;
    const char* source;  // in share/zorez/6502/
    const Figures* routine;  // for a C entry (called with A/X), the routine it holds
    unsigned bytes;  // its code
    unsigned literal;  // cycles for each literal
    unsigned runByte;  // for each byte of a run
    unsigned runToken;  // for each run token besides its bytes
    unsigned escape;  // for an escape, 80 00
    unsigned emptyCall;  // the call on a stream that holds only the end marker
};

void PrintTo(const Figures& f, std::ostream* os) { *os << f.name; }

class RoutineFigures : public testing::TestWithParam<Figures> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingCc65());
        // ca65 takes the stream in from the folder it runs in.
        WriteFile(dir / "main.s", ReadFile(std::string(ZOREZ_HARNESS_DIR) + "/6502/ppu.s"));
        RunTool(dir, {FindTool("ca65"), "-o", "routine.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + GetParam().source});
    }

    // The cycles sim65 counts for the whole harness on the stream zorez
    // makes of `input`, with the call or without it.
    long Cycles(const Bytes& input, bool call = true)
    {
        WriteFile(dir / "in.bin", input);
        const RunResult packed = RunZorez({dir / "in.bin", dir / "stream.bin", "0", "3"});
        EXPECT_EQ(packed.exitCode, 0) << packed.out;
        std::vector<std::string> ca65 = {FindTool("ca65"), "-o", "main.o", "main.s"};
        if (call)
            ca65.insert(ca65.begin() + 1, {"-D", "CALL"});
        if (GetParam().routine)
            ca65.insert(ca65.begin() + 1, {"-D", "FASTCALL"});
        RunTool(dir, ca65);
        RunTool(dir, {FindTool("ld65"), "-C", std::string(ZOREZ_HARNESS_DIR) + "/6502/ppu.cfg", "-o", "main",
                      "main.o", "routine.o", "sim6502.lib"});
        RunOptions here;
        here.workingDirectory = dir.path;
        const RunResult r = RunProgram({FindTool("sim65"), "-c", "main"}, here);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string text = r.out + r.err;
        const size_t at = text.find(" cycles");
        if (at == std::string::npos) {
            ADD_FAILURE() << "sim65 gave no cycle count: " << text;
            return -1;
        }
        size_t from = at;
        while (from > 0 && isdigit(static_cast<unsigned char>(text[from - 1])))
            --from;
        return std::stol(text.substr(from, at - from));
    }
};

TEST_P(RoutineFigures, cycle_counts_and_size_should_be_those_its_header_gives)
{
    const Figures& f = GetParam();
    const long empty = Cycles("");
    EXPECT_EQ(empty - Cycles("", false), f.emptyCall) << "the call on an empty stream";
    EXPECT_EQ(Cycles(Letters(20)) - Cycles(Letters(10)), 10 * f.literal) << "ten literals";
    EXPECT_EQ(Cycles(Letters(1)) - empty, f.literal) << "one literal";
    EXPECT_EQ(Cycles(Bytes(30, 'r')) - Cycles(Bytes(20, 'r')), 10 * f.runByte) << "ten bytes more in a run";
    EXPECT_EQ(Cycles(Bytes(2, 'r')) - empty, f.runToken + 2 * f.runByte) << "a run of 2";
    EXPECT_EQ(Cycles(Bytes(251, 'r')) - empty, f.runToken + 251 * f.runByte) << "a run of 251";
    EXPECT_EQ(Cycles(Bytes(1, '\x80')) - empty, f.escape) << "an escape";

    const RunResult sizes = RunProgram({FindTool("od65"), "--dump-segsize", dir / "routine.o"});
    const size_t at = sizes.out.find("CODE:");
    ASSERT_NE(at, std::string::npos) << sizes.out << sizes.err;
    EXPECT_EQ(std::stoul(sizes.out.substr(at + 5)), f.bytes) << "bytes of code";

    // The header says the same.
    const Bytes header = ReadFile(std::string(ZOREZ_DEPACK_6502_DIR) + "/" + f.source);
    auto says = [&](const std::string& text) {
        EXPECT_NE(header.find(text), std::string::npos) << f.source << " should say: " << text;
    };
    if (f.routine) {
        says("adds " + std::to_string(f.bytes - f.routine->bytes) + " bytes and " +
             std::to_string(f.emptyCall - f.routine->emptyCall) + " cycles to the routine's own");
        return;
    }
    says("; " + std::to_string(f.bytes) + " bytes.");
    says(std::to_string(f.literal) + " cycles for each literal");
    says(std::to_string(f.runByte) + " for each byte of a run");
    says("a run of n costs " + std::to_string(f.runToken) + " + " + std::to_string(f.runByte) + "n");
    says(std::to_string(f.escape) + " for an escape");
    says(std::to_string(f.emptyCall) + " for the call on an empty stream");
}

const Figures PpuRoutine = {"ppu_routine", "zorez_depack_ppu.s", nullptr, 79, 18, 9, 42, 37, 64};
// The C entry costs only its call: every shape as the routine's.
const Figures Documented[] = {
    PpuRoutine,
    {"ppu_c_entry", "zorez_depack_ppu_cc65.s", &PpuRoutine, 83, 18, 9, 42, 37, 70},
};

INSTANTIATE_TEST_SUITE_P(Sim65, RoutineFigures, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<Figures>& info) { return info.param.name; });

// Every size that a document states for the PPU routine or its C entry (by
// the source's name or the label) is the one od65 measures above; the
// routine's source, the README and docs/routines.md state the routine's.
TEST(PpuDocumentedSize, every_document_should_state_the_measured_size)
{
    const Figures& entry = Documented[1];
    std::set<std::string> stating;
    for (const SizeCheck& c : SizeChecks(FigureDocuments(), "6502",
                                         {{PpuRoutine.source, PpuRoutine.bytes},
                                          {"zorez_depack_ppu", PpuRoutine.bytes},
                                          // the twins for 64tass, ACME, dasm and xa: the very same bytes
                                          {"zorez_depack_ppu.asm", PpuRoutine.bytes},
                                          {"zorez_depack_ppu.a65", PpuRoutine.bytes},
                                          {entry.source, entry.bytes},
                                          {"zorez_depack_ppu_6502", entry.bytes}})) {
        EXPECT_EQ(c.stated.bytes, c.measured) << c.stated.document << " says: " << c.stated.text.substr(0, 160);
        if (c.measured == PpuRoutine.bytes)
            stating.insert(c.stated.document.substr(c.stated.document.rfind('/') + 1));
    }
    for (const char* document : {PpuRoutine.source, "README.md", "routines.md"})
        EXPECT_EQ(stating.count(document), 1u) << document << " should state the routine's size";
}

// The tables of the routines in the README and docs/routines.md give the
// PPU routine's cycles for each byte of a run of 251, as counted above.
TEST(PpuDocumentedSize, tables_of_the_routines_should_give_the_cycles_a_byte_of_a_long_run)
{
    char perRunByte[32];
    std::snprintf(perRunByte, sizeof perRunByte, "| %.2f cycles",
                  (PpuRoutine.runToken + 251.0 * PpuRoutine.runByte) / 251);
    for (const std::string& document : TablesOfRoutines()) {
        const std::vector<std::string> rows = TableRowsNaming(document, std::string("6502/") + PpuRoutine.source);
        EXPECT_EQ(rows.size(), 1u) << document;
        for (const std::string& row : rows)
            EXPECT_NE(row.find(perRunByte), std::string::npos) << document << ": " << row;
    }
}

// ---------------------------------------------------------------------------
// The example as a user builds it: made from the installed folder with the
// installed zorez and routine, run in MAME, and MAME's own snapshot of the
// screen compared pixel for pixel with the picture in docs/.

TEST(NesExample, should_show_the_picture_in_the_docs)
{
#ifndef ZOREZ_HAVE_ZLIB
    GTEST_SKIP() << "built without zlib, which reads the pictures; apt-get install -y zlib1g-dev";
#else
    SKIP_IF_MISSING(MissingCc65());
    SKIP_UNLESS_TOOLS("apt-get install -y make", "make");
    SKIP_IF_MISSING(MameMissing("nes"));
    TempDir dir;
    const std::string installed = std::string(ZOREZ_STAGE_DIR) + "/share/doc/zorez/examples/nes";
    const std::vector<std::string> entries = TempDir::Entries(installed);
    ASSERT_FALSE(entries.empty()) << "no example installed in " << installed;
    // As the manual page says: made where it is installed, into a build
    // folder of the user's, which is all it writes.
    RunTool(dir, {FindTool("make"), "-C", installed, "BUILD=" + dir / "nes",
               std::string("ZOREZ_PREFIX=") + ZOREZ_STAGE_DIR});
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(FileExists(dir / "nes/picture.nes"));
    EXPECT_EQ(TempDir::Entries(installed), entries) << "the build wrote into the installed folder";

    const MameRun run = RunMame(dir, "nes", "nes/picture.nes",
                                "zorez_each_frame(function(frame)\n"
                                "  if frame == 30 then zorez_snapshot(); zorez_end(0) end\n"
                                "end)\n");
    ASSERT_TRUE(run.ended) << run.result.out << run.result.err;
    ASSERT_EQ(run.status, 0) << run.result.out;
    RgbImage seen, expected;
    std::string why;
    ASSERT_TRUE(ReadPng(dir / "snapshot.png", &seen, &why)) << why;
    ASSERT_TRUE(ReadPng(std::string(ZOREZ_DOCS_DIR) + "/nes-example.png", &expected, &why)) << why;
    EXPECT_EQ(PixelDifference(seen, expected), "") << "MAME's snapshot against docs/nes-example.png";
#endif
}

INSTANTIATE_TEST_SUITE_P(Corpus, Nes, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// Streams that start at a page and put a token's bytes on both sides of
// a page's end in every way: the routines step the pointer's high byte
// between any two bytes of a token. Literals take one byte of stream
// each, a run token three, an escape two.
class NesPageEdges : public Nes {};

struct EdgeStream {
    Bytes data;
    size_t streamSize = 0;
    unsigned next = 1;  // the next literal: 1 to 127, never a neighbour's value

    // Literals up to stream offset `at`, then the token.
    void At(size_t at, const Bytes& token, size_t tokenSize)
    {
        for (; streamSize < at; ++streamSize, next = next % 127 + 1)
            data += static_cast<char>(next);
        data += token;
        streamSize += tokenSize;
    }
};

std::vector<Sample> PageEdgeSamples()
{
    const Bytes run(5, '\xF0');  // 80 05 F0
    const Bytes escape(1, '\x80');  // 80 00
    EdgeStream runs, escapes, end;
    runs.At(253, run, 3);  // the token ends the page
    runs.At(256 + 254, run, 3);  // its value in the next page
    runs.At(512 + 255, run, 3);  // its count and value in the next page
    runs.At(768 + 255, "", 0);  // then the end marker across too
    escapes.At(254, escape, 2);  // the escape ends the page
    escapes.At(256 + 255, escape, 2);  // its 00 in the next page
    escapes.At(512 + 254, "", 0);  // the end marker's 80 FF ends the page
    end.At(255, "", 0);  // the end marker's FF in the next page
    // The same places for runs long enough to go round the fast PPU
    // routine's unrolled stores: 80 64 F1, 100 bytes.
    EdgeStream longRuns;
    const Bytes longRun(100, '\xF1');
    longRuns.At(253, longRun, 3);
    longRuns.At(256 + 254, longRun, 3);
    longRuns.At(512 + 255, longRun, 3);
    longRuns.At(768 + 100, "", 0);
    // And for runs that take one pass through them: 80 28 F2, 40 bytes.
    EdgeStream passRuns;
    const Bytes passRun(40, '\xF2');
    passRuns.At(253, passRun, 3);
    passRuns.At(256 + 254, passRun, 3);
    passRuns.At(512 + 255, passRun, 3);
    passRuns.At(768 + 100, "", 0);
    return {{"run_tokens", runs.data},
            {"escapes", escapes.data},
            {"end_marker_across", end.data},
            {"long_run_tokens", longRuns.data},
            {"one_pass_run_tokens", passRuns.data}};
}

TEST_P(NesPageEdges, ram_routine_should_step_across_a_page_anywhere_in_a_token)
{
    RunAndCheck(AssemblyRam, true);
}

TEST_P(NesPageEdges, fast_ram_routine_should_step_across_a_page_anywhere_in_a_token)
{
    RunAndCheck(AssemblyRamFast, true);
}

TEST_P(NesPageEdges, ppu_routine_should_step_across_a_page_anywhere_in_a_token)
{
    RunAndCheck(AssemblyVideo, true);
}

TEST_P(NesPageEdges, fast_ppu_routine_should_step_across_a_page_anywhere_in_a_token)
{
    RunAndCheck(AssemblyVideoFast, true);
}

INSTANTIATE_TEST_SUITE_P(Aligned, NesPageEdges, testing::ValuesIn(PageEdgeSamples()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

}  // namespace

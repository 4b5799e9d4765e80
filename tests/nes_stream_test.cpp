// SPDX-License-Identifier: Zlib
// The NES PPU's resumable depacker in MAME, as installed. With rendering
// off, a harness steps through every sample of the corpus and the token
// shapes with every schedule of budgets; the PPU's memory must then hold
// exactly what the host decoder gives, and nothing else changed, each
// step must write exactly its budget until the step the end rule names,
// and nothing beside the state block in the zero page may change. With
// rendering on, the streaming example, a copy of the installed folder,
// streams a whole pattern table and nametable from its NMI handler with
// the budget its header gives: a check in MAME sees every write to
// PPUDATA and its scanline, and none may fall outside vertical blank;
// the PPU's memory is compared whole (example_tests compare its screen
// with docs/).
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "inputs.h"
#include "mame.h"
#include "nes.h"
#include "step_cases.h"
#include "support.h"

namespace {

const char* const Cc65Hint = "apt-get install -y cc65";

std::string StagedExample()
{
    return std::string(ZOREZ_STAGE_DIR) + "/share/doc/zorez/examples/nes_stream";
}

std::string MissingTools()
{
    const std::string cc65 = ToolsMissing(Cc65Hint, {"ca65", "ld65"});
    return cc65.empty() ? MameMissing("nes") : cc65;
}

// ---------------------------------------------------------------------------
// Rendering off: every sample, every schedule.

// The PPU's memory the harness fills and the script reads back: pattern
// RAM and both nametables (vertical mirroring), 0000-27FF, all distinct.
const unsigned VideoSize = 0x2800;
const unsigned Destination = 0x00F3;  // so that long outputs go on past pages
const unsigned Block = 0x40;          // the zero-page state, with guards around it
const unsigned Guard = 16;
// RAM: READY, ACK, then the results of a schedule: the step that first
// said done (a word), the first step that broke the rules (a word, 0: none)
// and the zero page around the block.
const unsigned Ready = 0x0300;
const unsigned ResultSize = 4 + 2 * Guard + 6;
const unsigned CReady = 0x7000;  // from C

class NesPpuStep : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    std::vector<Schedule> schedules = Schedules(false);
    // The PPU memory filled and read back, and the destination in it.
    unsigned base = 0, size = VideoSize, destination = Destination;

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingTools());
    }

    // The harness: for each schedule, the PPU's memory filled with
    // Pattern and the block's guards set, a begin, then steps until one
    // says done, and two more; each step must move the PPU address on by
    // exactly its budget, or say done; the steps after done must say done
    // and write nothing. Then it hands over to the script.
    std::string Harness() const
    {
        std::ostringstream s;
        s << "        .import         zorez_depack_ppu_step\n        .exportzp       zorez_step\n"
          << NesNames(Ready) << "zorez_step = " << Block << "\nGUARD = " << Guard << "\n" << NesHeader << R"(
        .zeropage
budgets:        .res    2       ; the schedule's budgets
count:          .res    1       ; how many
index:          .res    1
step:           .res    2       ; the step's number, from 1
before:         .res    2       ; the PPU address before it
budget:         .res    1
after_done:     .res    1       ; steps made after done
)" << NesReset;
        for (size_t i = 0; i < schedules.size(); ++i)
            s << "        lda     #<budgets" << i << "\n        ldx     #>budgets" << i
              << "\n        ldy     #" << schedules[i].budgets.size()
              << "\n        jsr     schedule\n        lda     #" << i + 1 << "\n        jsr     hand_over\n";
        s << NesHandOver << R"(
; Runs the schedule at X:A of Y budgets.
schedule:
        sta     budgets
        stx     budgets+1
        sty     count
        jsr     fill_video
        ldx     #0              ; the guards around the block
:       lda     pattern,x
        sta     zorez_step - GUARD,x
        inx
        cpx     #GUARD * 2 + 6
        bne     :-
        lda     #<stream        ; the begin
        sta     zorez_step
        lda     #>stream
        sta     zorez_step+1
        lda     #<)"
          << Destination << R"(
        sta     zorez_step+2
        lda     #>)"
          << Destination << R"(
        sta     zorez_step+3
        lda     #0
        sta     zorez_step+4
        sta     index
        sta     step
        sta     step+1
        sta     after_done
        sta     RESULTS
        sta     RESULTS+1
        sta     RESULTS+2
        sta     RESULTS+3
@next:  inc     step
        bne     :+
        inc     step+1
:       lda     zorez_step+2
        sta     before
        lda     zorez_step+3
        sta     before+1
        ldy     index
        lda     (budgets),y
        sta     budget
        iny
        cpy     count
        bne     :+
        ldy     #0
:       sty     index
        lda     budget
        jsr     zorez_depack_ppu_step
        bcs     @done
        lda     RESULTS         ; no step goes on after done
        ora     RESULTS+1
        bne     @wrong
        lda     zorez_step+2    ; the address moved on by the budget
        sec
        sbc     before
        tax
        lda     zorez_step+3
        sbc     before+1
        bne     @wrong
        cpx     budget
        bne     @wrong
        jmp     @next
@done:  lda     RESULTS         ; the first done: keep its step
        ora     RESULTS+1
        bne     @again
        lda     step
        sta     RESULTS
        lda     step+1
        sta     RESULTS+1
        jmp     @check
@again: lda     zorez_step+2    ; after done: nothing written
        cmp     before
        bne     @wrong
        lda     zorez_step+3
        cmp     before+1
        bne     @wrong
@check: inc     after_done
        lda     after_done
        cmp     #3
        bne     @next
        beq     @keep
@wrong: lda     step
        sta     RESULTS+2
        lda     step+1
        sta     RESULTS+3
@keep:  ldx     #0              ; the zero page around the block
:       lda     zorez_step - GUARD,x
        sta     RESULTS+4,x
        inx
        cpx     #GUARD * 2 + 6
        bne     :-
        rts

)" << NesFillVideo(0, VideoSize / 256) << R"(
        .rodata
pattern:
)";
        for (unsigned i = 0; i < 2 * Guard + 6; ++i)
            s << "        .byte   " << unsigned(Pattern(i)) << "\n";
        for (size_t i = 0; i < schedules.size(); ++i) {
            s << "budgets" << i << ":\n";
            for (unsigned b : schedules[i].budgets)
                s << "        .byte   " << b << "\n";
        }
        s << "        .res    $F3\nstream: .incbin \"stream.bin\"\n";
        return s.str();
    }

    // The same harness in C, for cl65 -t nes with its stock configuration,
    // the state in C memory between guards; the runtime takes the
    // console's RAM, so the hand-over and the results lie in the
    // cartridge's RAM.
    std::string CHarness() const
    {
        std::ostringstream c;
        c << "#include \"zorez_6502.h\"\n"
          << NesCNames(CReady)
          << "#define GUARD " << Guard << "\n"
          << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
          << "static struct { unsigned char before[GUARD]; zorez_depack_state_6502 state; unsigned char "
             "after[GUARD]; } g;\n";
        for (size_t i = 0; i < schedules.size(); ++i) {
            c << "static const unsigned char budgets" << i << "[] = {";
            for (unsigned b : schedules[i].budgets)
                c << b << ",";
            c << "};\n";
        }
        c << R"(
static void run(const unsigned char *budgets, unsigned char count)
{
    unsigned step = 0, before, done = 0, wrong = 0, i;
    unsigned char index = 0, n, after = 0, v = 0x5A;
    (void)PPUSTATUS;
    PPUADDR = )"
          << base / 256 << R"(;
    PPUADDR = 0;
    for (i = 0; i < )"
          << size << R"(u; ++i, v += 7)
        PPUDATA = v;
    for (i = 0, v = 0x5A; i < sizeof g; ++i, v += 7)
        ((unsigned char *)&g)[i] = v;
    zorez_depack_ppu_begin_6502(&g.state, stream, )"
          << destination << R"(u);
    for (;;) {
        ++step;
        before = g.state.dst;
        n = budgets[index];
        if (++index == count)
            index = 0;
        if (zorez_depack_ppu_step_6502(&g.state, n)) {
            if (!done)
                done = step;
            else if (g.state.dst != before) {
                wrong = step;
                break;
            }
            if (++after == 3)
                break;
        } else if (done || g.state.dst - before != n) {
            wrong = step;
            break;
        }
    }
    RESULTS[0] = (unsigned char)done;
    RESULTS[1] = (unsigned char)(done >> 8);
    RESULTS[2] = (unsigned char)wrong;
    RESULTS[3] = (unsigned char)(wrong >> 8);
    for (i = 0; i < sizeof g; ++i)
        RESULTS[4 + i] = ((unsigned char *)&g)[i];
}

)" << NesCHandOver << NesCMainStart;
        for (size_t i = 0; i < schedules.size(); ++i)
            c << "    run(budgets" << i << ", sizeof budgets" << i << ");\n    hand_over(" << i + 1 << ");\n";
        c << NesCMainEnd;
        return c.str();
    }

    std::string Script(unsigned ready) const
    {
        return NesHandOverScript(ready, ResultSize, NesVideoSpace, base, size);
    }
    // Builds the harness, from assembly or from C, runs it and checks
    // each schedule.
    void RunAndCheck(bool c)
    {
        if (c) {
            // The stock configuration's cartridge has CHR ROM: only the
            // nametables, and as much of the sample as they hold.
            base = 0x2000;
            size = 0x800;
            destination = 0x20F3;
        }
        const Packed packed = PackSample(dir, GetParam().data.substr(0, base + size - destination - 1));
        ASSERT_FALSE(HasFailure());
        if (c) {
            WriteFile(dir / "main.c", CHarness());
            RunTool(dir,
                    {FindTool("ca65"), "-o", "step_cc65.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_ppu_step_cc65.s"});
            RunTool(dir, {FindTool("cl65"), "-t", "nes", "-O", "-W", "error", "-I", std::string(ZOREZ_DEPACK_6502_DIR), "-o",
                          "harness.nes", "main.c", "step_cc65.o"});
        } else {
            WriteFile(dir / "harness.s", Harness());
            WriteFile(dir / "nrom.cfg", NesNromConfig);
            RunTool(dir, {FindTool("ca65"), "-o", "harness.o", "harness.s"});
            RunTool(dir, {FindTool("ca65"), "-o", "step.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_ppu_step.s"});
            RunTool(dir, {FindTool("ld65"), "-C", "nrom.cfg", "-o", "harness.nes", "harness.o", "step.o"});
        }
        ASSERT_FALSE(HasFailure());
        const MameRun run = RunMame(dir, "nes", "harness.nes", Script(c ? CReady : Ready), 6000);
        ASSERT_TRUE(run.ended) << run.result.out << run.result.err;
        ASSERT_EQ(run.status, 0) << run.result.out;
        Check(packed);
    }

    void Check(const Packed& packed)
    {
        const size_t n = packed.expected.size();
        Bytes video;
        for (size_t i = 0; i < size; ++i)
            video += static_cast<char>(Pattern(i));
        video.replace(destination - base, n, packed.expected);
        Bytes zeroPage;
        for (unsigned i = 0; i < 2 * Guard + 6; ++i)
            zeroPage += static_cast<char>(Pattern(i));
        for (size_t i = 0; i < schedules.size(); ++i) {
            const Schedule& s = schedules[i];
            SCOPED_TRACE(s.name);
            const std::string k = std::to_string(i + 1);
            const Bytes results = ReadFile(dir / ("results_" + k + ".bin"));
            const Bytes memory = ReadFile(dir / ("memory_" + k + ".bin"));
            ASSERT_EQ(results.size(), ResultSize);
            EXPECT_EQ(Word(results, 0), DoneStep(s, n)) << "the step that said done first";
            EXPECT_EQ(Word(results, 2), 0u) << "the first step that wrote other than its budget";
            const Bytes block = results.substr(4);
            EXPECT_EQ(Word(block, Guard + 2), destination + n)
                << "the state's PPU address past the last byte";
            EXPECT_EQ(block.substr(Guard + 4, 1), Bytes(1, '\0')) << "no run waits";
            EXPECT_EQ(Mismatch(block.substr(0, Guard), zeroPage.substr(0, Guard)), "")
                << "the bytes below the state";
            EXPECT_EQ(Mismatch(block.substr(Guard + 6), zeroPage.substr(Guard + 6)), "")
                << "the bytes above the state";
            EXPECT_EQ(Mismatch(memory.substr(destination - base, n), packed.expected), "")
                << "the bytes unpacked";
            EXPECT_EQ(Mismatch(memory, video), "")
                << "the bytes unpacked and all the PPU's memory around them";
        }
    }
};

TEST_P(NesPpuStep, ppu_step_from_assembly_should_unpack_as_the_host_does_whatever_the_budgets)
{
    RunAndCheck(false);
}

TEST_P(NesPpuStep, ppu_step_from_c_should_unpack_as_the_host_does_whatever_the_budgets)
{
    RunAndCheck(true);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NesPpuStep, testing::ValuesIn(StepInputs()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Rendering on: the streaming example, as installed, with its own picture
// and with data that make the stream as dear as it gets.

// Counts each write to PPUDATA made with rendering on (PPUMASK shows the
// background or sprites) by the scanline it falls in (0-239 drawn, 240 to
// 260 vertical blank, 261 the pre-render line); once the example says the
// picture is whole, writes the counts and the PPU's memory (pattern RAM
// and both nametables).
const char* const StreamCheck = R"(
local screen = manager.machine.screens[":screen"]
local period = screen.refresh_attoseconds * 1e-18
local rendering = false
local lines = {}
zorez_ppu_tap = zorez_cpu:install_write_tap(0x2000, 0x3FFF, "ppu", function(offset, data, mask)
  local register = offset & 7
  if register == 1 then rendering = (data & 0x18) ~= 0 end
  if register ~= 7 or not rendering then return end
  local line = math.floor(((period - screen:time_until_pos(0, 0)) % period) / period * 262)
  lines[line] = (lines[line] or 0) + 1
end)
local after = 0
zorez_each_frame(function()
  if zorez_cpu:read_u8(0x0301) == 0 then return end
  after = after + 1
  if after == 1 then
    local out = assert(io.open("lines.txt", "w"))
    for line = 0, 261 do out:write(line, " ", lines[line] or 0, "\n") end
    assert(out:close())
    zorez_dump(zorez_space(":ppu", "videoram"), 0, 0x2800, "video.bin")
  end
  if after == 2 then zorez_end(0) end
end)
)";

struct StreamCase {
    const char* name;
    Bytes tiles;  // empty: the example's own
    Bytes screen;
    int budget;        // 0: the example's own
    bool withinBlank;  // every write in vertical blank, the memory whole
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

// `size` bytes of literals, each followed by a lone 0x80: escapes all the way.
Bytes Escapes(size_t size)
{
    Bytes b;
    for (size_t i = 0; b.size() < size; ++i)
        b += Bytes(1, static_cast<char>(1 + i % 127)) + '\x80';
    return b.substr(0, size);
}

// Runs of 2 and escapes in turn, dear as tokens go.
Bytes PairsAndEscapes(size_t size)
{
    Bytes b;
    for (size_t i = 0; b.size() < size; ++i)
        b += Bytes(2, static_cast<char>(1 + i % 127)) + '\x80' + static_cast<char>(0x81 + i % 120);
    return b.substr(0, size);
}

Bytes RunRich(unsigned seed, size_t size)
{
    std::mt19937 random(seed);
    return RunRichInput(random, size);
}

std::vector<StreamCase> StreamCases()
{
    return {
        {"the_example_picture", "", "", 0, true},
        {"escapes_everywhere", Escapes(4096), Escapes(1024), 0, true},
        {"runs_of_2_and_escapes", PairsAndEscapes(4096), PairsAndEscapes(1024), 0, true},
        {"run_rich_data", RunRich(3, 4096), RunRich(4, 1024), 0, true},
        // The check itself: a budget four times too large spills out.
        {"a_budget_too_large_is_seen_outside_the_blank", Escapes(4096), Escapes(1024), 120, false},
    };
}

class NesStream : public testing::TestWithParam<StreamCase> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingTools());
        SKIP_UNLESS_TOOLS("apt-get install -y make", "make");
    }
};

TEST_P(NesStream, example_should_stream_to_the_ppu_in_vertical_blank_only)
{
    const StreamCase& c = GetParam();
    // A user's copy of the installed folder, with other assets when the
    // case has them, made with the installed zorez.mk from ZOREZ_PREFIX.
    const std::string copy = dir / "nes_stream";
    ASSERT_EQ(RunProgram({"/bin/cp", "-R", StagedExample(), copy}).exitCode, 0)
        << "no example installed in " << StagedExample();
    if (!c.tiles.empty()) {
        WriteFile(copy + "/tiles.bin", c.tiles);
        WriteFile(copy + "/screen.bin", c.screen);
    }
    const Bytes tiles = ReadFile(copy + "/tiles.bin"), screen = ReadFile(copy + "/screen.bin");
    ASSERT_EQ(tiles.size(), 4096u);
    ASSERT_EQ(screen.size(), 1024u);
    std::vector<std::string> make = {FindTool("make"), "-C", copy, "--no-print-directory",
                                     std::string("ZOREZ_PREFIX=") + ZOREZ_STAGE_DIR};
    if (c.budget)
        make.push_back("BUDGET=" + std::to_string(c.budget));
    RunTool(dir, make);
    ASSERT_FALSE(HasFailure());

    const MameRun run = RunMame(dir, "nes", "nes_stream/build/stream.nes", StreamCheck, 1200);
    ASSERT_TRUE(run.ended) << run.result.out << run.result.err;
    ASSERT_EQ(run.status, 0) << run.result.out;

    std::istringstream counts(ReadFile(dir / "lines.txt"));
    unsigned line = 0, writes = 0, total = 0, outside = 0, last = 0;
    while (counts >> line >> writes) {
        total += writes;
        if (writes && (line < 240 || line > 260))
            outside += writes;
        if (writes && line >= 240 && line <= 260)
            last = line;
    }
    EXPECT_EQ(total, tiles.size() + screen.size()) << "writes to PPUDATA with rendering on";
    if (!c.withinBlank) {
        EXPECT_GT(outside, 0u) << "the check should see the writes that spill out of the blank";
        return;
    }
    EXPECT_EQ(outside, 0u) << "writes outside vertical blank; the last line in the blank used: " << last;
    const Bytes video = ReadFile(dir / "video.bin");
    ASSERT_EQ(video.size(), 0x2800u);
    EXPECT_EQ(Mismatch(video.substr(0, 0x1000), tiles), "") << "pattern table 0";
    EXPECT_EQ(Mismatch(video.substr(0x2000, 0x400), screen), "") << "the nametable";
    // The rest as the example cleared it, the ball aside.
    EXPECT_EQ(video.substr(0x1010, 0xFF0), Bytes(0xFF0, '\0')) << "pattern table 1 past the ball";
    EXPECT_EQ(video.substr(0x2400, 0x400), Bytes(0x400, '\0')) << "the second nametable";
}

INSTANTIATE_TEST_SUITE_P(Cases, NesStream, testing::ValuesIn(StreamCases()),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

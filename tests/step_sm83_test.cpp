// SPDX-License-Identifier: Zlib
// The Game Boy's resumable depackers, zorez_depack_step (ordinary memory)
// and zorez_depack_vram_step (video memory), as installed, in ucsim (sz80
// -t LR35902): called with budgets of every kind until they say done, they
// must give back exactly what the host decoder gives, call by call as the
// end rule says, with nothing written around the destination or the state
// block, the first also in place with the margin that zorez-unpack prints.
// Their headers must print what the simulator counts.
#include <iostream>
#include <regex>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "step.h"
#include "support.h"
#include "sz80.h"

namespace {

// Writes small assembler programs, links each with an installed depacker, runs them in the
// simulator and judges the memory or the ticks that come back. SM83Step packs a sample, and its
// harness calls begin once and then step until done, logging how much each call wrote; RunAndCheck
// compares the log, the destination and the guards with what the host works out. SM83StepFigures
// times a bare loop instead and solves for the cost of a byte and of a call. Both work in a
// temporary directory, where routine.rel must be assembled before the link.
const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";

struct StepRoutine {
    std::string step, begin, source;
};

void PrintTo(const StepRoutine& r, std::ostream* os) { *os << r.step; }

// The in-place suite and the table of figures pick entries by index, so the order matters.
const StepRoutine StepRoutines[] = {{"zorez_depack_step", "zorez_depack_begin", "zorez_depack_step.s"},
                                    {"zorez_depack_vram_step", "zorez_depack_vram_begin", "zorez_depack_vram.s"}};

std::string Installed(const std::string& file) { return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/sm83/" + file; }

// Where the harness puts things; the simulated LR35902 has RAM from 0xA000.
const unsigned Results = 0xA000;   // the harness's variables and answers
const unsigned StateAt = 0xA100;   // the state block, Guard bytes in
const unsigned Dest = 0xA200;      // the destination, Guard bytes in
// The window runs from 0xA1F0 to 0xB5F0 and so ends below Log.
const unsigned AreaSize = 0x1400;  // Dest's window, guards included
const unsigned Log = 0xB800;       // what each call wrote, a byte a call
// The harness compares only the high byte of its log pointer with this, so the low byte has to
// stay 0. The page from here up to Stack is left for the stack, which grows down.
const unsigned LogEnd = 0xFD00;
const unsigned Stack = 0xFE00;
const unsigned Guard = 16;
// The checks read the stream pointer at offset 0, the destination pointer at 2 and the run left at
// 4.
const unsigned StateSize = 6;

// Offsets from Results. The two pointers are words, low byte first; the two answers lie side by
// side so that one read fetches both.
enum Answer {
    LogAt = 0,         // the next byte of the log
    BudgetAt = 2,      // the next budget
    AgainZeroAt = 4,   // what a call of budget 0 returned after done
    AgainSevenAt = 5,  // and one of budget 7 after that
};

// Byte i becomes 0x5A + 7 * i modulo 256: 0x5A, 0x61, 0x68 and so on. DEC BC sets no flags, so B
// and C are ORed in A to test for the end, with the running value kept in E meanwhile. A size of 0
// would fill 65536 bytes. The label must be unique within the harness.
std::string FillSource(const std::string& label, unsigned at, size_t size)
{
    std::ostringstream s;
    s << "        ld      hl, #" << HexNumber(at) << "\n        ld      bc, #" << HexNumber(static_cast<unsigned>(size)) << "\n"
      << "        ld      a, #0x5a\n" << label << ":\n        ld      (hl+), a\n        add     a, #7\n"
      << "        ld      e, a\n        dec     bc\n        ld      a, b\n        or      a, c\n"
      << "        ld      a, e\n        jr      nz, " << label << "\n";
    return s.str();
}

// What a filled window should hold once `data` has been written just after the leading guard. Data
// must fit between the guards, or the result would grow past `size`; empty data leaves the bare
// pattern.
Bytes Window(size_t size, const Bytes& data)
{
    Bytes w;
    for (size_t i = 0; i < size; ++i)
        w += static_cast<char>(Pattern(i));
    w.replace(Guard, data.size(), data);
    return w;
}

class SM83Step : public testing::TestWithParam<std::tuple<StepRoutine, Budgets, Sample>> {
protected:
    TempDir dir;
    Packed packed;
    const StepRoutine& routine = std::get<0>(GetParam());
    const Budgets& budgets = std::get<1>(GetParam());

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "sdasgb", "sdldgb", "sz80");
        packed = PackSample(dir, std::get<2>(GetParam()).data);
        // A failure recorded inside PackSample does not end SetUp by itself, so this stops here
        // before a bad packing is used.
        ASSERT_FALSE(HasFailure());
        // Output, margin and both guards must fit the window: 0x1400 less 32 leaves 5088 bytes for
        // output and margin.
        ASSERT_LE(packed.expected.size() + packed.margin + 2 * Guard, AreaSize);
    }

    // Places the stream so that its last byte lies `margin` bytes past the end of the output. With
    // 1000 bytes of output, a margin of 4 and a stream of 600, it starts at Dest + 404.
    unsigned PackedAt() const
    {
        return static_cast<unsigned>(Dest + packed.expected.size() + packed.margin - packed.stream.size());
    }

    std::string Harness(bool inPlace) const
    {
        std::ostringstream s;
        // The fills come first: filling the area after the copy below would wipe out the in-place
        // stream.
        s << "        .globl  " << routine.begin << ", " << routine.step << "\n        .area   _CODE\n"
          << "        ld      sp, #" << HexNumber(Stack) << "\n" << FillSource("fill_area", Dest - Guard, AreaSize)
          << FillSource("fill_state", StateAt - Guard, StateSize + 2 * Guard);
        // The copy leaves DE past the end of the stream, so it is loaded again with the start that
        // begin expects.
        if (inPlace)
            s << "        ld      hl, #stream\n        ld      de, #" << HexNumber(PackedAt()) << "\n"
              << "        ld      bc, #" << HexNumber(static_cast<unsigned>(packed.stream.size())) << "\n"
              << "copy:   ld      a, (hl+)\n        ld      (de), a\n        inc     de\n        dec     bc\n"
              << "        ld      a, b\n        or      a, c\n        jr      nz, copy\n"
              << "        ld      de, #" << HexNumber(PackedAt()) << "\n";
        else
            s << "        ld      de, #stream\n";
        // Each turn takes the next budget, going back to the first at budgets_end, and saves the
        // destination's low byte in C. After the step, the difference of low bytes is what the
        // call wrote: from 0xF0 to 0x10 is 0x20, right because a budget is at most 255. PUSH AF
        // keeps the step's Z flag through the logging; Z set means call again. A log that reaches
        // LogEnd also ends the loop, so a step that never says done still halts. The second PUSH
        // AF balances the POP at 2$.
        s << "        ld      hl, #" << HexNumber(StateAt) << "\n        ld      bc, #" << HexNumber(Dest) << "\n"
          << "        call    " << routine.begin << "\n"
          << "        ld      a, #<" << HexNumber(Log) << "\n        ld      (" << HexNumber(Results + LogAt) << "), a\n"
          << "        ld      a, #>" << HexNumber(Log) << "\n        ld      (" << HexNumber(Results + LogAt + 1) << "), a\n"
          << "        ld      a, #<budgets\n        ld      (" << HexNumber(Results + BudgetAt) << "), a\n"
          << "        ld      a, #>budgets\n        ld      (" << HexNumber(Results + BudgetAt + 1) << "), a\n"
          << "again:  ld      hl, #" << HexNumber(Results + BudgetAt) << "\n        ld      a, (hl+)\n"
          << "        ld      h, (hl)\n        ld      l, a\n        ld      a, (hl+)\n        ld      b, a\n"
          << "        ld      a, l\n        cp      a, #<budgets_end\n        jr      nz, 1$\n"
          << "        ld      a, h\n        cp      a, #>budgets_end\n        jr      nz, 1$\n"
          << "        ld      hl, #budgets\n"
          << "1$:     ld      a, l\n        ld      (" << HexNumber(Results + BudgetAt) << "), a\n"
          << "        ld      a, h\n        ld      (" << HexNumber(Results + BudgetAt + 1) << "), a\n"
          << "        ld      a, (" << HexNumber(StateAt + 2) << ")\n        ld      c, a\n        push    bc\n"
          << "        ld      a, b\n        ld      de, #" << HexNumber(StateAt) << "\n        call    " << routine.step
          << "\n        pop     bc\n        push    af\n        ld      a, (" << HexNumber(StateAt + 2) << ")\n"
          << "        sub     a, c\n        ld      c, a\n        ld      hl, #" << HexNumber(Results + LogAt) << "\n"
          << "        ld      a, (hl+)\n        ld      h, (hl)\n        ld      l, a\n        ld      (hl), c\n"
          << "        inc     hl\n        ld      a, l\n        ld      (" << HexNumber(Results + LogAt) << "), a\n"
          << "        ld      a, h\n        ld      (" << HexNumber(Results + LogAt + 1) << "), a\n"
          << "        cp      a, #>" << HexNumber(LogEnd) << "\n        jr      z, 2$\n        pop     af\n"
          << "        jr      z, again\n        push    af\n2$:     pop     af\n"
          << "        ld      de, #" << HexNumber(StateAt) << "\n        xor     a, a\n        call    " << routine.step
          << "\n        ld      (" << HexNumber(Results + AgainZeroAt) << "), a\n"
          << "        ld      de, #" << HexNumber(StateAt) << "\n        ld      a, #7\n        call    " << routine.step
          << "\n        ld      (" << HexNumber(Results + AgainSevenAt) << "), a\n        halt\nbudgets:\n";
        // One byte each, as the budget is passed in A.
        for (unsigned v : budgets.values)
            s << "        .db     " << HexNumber(v) << "\n";
        s << "budgets_end:\nstream:\n        .include \"listing.asm\"\n";
        return s.str();
    }

    void RunAndCheck(bool inPlace)
    {
        const size_t n = packed.expected.size();
        const std::vector<unsigned> writes = WritesOfCalls(n, budgets);
        // Checked before the run, since a log any longer would be cut off at LogEnd and could not
        // match.
        ASSERT_LE(Log + writes.size(), LogEnd);
        WriteFile(dir / "main.s", Harness(inPlace));
        RunTool(dir, {FindTool("sdasgb"), "-o", "routine.rel", Installed(routine.source)});
        RunTool(dir, {FindTool("sdasgb"), "-o", "main.rel", "main.s"});
        // main.rel is named first so that the harness lands at address 0, where execution starts,
        // with the routine after it.
        RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
        const Machine m = RunInSimulator(dir, "main.ihx",
                                         {{Results, 16},
                                          {StateAt - Guard, StateSize + 2 * Guard},
                                          {Dest - Guard, AreaSize},
                                          {Log, writes.size()}},
                                         GameBoyCpu);
        // The log pointer's distance from Log is the number of calls made. The count has to be
        // right before the entries are worth comparing.
        const unsigned logEnd = m.Word(Results + LogAt);
        ASSERT_EQ(logEnd, Log + writes.size()) << "calls until done: " << logEnd - Log << ", the rule says "
                                               << writes.size();
        Bytes logged;
        for (unsigned w : writes)
            logged += static_cast<char>(w);
        EXPECT_EQ(m.Read(Log, writes.size()), logged) << "the bytes each call wrote";
        Bytes inside = packed.expected;
        // The stream ends `margin` bytes beyond the output, so its last `margin` bytes are still
        // there after unpacking and belong to the expected picture.
        if (inPlace)
            inside += packed.stream.substr(packed.stream.size() - packed.margin);
        EXPECT_EQ(Mismatch(m.Read(Dest - Guard, AreaSize), Window(AreaSize, inside)), "")
            << "the destination and the bytes around it";
        // Only the guards are compared with the pattern, as the six bytes between them are the
        // routine's own to change.
        const Bytes state = m.Read(StateAt - Guard, StateSize + 2 * Guard), pattern = Window(StateSize + 2 * Guard, "");
        EXPECT_EQ(state.substr(0, Guard), pattern.substr(0, Guard)) << "before the state block";
        EXPECT_EQ(state.substr(Guard + StateSize), pattern.substr(Guard + StateSize)) << "after the state block";
        EXPECT_EQ(m.Word(StateAt + 2), Dest + n) << "the destination left at the end";
        // Only here does the test know the stream's address; otherwise the linker chooses it. The
        // pointer should rest four bytes before the stream's end.
        if (inPlace) {
            EXPECT_EQ(m.Word(StateAt), PackedAt() + packed.stream.size() - 4) << "the stream left at its end marker";
        }
        // Built with a length, because a plain "\0" literal would convert to an empty string.
        EXPECT_EQ(m.Read(StateAt + 4, 1), Bytes(1, '\0')) << "no run left";
        EXPECT_EQ(m.Read(Results + AgainZeroAt, 2), "\x01\x01") << "calls of budget 0 and 7 after done";
    }
};

TEST_P(SM83Step, step_should_unpack_as_the_host_does_call_by_call_as_the_end_rule_says) { RunAndCheck(false); }

INSTANTIATE_TEST_SUITE_P(Budgets, SM83Step,
                         testing::Combine(testing::ValuesIn(StepRoutines), testing::ValuesIn(BudgetPatterns(false)),
                                          testing::ValuesIn(StepSamples())),
                         [](const testing::TestParamInfo<std::tuple<StepRoutine, Budgets, Sample>>& info) {
                             return std::get<0>(info.param).step + "_budget_" + std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });

// A fixture name of its own lets this test be instantiated with other parameters than SM83Step's,
// while it shares the harness and the checks.
class SM83StepInPlace : public SM83Step {};

TEST_P(SM83StepInPlace, step_should_unpack_in_place_with_the_printed_margin) { RunAndCheck(true); }

std::vector<Budgets> SomeBudgets()
{
    std::vector<Budgets> some;
    // Comparing rfind from position 0 with 0 is a test for the prefix, so every pattern whose name
    // begins with random_mix is kept.
    for (const Budgets& b : BudgetPatterns(false))
        if (b.name == "1" || b.name == "7" || b.name.rfind("random_mix", 0) == 0)
            some.push_back(b);
    return some;
}

INSTANTIATE_TEST_SUITE_P(Budgets, SM83StepInPlace,
                         testing::Combine(testing::Values(StepRoutines[0]), testing::ValuesIn(SomeBudgets()),
                                          testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<StepRoutine, Budgets, Sample>>& info) {
                             return std::get<0>(info.param).step + "_budget_" + std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });

// The figures each header gives, as sz80 -t LR35902 counts them (its
// ticks, not the SM83's clock cycles): the routine's source's bytes, the
// ticks a literal and a byte of a run of 251 add when the step is called
// with N = 255 until done, and what a call costs besides the bytes it
// writes (the CALL and the harness's loop of LD DE / LD A / JR Z included),
// taken from calls of N = 1 and of N = 255 over the same literals.
struct StepFigures {
    // The tick figures are text, so they are compared to the two decimals printed and pasted
    // unchanged into the phrase looked for in the header.
    StepRoutine routine;
    unsigned long bytes;
    const char* perLiteral;
    const char* perRunByte;
    const char* perCall;
};

void PrintTo(const StepFigures& f, std::ostream* os) { *os << f.routine.step; }

const StepFigures DocumentedStepFigures[] = {
    {StepRoutines[0], 179, "44.00", "19.37", "353.00"},
    {StepRoutines[1], 275, "67.00", "22.44", "353.00"},
};



class SM83StepFigures : public testing::TestWithParam<StepFigures> {
protected:
    TempDir dir;

    void SetUp() override { SKIP_UNLESS_TOOLS(InstallHint, "sdasgb", "sdldgb", "sz80"); }

    // Returns the ticks of a whole run, start-up and begin included. A single result therefore
    // means little; callers subtract two runs of different length to cancel the fixed part. It
    // links routine.rel, which the test must have assembled first.
    long Ticks(const Bytes& data, unsigned n)
    {
        const StepRoutine& r = GetParam().routine;
        WriteFile(dir / "in.bin", data);
        const RunResult packed = RunZorez({dir / "in.bin", dir / "listing.asm", "0", "1"});
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
        EXPECT_EQ(packed.exitCode, 0) << packed.out;
        std::ostringstream s;
        s << "        .globl  " << r.begin << ", " << r.step << "\n        .area   _CODE\n        ld      sp, #"
          << HexNumber(Stack) << "\n        ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #stream\n"
          << "        ld      bc, #" << HexNumber(Dest) << "\n        call    " << r.begin << "\n"
          << "1$:     ld      de, #" << HexNumber(StateAt) << "\n        ld      a, #" << n << "\n        call    " << r.step
          << "\n        jr      z, 1$\n        halt\nstream:\n        .include \"listing.asm\"\n";
        WriteFile(dir / "main.s", s.str());
        RunTool(dir, {FindTool("sdasgb"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
        return RunInSimulator(dir, "main.ihx", {}, GameBoyCpu).ticks;
    }
};

TEST_P(SM83StepFigures, header_should_print_what_the_simulator_counts)
{
    const StepFigures& f = GetParam();
    RunTool(dir, {FindTool("sdasgb"), "-o", "routine.rel", Installed(f.routine.source)});
    std::smatch m;
    const Bytes object = ReadFile(dir / "routine.rel");
    // The object file gives the area's size in hexadecimal: B3 stands for 179 bytes.
    ASSERT_TRUE(std::regex_search(object, m, std::regex(R"(A _CODE size ([0-9A-F]+) )")));
    const unsigned long bytes = std::stoul(m[1], nullptr, 16);
    const long literals1 = Ticks(Letters(1000), 255), literals3 = Ticks(Letters(3000), 255);
    const long runs1 = Ticks(RunsOf251(4), 255), runs3 = Ticks(RunsOf251(12), 255);
    // With a budget of 1 the 2000 extra literals cost 2000 extra calls, with 255 only 8.
    // Subtracting the two differences cancels the literals and leaves 1992 calls: at 44 a literal
    // and 353 a call, 794000 - 90824 = 703176, which over 1992 is 353.
    const long single1 = Ticks(Letters(1000), 1), single3 = Ticks(Letters(3000), 1);
    // 3000 literals take 12 calls of 255, 1000 take 4.
    const double perCall = ((single3 - single1) - (literals3 - literals1)) / (2000.0 - 8);
    // Takes the 8 extra calls out again: (90824 - 2824) / 2000 = 44.
    const double perLiteral = ((literals3 - literals1) - 8 * perCall) / 2000;
    std::cout << f.routine.step << ": " << bytes << " bytes, " << TwoDecimals(perLiteral) << " a literal, "
              << TwoDecimals((runs3 - runs1) / (8.0 * 251)) << " a byte of a run of 251, " << TwoDecimals(perCall)
              << " a call\n";
    EXPECT_EQ(bytes, f.bytes);
    EXPECT_EQ(TwoDecimals(perLiteral), f.perLiteral);
    EXPECT_EQ(TwoDecimals((runs3 - runs1) / (8.0 * 251)), f.perRunByte);
    EXPECT_EQ(TwoDecimals(perCall), f.perCall);
    const std::string header = Prose(ReadFile(Installed(f.routine.source)));
    // Built from the table, not from the measurement, so a changed figure must be edited both in
    // the table and in the installed source, in this exact wording.
    const std::string phrase = std::string(f.perLiteral) + " a literal, " + f.perRunByte +
                               " a byte of a run of 251 and " + f.perCall + " a call";
    EXPECT_NE(header.find(phrase), std::string::npos) << "the header should say: " << phrase;
}

INSTANTIATE_TEST_SUITE_P(Documented, SM83StepFigures, testing::ValuesIn(DocumentedStepFigures),
                         [](const testing::TestParamInfo<StepFigures>& info) { return info.param.routine.step; });

}  // namespace

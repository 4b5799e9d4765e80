// SPDX-License-Identifier: Zlib
// The Z80's resumable depacker for memory, zorez_depack_step, as
// installed, in the sz80 simulator: called with budgets of every kind
// until it says done, it must give back exactly what the host decoder
// gives, call by call as the end rule says, with nothing written around
// the destination or the state block, also in place with the margin that
// zorez-unpack prints, and from C under both of sdcc's conventions. The
// resumable depacker for the VDP, zorez_depack_vram_step, in the same
// harness (its calls, registers, stack and state) and with every port
// write timed. Their Zilog-syntax twins must make the same machine code,
// and their headers must print what the simulator counts.
#include <algorithm>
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

const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";
const std::string InstalledZ80 = std::string(ZOREZ_STAGE_DIR) + "/share/zorez/z80";
const std::string Routine = InstalledZ80 + "/zorez_depack_step.s";
const std::string VdpRoutine = InstalledZ80 + "/zorez_depack_vram_step.s";

// Where the harness puts things in the simulated 64 KiB.
const unsigned Results = 0x3E00;   // the answers, below
const unsigned StateAt = 0x3F00;   // the state block, Guard bytes in
const unsigned Dest = 0x4000;      // the destination, Guard bytes in
const unsigned AreaSize = 0x2000;  // Dest's window, guards included
const unsigned Log = 0x8000;       // what each call wrote, a word a call
const unsigned LogEnd = 0xF000;
const unsigned StackTop = 0xFFF0;
const unsigned Guard = 16;
const unsigned StateSize = 6;
const unsigned StackWatched = 32;  // bytes below the return address
const unsigned StackUsed = 6;      // of them, as the header says

// The answers the harness leaves from Results on.
enum Answer {
    LogEndAt = 0,      // one past the last word of the log
    AgainZeroAt = 2,   // what a call of budget 0 returned after done
    AgainSevenAt = 3,  // and one of budget 7 after that
    IxAt = 4,          // IX after the calls
};

// Assembler that fills `size` bytes from `at` with Pattern.
std::string FillSource(unsigned at, size_t size)
{
    static int fills = 0;
    const std::string label = "fill" + std::to_string(fills++);
    std::ostringstream s;
    s << "        ld      hl, #" << HexNumber(at) << "\n        ld      bc, #" << HexNumber(static_cast<unsigned>(size)) << "\n"
      << "        ld      e, #0x5a\n" << label << ":\n        ld      (hl), e\n        inc     hl\n"
      << "        ld      a, e\n        add     a, #7\n        ld      e, a\n        dec     bc\n"
      << "        ld      a, b\n        or      c\n        jr      nz, " << label << "\n";
    return s.str();
}

// The window of `size` bytes whose `inside` bytes from Guard on are `data`.
Bytes Window(size_t size, size_t inside, const Bytes& data)
{
    Bytes w;
    for (size_t i = 0; i < size; ++i)
        w += static_cast<char>(Pattern(i));
    w.replace(Guard, std::min(inside, data.size()), data.substr(0, inside));
    return w;
}

Bytes Words(const std::vector<unsigned>& values)
{
    Bytes b;
    for (unsigned v : values)
        b += std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    return b;
}

class Z80StepFixture : public testing::Test {
protected:
    TempDir dir;
    Packed packed;
    // The VDP step instead, its bytes sent to port 0x98, where nothing
    // answers in sz80: its calls, registers, stack and state are checked.
    bool vdp = false;
    unsigned stateSize = StateSize;

    void Prepare(const Bytes& data)
    {
        SKIP_UNLESS_TOOLS(InstallHint, "sdasz80", "sdldz80", "sz80");
        packed = PackSample(dir, data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(packed.expected.size() + packed.margin + 2 * Guard, AreaSize);
    }

    // Where the packed data lies in place: at the end of the destination's
    // area, with `margin` bytes sticking out.
    unsigned PackedAt() const
    {
        return static_cast<unsigned>(Dest + packed.expected.size() + packed.margin - packed.stream.size());
    }

    // The harness: guards laid, the state begun, the step called with the
    // budgets in turn, what each call wrote logged, two calls after done.
    std::string Harness(const Budgets& budgets, bool inPlace)
    {
        std::ostringstream s;
        const std::string begin = vdp ? "zorez_depack_vram_begin" : "zorez_depack_begin";
        const std::string step = vdp ? "zorez_depack_vram_step" : "zorez_depack_step";
        s << "        .globl  " << begin << ", " << step << "\n        .area   _CODE\n"
          << "        ld      sp, #" << HexNumber(StackTop) << "\n"
          << FillSource(Dest - Guard, AreaSize) << FillSource(StateAt - Guard, stateSize + 2 * Guard)
          << FillSource(StackTop - 4 - StackWatched, StackWatched);
        if (inPlace)
            s << "        ld      hl, #stream\n        ld      de, #" << HexNumber(PackedAt()) << "\n"
              << "        ld      bc, #" << HexNumber(static_cast<unsigned>(packed.stream.size())) << "\n        ldir\n"
              << "        ld      de, #" << HexNumber(PackedAt()) << "\n";
        else
            s << "        ld      de, #stream\n";
        s << "        ld      hl, #" << HexNumber(StateAt) << "\n        ld      bc, #" << HexNumber(Dest) << "\n"
          << "        ld      a, #0x98\n        call    " << begin << "\n"
          << "        ld      hl, #" << HexNumber(Log) << "\n        ld      (log), hl\n"
          << "        ld      ix, #0x1234\n        ld      iy, #budgets\n"
          << "again:  ld      e, 0 (iy)\n        ld      d, 1 (iy)\n        inc     iy\n        inc     iy\n"
          << "        push    iy\n        pop     hl\n        ld      bc, #budgets_end\n        or      a\n"
          << "        sbc     hl, bc\n        jr      nz, 1$\n        ld      iy, #budgets\n"
          << "1$:     ld      hl, (" << HexNumber(StateAt + 2) << ")\n        push    hl\n"
          << "        ld      hl, #" << HexNumber(StateAt) << "\n        call    " << step << "\n"
          << "        pop     bc\n        push    af\n        ld      hl, (" << HexNumber(StateAt + 2) << ")\n"
          << "        or      a\n        sbc     hl, bc\n        ex      de, hl\n        ld      hl, (log)\n"
          << "        ld      (hl), e\n        inc     hl\n        ld      (hl), d\n        inc     hl\n"
          << "        ld      (log), hl\n        ld      bc, #" << HexNumber(LogEnd) << "\n        or      a\n"
          << "        sbc     hl, bc\n        jr      z, 2$\n        pop     af\n        jr      z, again\n"
          << "        push    af\n2$:     pop     af\n"
          << "        ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #0\n        call    " << step << "\n"
          << "        ld      (" << HexNumber(Results + AgainZeroAt) << "), a\n"
          << "        ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #7\n        call    " << step << "\n"
          << "        ld      (" << HexNumber(Results + AgainSevenAt) << "), a\n"
          << "        ld      (" << HexNumber(Results + IxAt) << "), ix\n"
          << "        ld      hl, (log)\n        ld      (" << HexNumber(Results + LogEndAt) << "), hl\n"
          << "        halt\nlog:    .dw     0\nbudgets:\n";
        for (unsigned v : budgets.values)
            s << "        .dw     " << HexNumber(v) << "\n";
        s << "budgets_end:\nstream:\n        .include \"listing.asm\"\n";
        return s.str();
    }

    Machine Run(const Budgets& budgets, bool inPlace, size_t logWords)
    {
        WriteFile(dir / "main.s", Harness(budgets, inPlace));
        RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", vdp ? VdpRoutine : Routine});
        RunTool(dir, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
        return RunInSimulator(dir, "main.ihx",
                              {{Results, 16},
                               {StateAt - Guard, stateSize + 2 * Guard},
                               {Dest - Guard, AreaSize},
                               {StackTop - 4 - StackWatched, StackWatched},
                               {Log, 2 * logWords}});
    }

    // Checks all the run left against what the end rule and the host say.
    void Check(const Machine& m, const Budgets& budgets, bool inPlace)
    {
        const size_t n = packed.expected.size();
        const std::vector<unsigned> writes = WritesOfCalls(n, budgets);
        const unsigned logEnd = m.Word(Results + LogEndAt);
        ASSERT_EQ(logEnd, Log + 2 * writes.size()) << "calls until done: " << (logEnd - Log) / 2 << ", the rule says "
                                                   << writes.size();
        EXPECT_EQ(m.Read(Log, 2 * writes.size()), Words(writes)) << "the bytes each call wrote";
        Bytes inside = vdp ? Bytes() : packed.expected;
        if (inPlace)
            inside += packed.stream.substr(packed.stream.size() - packed.margin);
        EXPECT_EQ(Mismatch(m.Read(Dest - Guard, AreaSize), Window(AreaSize, inside.size(), inside)), "")
            << "the destination and the bytes around it (the VDP step's: untouched)";
        const unsigned streamAt = inPlace ? PackedAt() : 0;
        Bytes state = Window(stateSize + 2 * Guard, 0, "");
        const Bytes after = m.Read(StateAt - Guard, stateSize + 2 * Guard);
        EXPECT_EQ(after.substr(0, Guard), state.substr(0, Guard)) << "before the state block";
        EXPECT_EQ(after.substr(Guard + stateSize), state.substr(Guard + stateSize)) << "after the state block";
        if (inPlace) {
            EXPECT_EQ(m.Word(StateAt), streamAt + packed.stream.size() - 4) << "the stream left at its end marker";
        }
        EXPECT_EQ(m.Word(StateAt + 2), Dest + n) << "the destination left at the end";
        EXPECT_EQ(m.Read(StateAt + 4, 1), Bytes(1, '\0')) << "no run left";
        EXPECT_EQ(m.Read(Results + AgainZeroAt, 2), "\x01\x01") << "calls of budget 0 and 7 after done";
        EXPECT_EQ(m.Word(Results + IxAt), 0x1234u) << "IX kept";
        EXPECT_EQ(m.Read(StackTop - 4 - StackWatched, StackWatched - StackUsed),
                  Window(StackWatched, 0, "").substr(0, StackWatched - StackUsed))
            << "the stack below the return address and the routine's " << StackUsed << " bytes";
    }
};

class Z80Step : public Z80StepFixture, public testing::WithParamInterface<std::tuple<Budgets, Sample>> {
protected:
    void SetUp() override { Prepare(std::get<1>(GetParam()).data); }
};

TEST_P(Z80Step, step_should_unpack_as_the_host_does_call_by_call_as_the_end_rule_says)
{
    const Budgets& budgets = std::get<0>(GetParam());
    const size_t calls = WritesOfCalls(packed.expected.size(), budgets).size();
    ASSERT_LE(Log + 2 * calls, LogEnd);
    Check(Run(budgets, false, calls), budgets, false);
}

INSTANTIATE_TEST_SUITE_P(Budgets, Z80Step,
                         testing::Combine(testing::ValuesIn(BudgetPatterns(true)), testing::ValuesIn(StepSamples())),
                         [](const testing::TestParamInfo<std::tuple<Budgets, Sample>>& info) {
                             return "budget_" + std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

class Z80StepInPlace : public Z80Step {};

TEST_P(Z80StepInPlace, step_should_unpack_in_place_with_the_printed_margin)
{
    const Budgets& budgets = std::get<0>(GetParam());
    const size_t calls = WritesOfCalls(packed.expected.size(), budgets).size();
    ASSERT_LE(Log + 2 * calls, LogEnd);
    Check(Run(budgets, true, calls), budgets, true);
}

std::vector<Budgets> SomeBudgets(bool wide)
{
    std::vector<Budgets> some;
    for (const Budgets& b : BudgetPatterns(wide))
        if (b.name == "1" || b.name == "7" || b.name.rfind("random_mix", 0) == 0)
            some.push_back(b);
    return some;
}

// The VDP step in the same harness: what each call wrote, as its state's
// address tells, IX kept, six bytes of stack, nothing written around the
// state block or in memory.
class VdpStepCalls : public Z80Step {
protected:
    void SetUp() override
    {
        vdp = true;
        stateSize = 7;
        Z80Step::SetUp();
    }
};

TEST_P(VdpStepCalls, vdp_step_should_write_call_by_call_as_the_end_rule_says_and_keep_its_registers)
{
    const Budgets& budgets = std::get<0>(GetParam());
    const size_t calls = WritesOfCalls(packed.expected.size(), budgets).size();
    ASSERT_LE(Log + 2 * calls, LogEnd);
    Check(Run(budgets, false, calls), budgets, false);
}

INSTANTIATE_TEST_SUITE_P(Budgets, VdpStepCalls,
                         testing::Combine(testing::ValuesIn(BudgetPatterns(true)), testing::ValuesIn(StepSamples())),
                         [](const testing::TestParamInfo<std::tuple<Budgets, Sample>>& info) {
                             return "budget_" + std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Budgets, Z80StepInPlace,
                         testing::Combine(testing::ValuesIn(SomeBudgets(true)), testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Budgets, Sample>>& info) {
                             return "budget_" + std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// From C through zorez_depack_z80.h, built with each of sdcc's calling
// conventions: the calls, what they wrote and the state's guards.
class Z80StepFromC : public Z80StepFixture, public testing::WithParamInterface<std::tuple<int, Sample>> {
protected:
    void SetUp() override
    {
        Prepare(std::get<1>(GetParam()).data);
        SKIP_UNLESS_TOOLS(InstallHint, "sdcc");
    }
};

TEST_P(Z80StepFromC, header_should_serve_sdcc_under_either_calling_convention)
{
    const std::string convention = std::to_string(std::get<0>(GetParam()));
    const Budgets budgets = {"7_and_0_and_300", {7, 0, 300}};
    std::ostringstream c;
    c << "#include \"zorez_depack_z80.h\"\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "static const unsigned int budgets[3] = {7, 0, 300};\n"
      << "#define WORD(a) (*(volatile unsigned int *)(a))\n"
      << "void main(void)\n{\n"
      << "    zorez_z80_state *state = (zorez_z80_state *)" << HexNumber(StateAt) << ";\n"
      << "    unsigned int *log = (unsigned int *)" << HexNumber(Log) << ";\n"
      << "    unsigned char *before;\n    unsigned char i = 0, done;\n"
      << "    zorez_depack_begin_z80(state, stream, (unsigned char *)" << HexNumber(Dest) << ");\n"
      << "    do {\n        before = state->dst;\n        done = zorez_depack_step_z80(state, budgets[i]);\n"
      << "        *log++ = state->dst - before;\n        i = i == 2 ? 0 : i + 1;\n    } while (!done);\n"
      << "    WORD(" << HexNumber(Results + LogEndAt) << ") = (unsigned int)log;\n"
      << "    *(volatile unsigned char *)" << HexNumber(Results + AgainZeroAt) << " = zorez_depack_step_z80(state, 0);\n"
      << "    *(volatile unsigned char *)" << HexNumber(Results + AgainSevenAt) << " = zorez_depack_step_z80(state, 7);\n"
      << "    WORD(" << HexNumber(Results + IxAt) << ") = sizeof(zorez_z80_state) == ZOREZ_Z80_STATE_SIZE ? 0x1234 : 0;\n"
      << "}\n";
    WriteFile(dir / "main.c", c.str());
    // The guards laid before main() runs: a start of our own.
    std::ostringstream crt0;
    crt0 << "        .module crt0\n        .globl  _main\n        .area   _HEADER (ABS)\n        .org    0\n"
         << "        ld      sp, #" << HexNumber(StackTop) << "\n"
         << FillSource(Dest - Guard, AreaSize) << FillSource(StateAt - Guard, StateSize + 2 * Guard)
         << FillSource(StackTop - 4 - StackWatched, StackWatched) << "        call    _main\n        halt\n";
    WriteFile(dir / "crt0.s", crt0.str());
    RunTool(dir, {FindTool("sdasz80"), "-o", "crt0.rel", "crt0.s"});
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Routine});
    const std::string warnings = RunTool(dir, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "--std-c89",
                                               "-I" + InstalledZ80, "-c", "main.c", "-o", "main.rel"});
    EXPECT_EQ(warnings, "") << "sdcc should take the header without a word";
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "--no-std-crt0", "--code-loc", "0x0200",
                  "--data-loc", "0xf800", "crt0.rel", "main.rel", "routine.rel", "-o", "main.ihx"});
    const size_t calls = WritesOfCalls(packed.expected.size(), budgets).size();
    const Machine m = RunInSimulator(dir, "main.ihx",
                                     {{Results, 16},
                                      {StateAt - Guard, StateSize + 2 * Guard},
                                      {Dest - Guard, AreaSize},
                                      {StackTop - 4 - StackWatched, StackWatched},
                                      {Log, 2 * calls}});
    EXPECT_EQ(m.Word(Results + IxAt), 0x1234u) << "sizeof (zorez_z80_state) is ZOREZ_Z80_STATE_SIZE";
    const unsigned logEnd = m.Word(Results + LogEndAt);
    ASSERT_EQ(logEnd, Log + 2 * calls) << "calls until done";
    EXPECT_EQ(m.Read(Log, 2 * calls), Words(WritesOfCalls(packed.expected.size(), budgets)));
    EXPECT_EQ(Mismatch(m.Read(Dest - Guard, AreaSize), Window(AreaSize, packed.expected.size(), packed.expected)), "");
    const Bytes state = m.Read(StateAt - Guard, StateSize + 2 * Guard), pattern = Window(StateSize + 2 * Guard, 0, "");
    EXPECT_EQ(state.substr(0, Guard), pattern.substr(0, Guard)) << "before the state block";
    EXPECT_EQ(state.substr(Guard + StateSize), pattern.substr(Guard + StateSize)) << "after the state block";
    EXPECT_EQ(m.Read(Results + AgainZeroAt, 2), "\x01\x01") << "calls of budget 0 and 7 after done";
}

std::vector<Sample> SomeSamples()
{
    std::vector<Sample> some;
    for (const Sample& s : Corpus())
        if (s.name == "empty" || s.name == "mixed_1" || s.name == "run_lengths")
            some.push_back(s);
    return some;
}

INSTANTIATE_TEST_SUITE_P(Conventions, Z80StepFromC,
                         testing::Combine(testing::Values(0, 1), testing::ValuesIn(SomeSamples())),
                         [](const testing::TestParamInfo<std::tuple<int, Sample>>& info) {
                             return "sdcccall_" + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The VDP step's writes to its ports, in sz80: every write stops the
// simulation, which then tells the T-states since the stop before. Called
// with budgets in turn, a write to the data port before the first call
// and one after done, no two writes to any port (the data port, or the
// control port where each call sets the address) may come less than 29
// T-states apart, within a call or across calls.

std::string VdpHarness(const Budgets& budgets)
{
    std::ostringstream s;
    s << "        .globl  zorez_depack_vram_begin, zorez_depack_vram_step\n        .area   _CODE\n"
      << "        ld      sp, #" << HexNumber(StackTop) << "\n        ld      hl, #" << HexNumber(StateAt) << "\n"
      << "        ld      de, #stream\n        ld      bc, #0x0100\n        ld      a, #0x98\n"
      << "        call    zorez_depack_vram_begin\n        ld      iy, #budgets\n"
      << "        ld      c, #0x98\n        out     (c), a\n"
      << "again:  ld      e, 0 (iy)\n        ld      d, 1 (iy)\n        inc     iy\n        inc     iy\n"
      << "        push    iy\n        pop     hl\n        ld      bc, #budgets_end\n        or      a\n"
      << "        sbc     hl, bc\n        jr      nz, 1$\n        ld      iy, #budgets\n"
      << "1$:     ld      hl, #" << HexNumber(StateAt) << "\n        call    zorez_depack_vram_step\n"
      << "        jr      z, again\n        ld      c, #0x98\n        out     (c), a\n        halt\nbudgets:\n";
    for (unsigned v : budgets.values)
        s << "        .dw     " << HexNumber(v) << "\n";
    s << "budgets_end:\nstream:\n        .include \"listing.asm\"\n";
    return s.str();
}


class VdpStepTiming : public testing::TestWithParam<std::tuple<Budgets, Sample>> {
protected:
    TempDir dir;
};

TEST_P(VdpStepTiming, writes_should_come_29_t_states_apart_or_more_within_and_across_calls)
{
    SKIP_UNLESS_TOOLS(InstallHint, "sdasz80", "sdldz80", "sz80");
    const Budgets& budgets = std::get<0>(GetParam());
    const Packed packed = PackSample(dir, std::get<1>(GetParam()).data);
    ASSERT_FALSE(HasFailure());
    WriteFile(dir / "main.s", VdpHarness(budgets));
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", VdpRoutine});
    RunTool(dir, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
    RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
    ASSERT_FALSE(HasFatalFailure());
    // The harness's two writes, two control writes a call and the bytes.
    const size_t calls = WritesOfCalls(packed.expected.size(), budgets).size();
    const size_t writes = 2 + 2 * calls + packed.expected.size();
    const std::vector<long> gaps = GapsBetweenWrites(dir, writes);
    ASSERT_EQ(gaps.size(), writes - 1) << "writes to the ports, less one";
    const auto fewest = std::min_element(gaps.begin(), gaps.end());
    EXPECT_GE(*fewest, 29) << "T-states before write " << fewest - gaps.begin() + 1 << " of " << writes;
}

std::vector<Budgets> TimingBudgets()
{
    std::vector<Budgets> some;
    for (const Budgets& b : BudgetPatterns(true))
        if (b.name != "0_and_1_by_turns" && b.name != "random_mix_0")
            some.push_back(b);
    return some;
}

INSTANTIATE_TEST_SUITE_P(Budgets, VdpStepTiming,
                         testing::Combine(testing::ValuesIn(TimingBudgets()), testing::ValuesIn(StepSamples())),
                         [](const testing::TestParamInfo<std::tuple<Budgets, Sample>>& info) {
                             return "budget_" + std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// The Zilog-syntax twins, as installed, with pasmo and with z80asm.
class StepTwin : public testing::TestWithParam<std::tuple<std::string, std::string>> {
protected:
    TempDir dir;
};

TEST_P(StepTwin, twin_should_assemble_to_the_machine_code_sdasz80_makes_of_the_source)
{
    SKIP_UNLESS_TOOLS(InstallHint, "sdasz80", "sdldz80");
    const std::string routine = std::get<0>(GetParam()), assembler = std::get<1>(GetParam());
    if (FindTool(assembler).empty())
        GTEST_SKIP() << assembler << " is not installed; apt-get install -y " << assembler;
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", InstalledZ80 + "/" + routine + ".s"});
    RunTool(dir, {FindTool("sdldz80"), "-i", "routine.ihx", "-b", "_CODE=0x0000", "routine.rel"});
    const Bytes fromSource = ReadIntelHex(dir / "routine.ihx");
    ASSERT_FALSE(fromSource.empty());
    const std::string twin = InstalledZ80 + "/" + routine + ".asm";
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = assembler == "pasmo" ? RunProgram({FindTool("pasmo"), "--bin", twin, "twin.bin"}, here)
                                             : RunProgram({FindTool("z80asm"), "-o", "twin.bin", twin}, here);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out + r.err, "") << assembler << " should assemble the twin without a word";
    EXPECT_EQ(ReadFile(dir / "twin.bin"), fromSource);
}

INSTANTIATE_TEST_SUITE_P(Assemblers, StepTwin,
                         testing::Combine(testing::Values(std::string("zorez_depack_step"),
                                                          std::string("zorez_depack_vram_step")),
                                          testing::Values(std::string("pasmo"), std::string("z80asm"))),
                         [](const testing::TestParamInfo<std::tuple<std::string, std::string>>& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param);
                         });

// The figures each header (and its twin's) gives, as sz80 counts them:
// the source's bytes, the T-states a literal and a byte of a run of 251
// add within one call, and what a call costs besides the bytes it writes
// (the CALL and the harness's loop of LD HL / LD DE / JR Z included),
// taken from calls of N = 1 and of N = 65535 over the same literals.
struct StepFigures {
    std::string routine, begin, step;
    unsigned long bytes;
    const char* perLiteral;
    const char* perRunByte;
    const char* perCall;
};

void PrintTo(const StepFigures& f, std::ostream* os) { *os << f.routine; }

const StepFigures DocumentedFigures[] = {
    {"zorez_depack_step", "zorez_depack_begin", "zorez_depack_step", 189, "40.00", "21.28", "413.00"},
    {"zorez_depack_vram_step", "zorez_depack_vram_begin", "zorez_depack_vram_step", 235, "43.25", "31.47", "546.75"},
};



class Z80StepFigures : public testing::TestWithParam<StepFigures> {
protected:
    TempDir dir;

    void SetUp() override { SKIP_UNLESS_TOOLS(InstallHint, "sdasz80", "sdldz80", "sz80"); }

    long Ticks(const Bytes& data, unsigned n)
    {
        const StepFigures& f = GetParam();
        WriteFile(dir / "in.bin", data);
        const RunResult packed = RunZorez({dir / "in.bin", dir / "listing.asm", "0", "1"});
        EXPECT_EQ(packed.exitCode, 0) << packed.out;
        std::ostringstream s;
        s << "        .globl  " << f.begin << ", " << f.step << "\n        .area   _CODE\n        ld      sp, #"
          << HexNumber(StackTop) << "\n        ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #stream\n"
          << "        ld      bc, #" << HexNumber(Dest) << "\n        ld      a, #0x98\n        call    " << f.begin << "\n"
          << "1$:     ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #" << n << "\n        call    " << f.step
          << "\n        jr      z, 1$\n        halt\nstream:\n        .include \"listing.asm\"\n";
        WriteFile(dir / "main.s", s.str());
        RunTool(dir, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
        return RunInSimulator(dir, "main.ihx", {}).ticks;
    }
};

TEST_P(Z80StepFigures, headers_of_source_and_twin_should_print_what_the_simulator_counts)
{
    const StepFigures& f = GetParam();
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", InstalledZ80 + "/" + f.routine + ".s"});
    std::smatch m;
    const Bytes object = ReadFile(dir / "routine.rel");
    ASSERT_TRUE(std::regex_search(object, m, std::regex(R"(A _CODE size ([0-9A-F]+) )")));
    const unsigned long bytes = std::stoul(m[1], nullptr, 16);
    const long literals1 = Ticks(Letters(1000), 0xFFFF), literals3 = Ticks(Letters(3000), 0xFFFF);
    const long runs1 = Ticks(RunsOf251(4), 0xFFFF), runs3 = Ticks(RunsOf251(12), 0xFFFF);
    const long single1 = Ticks(Letters(1000), 1), single3 = Ticks(Letters(3000), 1);
    const double perCall = ((single3 - single1) - (literals3 - literals1)) / 2000.0;
    const double perLiteral = (literals3 - literals1) / 2000.0;
    const double perRunByte = (runs3 - runs1) / (8.0 * 251);
    std::cout << f.routine << ": " << bytes << " bytes, " << TwoDecimals(perLiteral) << " a literal, "
              << TwoDecimals(perRunByte) << " a byte of a run of 251, " << TwoDecimals(perCall) << " a call\n";
    EXPECT_EQ(bytes, f.bytes);
    EXPECT_EQ(TwoDecimals(perLiteral), f.perLiteral);
    EXPECT_EQ(TwoDecimals(perRunByte), f.perRunByte);
    EXPECT_EQ(TwoDecimals(perCall), f.perCall);
    const std::string figures = std::string(f.perLiteral) + " a literal, " + f.perRunByte +
                                " a byte of a run of 251 and " + f.perCall + " a call";
    for (const char* extension : {".s", ".asm"}) {
        const std::string header = Prose(ReadFile(InstalledZ80 + "/" + f.routine + extension));
        EXPECT_NE(header.find(std::to_string(f.bytes) + " bytes in all"), std::string::npos) << extension;
        EXPECT_NE(header.find(figures), std::string::npos) << extension << " should say: " << figures;
    }
}

INSTANTIATE_TEST_SUITE_P(Documented, Z80StepFigures, testing::ValuesIn(DocumentedFigures),
                         [](const testing::TestParamInfo<StepFigures>& info) { return info.param.routine; });

}  // namespace

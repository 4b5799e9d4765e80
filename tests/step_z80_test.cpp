// SPDX-License-Identifier: Zlib
// The Z80's resumable depacker for memory, zorez_depack_step, as
// installed, in the sz80 simulator: called with budgets of every kind
// until it says done, it must give back exactly what the host decoder
// gives, call by call as the end rule says, with nothing written around
// the destination or the state block, also in place with the margin that
// zorez-unpack prints, and from C under both of sdcc's conventions. Its
// Zilog-syntax twin must make the same machine code, and its header must
// print what the simulator counts.
#include <cstdio>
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

std::string Hex(unsigned v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// Assembler that fills `size` bytes from `at` with GuardPattern.
std::string FillSource(unsigned at, size_t size)
{
    static int fills = 0;
    const std::string label = "fill" + std::to_string(fills++);
    std::ostringstream s;
    s << "        ld      hl, #" << Hex(at) << "\n        ld      bc, #" << Hex(static_cast<unsigned>(size)) << "\n"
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
        w += static_cast<char>(GuardPattern(i));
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
        s << "        .globl  zorez_depack_begin, zorez_depack_step\n        .area   _CODE\n"
          << "        ld      sp, #" << Hex(StackTop) << "\n"
          << FillSource(Dest - Guard, AreaSize) << FillSource(StateAt - Guard, StateSize + 2 * Guard)
          << FillSource(StackTop - 4 - StackWatched, StackWatched);
        if (inPlace)
            s << "        ld      hl, #stream\n        ld      de, #" << Hex(PackedAt()) << "\n"
              << "        ld      bc, #" << Hex(static_cast<unsigned>(packed.stream.size())) << "\n        ldir\n"
              << "        ld      de, #" << Hex(PackedAt()) << "\n";
        else
            s << "        ld      de, #stream\n";
        s << "        ld      hl, #" << Hex(StateAt) << "\n        ld      bc, #" << Hex(Dest) << "\n"
          << "        call    zorez_depack_begin\n"
          << "        ld      hl, #" << Hex(Log) << "\n        ld      (log), hl\n"
          << "        ld      ix, #0x1234\n        ld      iy, #budgets\n"
          << "again:  ld      e, 0 (iy)\n        ld      d, 1 (iy)\n        inc     iy\n        inc     iy\n"
          << "        push    iy\n        pop     hl\n        ld      bc, #budgets_end\n        or      a\n"
          << "        sbc     hl, bc\n        jr      nz, 1$\n        ld      iy, #budgets\n"
          << "1$:     ld      hl, (" << Hex(StateAt + 2) << ")\n        push    hl\n"
          << "        ld      hl, #" << Hex(StateAt) << "\n        call    zorez_depack_step\n"
          << "        pop     bc\n        push    af\n        ld      hl, (" << Hex(StateAt + 2) << ")\n"
          << "        or      a\n        sbc     hl, bc\n        ex      de, hl\n        ld      hl, (log)\n"
          << "        ld      (hl), e\n        inc     hl\n        ld      (hl), d\n        inc     hl\n"
          << "        ld      (log), hl\n        ld      bc, #" << Hex(LogEnd) << "\n        or      a\n"
          << "        sbc     hl, bc\n        jr      z, 2$\n        pop     af\n        jr      z, again\n"
          << "        push    af\n2$:     pop     af\n"
          << "        ld      hl, #" << Hex(StateAt) << "\n        ld      de, #0\n        call    zorez_depack_step\n"
          << "        ld      (" << Hex(Results + AgainZeroAt) << "), a\n"
          << "        ld      hl, #" << Hex(StateAt) << "\n        ld      de, #7\n        call    zorez_depack_step\n"
          << "        ld      (" << Hex(Results + AgainSevenAt) << "), a\n"
          << "        ld      (" << Hex(Results + IxAt) << "), ix\n"
          << "        ld      hl, (log)\n        ld      (" << Hex(Results + LogEndAt) << "), hl\n"
          << "        halt\nlog:    .dw     0\nbudgets:\n";
        for (unsigned v : budgets.values)
            s << "        .dw     " << Hex(v) << "\n";
        s << "budgets_end:\nstream:\n        .include \"listing.asm\"\n";
        return s.str();
    }

    Machine Run(const Budgets& budgets, bool inPlace, size_t logWords)
    {
        WriteFile(dir / "main.s", Harness(budgets, inPlace));
        RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Routine});
        RunTool(dir, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
        return RunInSimulator(dir, "main.ihx",
                              {{Results, 16},
                               {StateAt - Guard, StateSize + 2 * Guard},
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
        Bytes inside = packed.expected;
        if (inPlace)
            inside += packed.stream.substr(packed.stream.size() - packed.margin);
        EXPECT_EQ(Mismatch(m.Read(Dest - Guard, AreaSize), Window(AreaSize, inside.size(), inside)), "")
            << "the destination and the bytes around it";
        const unsigned streamAt = inPlace ? PackedAt() : 0;
        Bytes state = Window(StateSize + 2 * Guard, 0, "");
        const Bytes after = m.Read(StateAt - Guard, StateSize + 2 * Guard);
        EXPECT_EQ(after.substr(0, Guard), state.substr(0, Guard)) << "before the state block";
        EXPECT_EQ(after.substr(Guard + StateSize), state.substr(Guard + StateSize)) << "after the state block";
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
      << "    zorez_z80_state *state = (zorez_z80_state *)" << Hex(StateAt) << ";\n"
      << "    unsigned int *log = (unsigned int *)" << Hex(Log) << ";\n"
      << "    unsigned char *before;\n    unsigned char i = 0, done;\n"
      << "    zorez_depack_begin_z80(state, stream, (unsigned char *)" << Hex(Dest) << ");\n"
      << "    do {\n        before = state->dst;\n        done = zorez_depack_step_z80(state, budgets[i]);\n"
      << "        *log++ = state->dst - before;\n        i = i == 2 ? 0 : i + 1;\n    } while (!done);\n"
      << "    WORD(" << Hex(Results + LogEndAt) << ") = (unsigned int)log;\n"
      << "    *(volatile unsigned char *)" << Hex(Results + AgainZeroAt) << " = zorez_depack_step_z80(state, 0);\n"
      << "    *(volatile unsigned char *)" << Hex(Results + AgainSevenAt) << " = zorez_depack_step_z80(state, 7);\n"
      << "    WORD(" << Hex(Results + IxAt) << ") = sizeof(zorez_z80_state) == ZOREZ_Z80_STATE_SIZE ? 0x1234 : 0;\n"
      << "}\n";
    WriteFile(dir / "main.c", c.str());
    // The guards laid before main() runs: a start of our own.
    std::ostringstream crt0;
    crt0 << "        .module crt0\n        .globl  _main\n        .area   _HEADER (ABS)\n        .org    0\n"
         << "        ld      sp, #" << Hex(StackTop) << "\n"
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

}  // namespace

// SPDX-License-Identifier: Zlib
// The Game Boy's resumable depackers on the emulated machine, as
// installed: cartridges built with sdasgb, sdldgb, sdcc -msm83 and
// makebin, run in libmgba (tests/gb_run.c) with the LCD on. The step for
// ordinary memory and the one for video memory are called from the
// vertical-blank handler, a slice a frame, and from C under both of sdcc's
// conventions; what each call wrote, the destination with the bytes
// around it and those around the state block are read back whole.
#include <algorithm>
#include <iostream>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "game_boy.h"
#include "step.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc libmgba-dev";

// High RAM, where the programs leave their answers.
const unsigned DoneAt = 0xFF82;       // 0xA5 once finished
const unsigned AgainZeroAt = 0xFF88;  // what a call of budget 0 returned after done
const unsigned AgainSevenAt = 0xFF89; // and one of budget 7 after that
// A little-endian pointer in two bytes, here and at 0xFF8B. Both programs leave it one past the
// last entry, so it also tells how many calls were made.
const unsigned LogAt = 0xFF8A;        // the next byte of the log
// Also a two-byte pointer, into the table of budgets; the C program keeps an index of its own
// instead.
const unsigned BudgetAt = 0xFF8C;     // the next budget
const unsigned FinishedAt = 0xFF8E;   // set by the handler once done
const unsigned Lcdc = 0xFF40;
// Work RAM below the top 512 bytes, where sdcc's start-up code keeps its
// stack: the log of what each call wrote, a byte a call, and the state.
const unsigned Log = 0xD700;
// The log has room for 0x600 entries, 1536 calls, and ends below the guard bytes of the state
// block, which start at 0xDDF0.
const unsigned LogEnd = 0xDD00;
const unsigned StateAt = 0xDE00;
const unsigned StateSize = 6;
// Bytes of known pattern kept on either side of the destination and of the state block, to show a
// write outside them.
const unsigned Guard = 16;

// A window of memory that the program fills with the pattern before it unpacks into it.
struct Area {
    unsigned base;
    unsigned size;  // read back whole; the destination lies Guard bytes in
};
// Ends at 0xD600, below the log, so that filling the window and logging the calls do not touch
// each other.
const Area Wram = {0xC000, 0x1600};
const Area Vram = {0x8000, 0x2000};

// The assembly labels of a routine's two entry points, the installed source file that holds them,
// and the memory it is tested on.
struct StepRoutine {
    std::string step, begin, source;
    Area area;
};

void PrintTo(const StepRoutine& r, std::ostream* os) { *os << r.step; }

const StepRoutine StepRoutines[] = {
    {"zorez_depack_step", "zorez_depack_begin", "zorez_depack_step.s", Wram},
    {"zorez_depack_vram_step", "zorez_depack_vram_begin", "zorez_depack_vram.s", Vram},
};

// An empty name gives the folder itself, which Build passes to sdcc as its include path.
std::string Staged(const std::string& name) { return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/sm83/" + name; }

// The runner comes first because it is a matter of how the tests were built, not of a tool on the
// path. An empty answer lets the test run.
std::string MissingTool()
{
    if (std::string(ZOREZ_GB_RUN).empty())
        return std::string("the libmgba runner was not built (no libmgba); ") + InstallHint;
    return ToolsMissing(InstallHint, {"sdasgb", "sdldgb", "sdcc", "makebin"});
}

// Assembly that writes 0x5a, 0x61, 0x68 and so on, 7 more each time modulo 256, from `at` on. DEC
// BC sets no flags, so B and C are ORed to find the end; E holds the value meanwhile, and loading
// it back leaves the flags for the JR. The size must not be 0, which would count through 65536
// bytes. The label must differ between uses in one program.
std::string FillSource(const std::string& label, unsigned at, size_t size)
{
    std::ostringstream s;
    s << "        ld      hl, #" << HexNumber(at) << "\n        ld      bc, #" << HexNumber(static_cast<unsigned>(size)) << "\n"
      << "        ld      a, #0x5a\n" << label << ":\n        ld      (hl+), a\n        add     a, #7\n"
      << "        ld      e, a\n        dec     bc\n        ld      a, b\n        or      a, c\n"
      << "        ld      a, e\n        jr      nz, " << label << "\n";
    return s.str();
}

// The assembly program: the windows filled with the LCD off, the LCD on,
// the state begun, the vertical-blank interrupt on; the handler calls the
// step with the next budget and logs what it wrote until it says done;
// then two calls after done.
std::string AssemblyProgram(const StepRoutine& r, const Budgets& budgets)
{
    // The handler moves the budget pointer on, back to the table's start at budgets_end, before it
    // calls the step. What the call wrote is the low byte of the destination pointer, at offset 2
    // of the state, after the call minus before: 0xF0 then 0x15 gives 0x25, 37 bytes. BC is pushed
    // around the call to keep the old low byte. The last call is logged too, before its nonzero
    // answer goes to FinishedAt and makes later interrupts do nothing.
    std::ostringstream s;
    // The LCD goes off only once LY has reached 144, inside the vertical blank, and stays off
    // while video memory is filled. The log pointer, budget pointer and finished flag are set
    // before interrupts are enabled, as the handler reads all three. Clearing 0xFF0F first drops a
    // request left from earlier. The main loop halts until the flag is set, disables interrupts so
    // that the handler cannot run during the two extra calls, and writes 0xA5 last, when the other
    // answers are in place.
    s << "        .globl  " << r.begin << ", " << r.step << "\n"
      << "        .area   _HEADER (ABS)\n        .org    0x40\n        jp      vblank\n"
      << "        .org    0x100\n        nop\n        jp      start\n        .area   _CODE\n"
      << "start:  di\n        ld      sp, #0xfffe\n"
      << "1$:     ldh     a, (0x44)\n        cp      a, #144\n        jr      c, 1$\n"
      << "        xor     a, a\n        ldh     (0x40), a\n"
      << FillSource("fill_area", r.area.base, r.area.size)
      << FillSource("fill_state", StateAt - Guard, StateSize + 2 * Guard)
      << "        ld      a, #0x91\n        ldh     (0x40), a\n"
      << "        ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #stream\n"
      << "        ld      bc, #" << HexNumber(r.area.base + Guard) << "\n        call    " << r.begin << "\n"
      << "        ld      a, #<" << HexNumber(Log) << "\n        ldh     (" << HexNumber(LogAt & 0xFF) << "), a\n"
      << "        ld      a, #>" << HexNumber(Log) << "\n        ldh     (" << HexNumber((LogAt + 1) & 0xFF) << "), a\n"
      << "        ld      a, #<budgets\n        ldh     (" << HexNumber(BudgetAt & 0xFF) << "), a\n"
      << "        ld      a, #>budgets\n        ldh     (" << HexNumber((BudgetAt + 1) & 0xFF) << "), a\n"
      << "        xor     a, a\n        ldh     (" << HexNumber(FinishedAt & 0xFF) << "), a\n"
      << "        ldh     (0x0f), a\n        ld      a, #1\n        ldh     (0xff), a\n        ei\n"
      << "wait:   halt\n        nop\n        ldh     a, (" << HexNumber(FinishedAt & 0xFF) << ")\n        or      a, a\n"
      << "        jr      z, wait\n        di\n"
      << "        ld      de, #" << HexNumber(StateAt) << "\n        xor     a, a\n        call    " << r.step << "\n"
      << "        ldh     (" << HexNumber(AgainZeroAt & 0xFF) << "), a\n"
      << "        ld      de, #" << HexNumber(StateAt) << "\n        ld      a, #7\n        call    " << r.step << "\n"
      << "        ldh     (" << HexNumber(AgainSevenAt & 0xFF) << "), a\n"
      << "        ld      a, #0xa5\n        ldh     (" << HexNumber(DoneAt & 0xFF) << "), a\n2$:     jr      2$\n"
      << "vblank: push    af\n        push    bc\n        push    de\n        push    hl\n"
      << "        ldh     a, (" << HexNumber(FinishedAt & 0xFF) << ")\n        or      a, a\n        jr      nz, 9$\n"
      << "        ldh     a, (" << HexNumber(BudgetAt & 0xFF) << ")\n        ld      l, a\n"
      << "        ldh     a, (" << HexNumber((BudgetAt + 1) & 0xFF) << ")\n        ld      h, a\n"
      << "        ld      a, (hl+)\n        ld      b, a\n        ld      a, l\n        cp      a, #<budgets_end\n"
      << "        jr      nz, 3$\n        ld      a, h\n        cp      a, #>budgets_end\n        jr      nz, 3$\n"
      << "        ld      hl, #budgets\n3$:     ld      a, l\n        ldh     (" << HexNumber(BudgetAt & 0xFF) << "), a\n"
      << "        ld      a, h\n        ldh     (" << HexNumber((BudgetAt + 1) & 0xFF) << "), a\n"
      << "        ld      a, (" << HexNumber(StateAt + 2) << ")\n        ld      c, a\n        push    bc\n"
      << "        ld      a, b\n        ld      de, #" << HexNumber(StateAt) << "\n        call    " << r.step << "\n"
      << "        pop     bc\n        ld      b, a\n        ld      a, (" << HexNumber(StateAt + 2) << ")\n"
      << "        sub     a, c\n        ld      c, a\n        ldh     a, (" << HexNumber(LogAt & 0xFF) << ")\n"
      << "        ld      l, a\n        ldh     a, (" << HexNumber((LogAt + 1) & 0xFF) << ")\n        ld      h, a\n"
      << "        ld      (hl), c\n        inc     hl\n        ld      a, l\n        ldh     (" << HexNumber(LogAt & 0xFF)
      << "), a\n        ld      a, h\n        ldh     (" << HexNumber((LogAt + 1) & 0xFF) << "), a\n"
      << "        ld      a, b\n        or      a, a\n        jr      z, 9$\n"
      << "        ldh     (" << HexNumber(FinishedAt & 0xFF) << "), a\n"
      << "9$:     pop     hl\n        pop     de\n        pop     bc\n        pop     af\n        reti\n"
      << "budgets:\n";
    // One byte a budget, between the two labels the handler compares its pointer with. The table
    // must not be empty, since the handler reads an entry before it tests for the end.
    for (unsigned v : budgets.values)
        s << "        .db     " << HexNumber(v) << "\n";
    s << "budgets_end:\nstream:\n        .include \"listing.asm\"\n";
    return s.str();
}

// The same from C, through zorez_sm83.h: a call each time LY reads 144.
std::string CProgram(const StepRoutine& r, const Budgets& budgets)
{
    // The C names are this prefix with _begin_sm83 or _step_sm83 after it, so the program text is
    // the same for both routines.
    const std::string entry = r.step == "zorez_depack_step" ? "zorez_depack" : "zorez_depack_vram";
    std::ostringstream s;
    // Leaves its answers at the same addresses as the assembly program, so that one test body
    // checks both. The fill has to give the same bytes as FillSource, and the logged count is
    // again the difference of the destination pointer, cut to a byte. FinishedAt gets the
    // comparison of the structure's size with the header's constant instead of the step's answer.
    // The 0xA5 is written last here too.
    s << "#include \"zorez_sm83.h\"\n#define REG(a) (*(volatile unsigned char *)(a))\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "static const unsigned char budgets[] = {";
    for (size_t i = 0; i < budgets.values.size(); ++i)
        s << (i ? ", " : "") << budgets.values[i];
    s << "};\nstatic void fill(unsigned char *p, unsigned int n)\n{\n    unsigned char v = 0x5a;\n"
      << "    while (n--) {\n        *p++ = v;\n        v += 7;\n    }\n}\n"
      << "void main(void)\n{\n    zorez_sm83_state *state = (zorez_sm83_state *)" << HexNumber(StateAt) << ";\n"
      << "    unsigned char *log = (unsigned char *)" << HexNumber(Log) << ", *before;\n"
      << "    unsigned char i = 0, done;\n    while (REG(0xff44) < 144) {}\n    REG(0xff40) = 0;\n"
      << "    fill((unsigned char *)" << HexNumber(r.area.base) << ", " << HexNumber(r.area.size) << ");\n"
      << "    fill((unsigned char *)" << HexNumber(StateAt - Guard) << ", " << StateSize + 2 * Guard << ");\n"
      << "    REG(0xff40) = 0x91;\n"
      << "    " << entry << "_begin_sm83(state, stream, (unsigned char *)" << HexNumber(r.area.base + Guard) << ");\n"
      << "    do {\n        while (REG(0xff44) != 144) {}\n        before = state->dst;\n"
      << "        done = " << entry << "_step_sm83(state, budgets[i]);\n"
      << "        *log++ = (unsigned char)(state->dst - before);\n"
      << "        i = i + 1 == sizeof budgets ? 0 : i + 1;\n    } while (!done);\n"
      << "    REG(" << HexNumber(LogAt) << ") = (unsigned int)log & 0xff;\n"
      << "    REG(" << HexNumber(LogAt + 1) << ") = (unsigned int)log >> 8;\n"
      << "    REG(" << HexNumber(AgainZeroAt) << ") = " << entry << "_step_sm83(state, 0);\n"
      << "    REG(" << HexNumber(AgainSevenAt) << ") = " << entry << "_step_sm83(state, 7);\n"
      << "    REG(" << HexNumber(FinishedAt) << ") = sizeof(zorez_sm83_state) == ZOREZ_SM83_STATE_SIZE;\n"
      << "    REG(" << HexNumber(DoneAt) << ") = 0xa5;\n    for (;;) {}\n}\n";
    return s.str();
}

// Runs main.gb from the test's folder until 0xA5 shows at DoneAt, for at most 6000 frames, and
// asks for each address and size pair as a dump. The runner exits with 2 when the mark never
// comes; that is recorded here without stopping, so the caller must look at `done` before it uses
// the memory.
GameBoyRun RunCartridge(const TempDir& dir, const std::vector<std::pair<unsigned, unsigned>>& dumps)
{
    std::vector<std::string> args = {"main.gb", "--frames", "6000", "--until", HexNumber(DoneAt)};
    for (const auto& [address, size] : dumps)
        args.insert(args.end(), {"--dump", HexNumber(address), std::to_string(size)});
    GameBoyRun run = RunGameBoy(ZOREZ_GB_RUN, args, dir.path);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    return run;
}

// What a filled window should hold after unpacking: the pattern, with `data` laid over it from
// offset Guard on. The size stays the same because as many bytes are replaced as put in, provided
// that Guard + data.size() fits. Empty data gives the bare pattern. Pattern must agree with the
// fill in both generated programs.
Bytes Window(size_t size, const Bytes& data)
{
    Bytes w;
    for (size_t i = 0; i < size; ++i)
        w += static_cast<char>(Pattern(i));
    w.replace(Guard, data.size(), data);
    return w;
}

// How the step is called: from the handler in assembly, or from C built
// with --sdcccall 0 or 1.
enum class Caller { Handler, C0, C1 };

void PrintTo(Caller c, std::ostream* os)
{
    *os << (c == Caller::Handler ? "from_the_vblank_handler" : c == Caller::C0 ? "from_c_sdcccall_0" : "from_c_sdcccall_1");
}

// One case is a routine, a way to call it, a cycle of budgets and a sample. SetUp packs the
// sample, Build makes the cartridge from it, and the test body runs that and compares.
class GameBoyStep : public testing::TestWithParam<std::tuple<StepRoutine, Caller, Budgets, Sample>> {
protected:
    TempDir dir;
    Packed packed;
    const StepRoutine& routine = std::get<0>(GetParam());
    const Caller caller = std::get<1>(GetParam());
    const Budgets& budgets = std::get<2>(GetParam());

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingTool());
        packed = PackSample(dir, std::get<3>(GetParam()).data);
        // A fatal failure inside a helper returns from the helper alone, so it is looked for here
        // before the packed data is used.
        ASSERT_FALSE(HasFailure());
        // The sample must leave Guard bytes on both sides of it inside the window.
        ASSERT_LE(packed.expected.size() + 2 * Guard, routine.area.size);
    }

    // Both ways assemble the installed routine on its own and link it with a main program. They
    // differ in that the assembly program brings its own entry point and interrupt vector, while
    // sdcc adds its start-up code. Needs the listing that the program includes to be in the folder
    // already.
    void Build()
    {
        RunTool(dir, {FindTool("sdasgb"), "-o", "routine.rel", Staged(routine.source)});
        if (caller == Caller::Handler) {
            WriteFile(dir / "main.s", AssemblyProgram(routine, budgets));
            RunTool(dir, {FindTool("sdasgb"), "-o", "main.rel", "main.s"});
            // 0x150 is the first address after the cartridge's header; the vector at 0x40 and the
            // entry at 0x100 are placed by the program itself.
            RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x150", "main.rel", "routine.rel"});
        } else {
            WriteFile(dir / "main.c", CProgram(routine, budgets));
            // Only the compile step takes the calling convention; whatever it prints is kept, so
            // that a mere warning about the header fails the test.
            const std::string warnings =
                RunTool(dir, {FindTool("sdcc"), "-msm83", "--sdcccall", caller == Caller::C0 ? "0" : "1",
                              "--std-c89", "-I" + Staged(""), "-c", "-o", "main.rel", "main.c"});
            EXPECT_EQ(warnings, "") << "sdcc should take the header without a word";
            RunTool(dir, {FindTool("sdcc"), "-msm83", "-o", "main.ihx", "main.rel", "routine.rel"});
        }
        RunTool(dir, {FindTool("makebin"), "-Z", "-yn", "ZOREZSTEP", "main.ihx", "main.gb"});
    }
};

TEST_P(GameBoyStep, step_should_unpack_on_the_machine_call_by_call_as_the_end_rule_says)
{
    const size_t n = packed.expected.size();
    const std::vector<unsigned> writes = WritesOfCalls(n, budgets);
    // Checked before anything is built: a longer log would run on towards the state block and
    // spoil what is compared later.
    ASSERT_LE(Log + writes.size(), LogEnd);
    Build();
    ASSERT_FALSE(HasFailure());
    // The sixteen bytes from DoneAt reach 0xFF91 and so cover each answer in high RAM. The log is
    // read for just as many calls as are expected.
    const GameBoyRun run = RunCartridge(dir, {{routine.area.base, routine.area.size},
                                            {StateAt - Guard, StateSize + 2 * Guard},
                                            {Log, static_cast<unsigned>(writes.size())},
                                            {Lcdc, 1},
                                            {DoneAt, 16}});
    // Stops here, as the memory of an unfinished program says nothing about the routine.
    ASSERT_TRUE(run.done) << "the program did not finish";
    EXPECT_EQ(Mismatch(run.Read(routine.area.base, routine.area.size), Window(routine.area.size, packed.expected)),
              "")
        << "the destination and the bytes around it";
    // Three calls, for example, leave 0xD703. The count has to be right before the entries are
    // compared, because only the expected number of them was dumped.
    ASSERT_EQ(run.Word(LogAt), Log + writes.size()) << "calls until done, the rule says " << writes.size();
    Bytes logged;
    for (unsigned w : writes)
        logged += static_cast<char>(w);
    EXPECT_EQ(run.Read(Log, writes.size()), logged) << "the bytes each call wrote";
    // Six bytes of state between two guards of sixteen, 38 in all. The state's own bytes are not
    // compared, only the pattern around them.
    const Bytes state = run.Read(StateAt - Guard, StateSize + 2 * Guard), pattern = Window(StateSize + 2 * Guard, "");
    EXPECT_EQ(state.substr(0, Guard), pattern.substr(0, Guard)) << "before the state block";
    EXPECT_EQ(state.substr(Guard + StateSize), pattern.substr(Guard + StateSize)) << "after the state block";
    // The two answers lie side by side, so one read takes both. Each must be 1: a finished state
    // keeps saying so whatever the budget.
    EXPECT_EQ(run.Read(AgainZeroAt, 2), "\x01\x01") << "calls of budget 0 and 7 after done";
    // From the handler this is the step's own last answer, so it must be exactly 1 and not merely
    // nonzero.
    EXPECT_EQ(run.memory.at(FinishedAt), 1) << "done, and from C: sizeof (zorez_sm83_state) is ZOREZ_SM83_STATE_SIZE";
    // Bit 7 of LCDC is the LCD's switch; this shows that the program did not end with the screen
    // off.
    EXPECT_EQ(run.memory.at(Lcdc) & 0x80, 0x80) << "the LCD is on";
}

// A steady 37 a frame, and two of the shared patterns picked by name. Each budget is multiplied by
// the routines and samples, and each case is a cartridge to build and run, so the list is short.
std::vector<Budgets> FrameBudgets()
{
    std::vector<Budgets> some = {{"37", {37}}};
    for (const Budgets& b : BudgetPatterns(false))
        if (b.name == "255" || b.name == "random_mix_1")
            some.push_back(b);
    return some;
}

// Joins all four parameters with underscores, since GoogleTest wants names that are unique within
// a suite and free of other punctuation.
std::string CaseName(const testing::TestParamInfo<std::tuple<StepRoutine, Caller, Budgets, Sample>>& info)
{
    const Caller c = std::get<1>(info.param);
    return std::get<0>(info.param).step +
           (c == Caller::Handler ? "_from_the_vblank_handler" : c == Caller::C0 ? "_from_c_sdcccall_0" : "_from_c_sdcccall_1") +
           "_budget_" + std::get<2>(info.param).name + "_" + std::get<3>(info.param).name;
}

// The handler is tested on every step sample, while the C callers below get a smaller choice.
INSTANTIATE_TEST_SUITE_P(Handler, GameBoyStep,
                         testing::Combine(testing::ValuesIn(StepRoutines), testing::Values(Caller::Handler),
                                          testing::ValuesIn(FrameBudgets()), testing::ValuesIn(StepSamples())),
                         CaseName);

// Picked by name from the corpus, in the corpus's order; a renamed sample would drop out of the C
// cases without a failure.
std::vector<Sample> SomeSamples()
{
    std::vector<Sample> some;
    for (const Sample& s : Corpus())
        if (s.name == "empty" || s.name == "mixed_1" || s.name == "run_lengths")
            some.push_back(s);
    return some;
}

// Three budgets make the program's index wrap after every third call, and put a call of budget 0
// between two that may write.
INSTANTIATE_TEST_SUITE_P(C, GameBoyStep,
                         testing::Combine(testing::ValuesIn(StepRoutines), testing::Values(Caller::C0, Caller::C1),
                                          testing::Values(Budgets{"7_and_0_and_200", {7, 0, 200}}),
                                          testing::ValuesIn(SomeSamples())),
                         CaseName);

// The SM83 clock cycles each header gives, counted in libmgba with the LCD
// off: a literal and a byte of a run of 251 within calls of N = 255, and
// what a call costs besides the bytes it writes (the CALL and the loop of
// LD DE / LD A / JR Z included), from calls of N = 1 and of N = 255 over
// the same literals.
struct StepCycles {
    // The figures are text with two decimals, as they stand in the header, so that they are
    // compared and searched for exactly as printed.
    StepRoutine routine;
    const char* perLiteral;
    const char* perRunByte;
    const char* perCall;
};

void PrintTo(const StepCycles& c, std::ostream* os) { *os << c.routine.step; }

const StepCycles DocumentedStepCycles[] = {
    {StepRoutines[0], "56.00", "27.12", "512.00"},
    {StepRoutines[1], "92.00", "35.22", "512.00"},
};


// Measures rather than checks output: each CyclesOf call builds and times a cartridge of its own,
// with the routine assembled once in SetUp.
class GameBoyStepCycles : public testing::TestWithParam<StepCycles> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingTool());
        RunTool(dir, {FindTool("sdasgb"), "-o", "routine.rel", Staged(GetParam().routine.source)});
    }

    // Packs `data`, builds a cartridge that calls the step with budget n until it is done, and
    // returns the clock cycles of that loop, or -1 when the runner printed none. Files of the call
    // before are overwritten.
    long CyclesOf(const Bytes& data, unsigned n)
    {
        const StepRoutine& r = GetParam().routine;
        WriteFile(dir / "in.bin", data);
        const RunResult packed = RunZorez({dir / "in.bin", dir / "listing.asm", "0", "1"});
        EXPECT_EQ(packed.exitCode, 0) << packed.out;
        std::ostringstream s;
        // The begin call lies before 0x180 and is not counted. The loop is LD DE, LD A, CALL and
        // JR Z, 3 + 2 + 3 + 2 bytes, so it fills 0x180 to 0x189 and falls through to 0x18a, the
        // end mark; a change to it must move that address here and in the runner's arguments. JR Z
        // relies on the step returning with Z set while there is more to do. The LCD stays off, so
        // video memory can be written at any time.
        s << "        .globl  " << r.begin << ", " << r.step << "\n        .area   _HEADER (ABS)\n"
          << "        .org    0x100\n        nop\n        jp      0x150\n        .org    0x150\n        di\n"
          << "        ld      sp, #0xfffe\n1$:     ldh     a, (0x44)\n        cp      a, #144\n        jr      c, 1$\n"
          << "        xor     a, a\n        ldh     (0x40), a\n        ld      hl, #" << HexNumber(StateAt) << "\n"
          << "        ld      de, #stream\n        ld      bc, #" << HexNumber(r.area.base) << "\n        call    " << r.begin
          << "\n        jp      0x180\n        .org    0x180\n2$:     ld      de, #" << HexNumber(StateAt) << "\n"
          << "        ld      a, #" << n << "\n        call    " << r.step << "\n        jr      z, 2$\n"
          << "        .org    0x18a\n3$:     jr      3$\n        .area   _CODE\nstream:\n"
          << "        .include \"listing.asm\"\n";
        WriteFile(dir / "main.s", s.str());
        RunTool(dir, {FindTool("sdasgb"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x200", "main.rel", "routine.rel"});
        RunTool(dir, {FindTool("makebin"), "-Z", "-yn", "CYCLES", "main.ihx", "main.gb"});
        RunOptions here;
        here.workingDirectory = dir.path;
        const RunResult run = RunProgram({ZOREZ_GB_RUN, "main.gb", "--cycles", "0x180", "0x18a"}, here);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        const size_t at = run.out.find("cycles: ");
        // Skips the eight characters of "cycles: "; the number ends at the line's end.
        return at == std::string::npos ? -1 : std::stol(run.out.substr(at + 8));
    }
};

TEST_P(GameBoyStepCycles, header_should_print_the_cycles_the_machine_takes)
{
    const StepCycles& c = GetParam();
    // Each figure comes from two lengths, so that costs which do not grow with the data cancel
    // out. With 56 a literal and 512 a call, the 2000 extra literals cost 112000 + 8 x 512 =
    // 116096 in calls of 255.
    const long literals1 = CyclesOf(Letters(1000), 255), literals3 = CyclesOf(Letters(3000), 255);
    const long runs1 = CyclesOf(RunsOf251(4), 255), runs3 = CyclesOf(RunsOf251(12), 255);
    // With a budget of 1 the same 2000 literals take 2000 more calls: 112000 + 2000 x 512 =
    // 1136000. Taking 116096 away leaves 1019904, the cost of 1992 calls, or 512 each.
    const long single1 = CyclesOf(Letters(1000), 1), single3 = CyclesOf(Letters(3000), 1);
    // 3000 literals take 12 calls of 255, 1000 take 4.
    const double perCall = ((single3 - single1) - (literals3 - literals1)) / (2000.0 - 8);
    // The eight extra calls are taken off first: (116096 - 4096) / 2000 = 56.
    const double perLiteral = ((literals3 - literals1) - 8 * perCall) / 2000;
    // Eight more runs of 251 are 2008 bytes. Here the cost of the calls is not taken off, so the
    // figure includes its share of them.
    const double perRunByte = (runs3 - runs1) / (8.0 * 251);
    std::cout << c.routine.step << ": " << TwoDecimals(perLiteral) << " a literal, " << TwoDecimals(perRunByte)
              << " a byte of a run of 251, " << TwoDecimals(perCall) << " a call\n";
    // Rounded text is compared, so a drift below the second decimal does not fail the test.
    EXPECT_EQ(TwoDecimals(perLiteral), c.perLiteral);
    EXPECT_EQ(TwoDecimals(perRunByte), c.perRunByte);
    EXPECT_EQ(TwoDecimals(perCall), c.perCall);
    const std::string header = Prose(ReadFile(Staged(c.routine.source)));
    // Built from the table, not from the measurement. When a routine's speed changes, the table
    // and the sentence in its installed source must change together.
    const std::string phrase = std::string("called with N = 255 until done: ") + c.perLiteral +
                               " a literal, " + c.perRunByte + " a byte of a run of 251 and " + c.perCall + " a call";
    EXPECT_NE(header.find(phrase), std::string::npos) << "the header should say: " << phrase;
}

INSTANTIATE_TEST_SUITE_P(Documented, GameBoyStepCycles, testing::ValuesIn(DocumentedStepCycles),
                         [](const testing::TestParamInfo<StepCycles>& info) { return info.param.routine.step; });

}  // namespace

// SPDX-License-Identifier: Zlib
// The Z80's resumable depacker for a TMS9918-family VDP,
// zorez_depack_vram_step, as installed, on an MSX1 in openMSX with the
// display on, where the VDP flags every access faster than the real one
// allows: called with budgets of every kind until it says done, from the
// program and from the interrupt handler a slice every frame, and from C
// under both of sdcc's conventions, it must leave in VRAM exactly what the
// host decoder gives, the rest of VRAM as it was, each call's bytes as the
// end rule says, nothing written around the state block, and no access
// too fast.
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "openmsx.h"
#include "step.h"
#include "support.h"
#include "vdp.h"

namespace {

const std::string InstalledZ80 = std::string(ZOREZ_STAGE_DIR) + "/share/zorez/z80";
const std::string Routine = InstalledZ80 + "/zorez_depack_vram_step.s";
const unsigned Destination = 0x0100;  // in VRAM

// In the MSX's RAM (page 3); the program's answers lie from the machine's
// doneAddress on.
const unsigned Log = 0xC000;     // the low byte of what each call wrote
const unsigned LogEnd = 0xDF00;
const unsigned StateAt = 0xE100;  // the state block, Guard bytes in
const unsigned Guard = 16;
const unsigned StateSize = 7;
const unsigned StackTop = 0xF000;
const unsigned Hook = 0xFD9F;  // H.TIMI: the BIOS calls it at each frame's interrupt

enum Answer {
    AgainZeroAt = 2,   // what a call of budget 0 returned after done
    AgainSevenAt = 3,  // and one of budget 7 after that
    LogAt = 4,         // the next byte of the log
    BudgetAt = 6,      // the next budget
    FinishedAt = 8,    // set by the interrupt handler once done
};

unsigned At(Answer a) { return Msx.doneAddress + a; }

std::string FillSource(const std::string& label, unsigned at, size_t size)
{
    std::ostringstream s;
    s << "        ld      hl, #" << HexNumber(at) << "\n        ld      bc, #" << HexNumber(static_cast<unsigned>(size)) << "\n"
      << "        ld      e, #0x5a\n" << label << ":\n        ld      (hl), e\n        inc     hl\n"
      << "        ld      a, e\n        add     a, #7\n        ld      e, a\n        dec     bc\n"
      << "        ld      a, b\n        or      c\n        jr      nz, " << label << "\n";
    return s.str();
}

// One call of the step with the next budget, its bytes logged; Z set
// while bytes remain. IY is kept by the routine, so the harness needs no
// register of its own across the call.
std::string CallSource()
{
    std::ostringstream s;
    s << "        ld      hl, (" << HexNumber(At(BudgetAt)) << ")\n        ld      e, (hl)\n        inc     hl\n"
      << "        ld      d, (hl)\n        inc     hl\n        push    de\n        ld      de, #budgets_end\n"
      << "        or      a\n        sbc     hl, de\n        add     hl, de\n        jr      nz, 1$\n"
      << "        ld      hl, #budgets\n1$:     ld      (" << HexNumber(At(BudgetAt)) << "), hl\n        pop     de\n"
      << "        ld      hl, (" << HexNumber(StateAt + 2) << ")\n        push    hl\n"
      << "        ld      hl, #" << HexNumber(StateAt) << "\n        call    zorez_depack_vram_step\n"
      << "        pop     bc\n        push    af\n        ld      hl, (" << HexNumber(StateAt + 2) << ")\n"
      << "        or      a\n        sbc     hl, bc\n        ld      a, l\n        ld      hl, (" << HexNumber(At(LogAt))
      << ")\n        ld      (hl), a\n        inc     hl\n        ld      (" << HexNumber(At(LogAt)) << "), hl\n"
      << "        pop     af\n";
    return s.str();
}

// The cartridge: its header, the VDP set up with the display on, the
// state's guards, the state begun, then the calls, from the program or
// from the interrupt handler, then two calls after done.
std::string Harness(const Budgets& budgets, bool fromInterrupt)
{
    std::ostringstream s;
    s << "        .globl  zorez_depack_vram_begin, zorez_depack_vram_step\n        .area   _CODE\n"
      << "        .db     0x41, 0x42\n        .dw     start\n        .dw     0, 0, 0, 0, 0, 0\n"
      << "start:\n        di\n        ld      sp, #" << HexNumber(StackTop) << "\n"
      << VdpSetupSource(Msx, true, 0x3FFF) << FillSource("fill_state", StateAt - Guard, StateSize + 2 * Guard)
      << "        ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #stream\n"
      << "        ld      bc, #" << HexNumber(Destination) << "\n        ld      a, #" << HexNumber(Msx.dataPort) << "\n"
      << "        call    zorez_depack_vram_begin\n"
      << "        ld      hl, #" << HexNumber(Log) << "\n        ld      (" << HexNumber(At(LogAt)) << "), hl\n"
      << "        ld      hl, #budgets\n        ld      (" << HexNumber(At(BudgetAt)) << "), hl\n"
      << "        xor     a\n        ld      (" << HexNumber(At(FinishedAt)) << "), a\n";
    if (fromInterrupt) {
        s << "        ld      a, #0xc3        ; JP handler at the hook\n        ld      (" << HexNumber(Hook) << "), a\n"
          << "        ld      hl, #handler\n        ld      (" << HexNumber(Hook + 1) << "), hl\n"
          << "        ld      a, #0xe2        ; display on, frame interrupts on\n        out     ("
          << HexNumber(Msx.controlPort) << "), a\n        ld      a, #0x81\n        out     (" << HexNumber(Msx.controlPort)
          << "), a\n        ei\nwait:   ld      a, (" << HexNumber(At(FinishedAt)) << ")\n        or      a\n"
          << "        jr      z, wait\n        di\n";
    } else {
        s << "again:\n" << CallSource() << "        jr      z, again\n";
    }
    s << "        ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #0\n        call    zorez_depack_vram_step\n"
      << "        ld      (" << HexNumber(At(AgainZeroAt)) << "), a\n"
      << "        ld      hl, #" << HexNumber(StateAt) << "\n        ld      de, #7\n        call    zorez_depack_vram_step\n"
      << "        ld      (" << HexNumber(At(AgainSevenAt)) << "), a\n" << VdpDoneSource(Msx);
    if (fromInterrupt)
        s << "handler:                        ; the BIOS has saved every register\n"
          << "        ld      a, (" << HexNumber(At(FinishedAt)) << ")\n        or      a\n        ret     nz\n"
          << CallSource() << "        ret     z\n        ld      a, #1\n        ld      (" << HexNumber(At(FinishedAt))
          << "), a\n        ret\n";
    s << "budgets:\n";
    for (unsigned v : budgets.values)
        s << "        .dw     " << HexNumber(v) << "\n";
    s << "budgets_end:\nstream:\n        .include \"listing.asm\"\n";
    return s.str();
}

Bytes ExpectedVram(const Bytes& data)
{
    Bytes vram(VramSize, '\0');
    for (unsigned a = 0; a < VramSize; ++a)
        vram[a] = GuardByte(a);
    vram.replace(Destination, data.size(), data);
    return vram;
}

Bytes StateWindow()
{
    Bytes w;
    for (size_t i = 0; i < StateSize + 2 * Guard; ++i)
        w += static_cast<char>(Pattern(i));
    return w;
}

// What one cartridge must have left.
void CheckOutcome(const MsxOutcome& outcome, const Packed& packed, const Budgets& budgets)
{
    SCOPED_TRACE("budgets " + budgets.name);
    ASSERT_TRUE(outcome.done) << "the program did not finish";
    ASSERT_EQ(outcome.blocks.size(), 4u);
    const Bytes &vram = outcome.blocks[0], &answers = outcome.blocks[1], &state = outcome.blocks[2],
                &log = outcome.blocks[3];
    const size_t n = packed.expected.size();
    EXPECT_EQ(outcome.tooFastVramAccesses, 0) << "VRAM accesses openMSX found too fast, display on";
    EXPECT_EQ(Mismatch(vram, ExpectedVram(packed.expected)), "") << "VRAM, the sample at " << HexNumber(Destination);
    const std::vector<unsigned> writes = WritesOfCalls(n, budgets);
    ASSERT_EQ(Word(answers, LogAt), Log + writes.size()) << "calls until done, the rule says " << writes.size();
    Bytes logged;
    for (unsigned w : writes)
        logged += static_cast<char>(w & 0xFF);
    EXPECT_EQ(log.substr(0, writes.size()), logged) << "the bytes each call wrote (their low byte)";
    EXPECT_EQ(answers.substr(AgainZeroAt, 2), "\x01\x01") << "calls of budget 0 and 7 after done";
    const Bytes pattern = StateWindow();
    EXPECT_EQ(state.substr(0, Guard), pattern.substr(0, Guard)) << "before the state block";
    EXPECT_EQ(state.substr(Guard + StateSize), pattern.substr(Guard + StateSize)) << "after the state block";
    EXPECT_EQ(Word(state, Guard + 2), Destination + n) << "the VRAM address left at the end";
    EXPECT_EQ(state.substr(Guard + 4, 1), Bytes(1, '\0')) << "no run left";
    EXPECT_EQ(static_cast<unsigned char>(state.at(Guard + 6)), Msx.dataPort) << "the port kept";
}

class MsxStep : public testing::TestWithParam<std::tuple<bool, Sample>> {
protected:
    TempDir dir;
    Packed packed;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS("apt-get install -y sdcc", "sdasz80", "sdldz80");
        SKIP_IF_MISSING(OpenMsxMissing());
        packed = PackSample(dir, std::get<1>(GetParam()).data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(Destination + packed.expected.size(), VramSize);
    }

    // The cartridge of one set of budgets, to be run.
    MsxCartridge Cartridge(const Budgets& budgets, bool fromInterrupt, size_t index)
    {
        const std::string name = "cart" + std::to_string(index);
        WriteFile(dir / (name + ".s"), Harness(budgets, fromInterrupt));
        RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Routine});
        RunTool(dir, {FindTool("sdasz80"), "-o", name + ".rel", name + ".s"});
        RunTool(dir, {FindTool("sdldz80"), "-i", name + ".ihx", "-b", "_CODE=" + HexNumber(Msx.romBase), name + ".rel",
                      "routine.rel"});
        WriteFile(dir / (name + ".rom"), CartridgeImage(Msx, dir / (name + ".ihx")));
        MsxCartridge c;
        c.rom = dir / (name + ".rom");
        c.reads = {{"VRAM", 0, VramSize},
                   {"memory", Msx.doneAddress, 16},
                   {"memory", StateAt - Guard, StateSize + 2 * Guard},
                   {"memory", Log, std::max<size_t>(1, WritesOfCalls(packed.expected.size(), budgets).size())}};
        c.seconds = 20;
        return c;
    }
};

TEST_P(MsxStep, vram_step_should_unpack_exactly_call_by_call_and_never_too_fast)
{
    const bool fromInterrupt = std::get<0>(GetParam());
    std::vector<Budgets> budgets;
    for (const Budgets& b : BudgetPatterns(true))
        if (!fromInterrupt || b.name == "255" || b.name == "random_mix_1")
            budgets.push_back(b);
    if (fromInterrupt)
        budgets.push_back({"100", {100}});
    std::vector<MsxCartridge> cartridges;
    for (size_t i = 0; i < budgets.size(); ++i) {
        ASSERT_LE(Log + WritesOfCalls(packed.expected.size(), budgets[i]).size(), LogEnd);
        cartridges.push_back(Cartridge(budgets[i], fromInterrupt, i));
    }
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<MsxOutcome> outcomes = RunOnMsx(dir, cartridges);
    ASSERT_EQ(outcomes.size(), budgets.size());
    for (size_t i = 0; i < budgets.size(); ++i)
        CheckOutcome(outcomes[i], packed, budgets[i]);
}

INSTANTIATE_TEST_SUITE_P(Corpus, MsxStep, testing::Combine(testing::Bool(), testing::ValuesIn(StepSamples())),
                         [](const testing::TestParamInfo<std::tuple<bool, Sample>>& info) {
                             return std::string(std::get<0>(info.param) ? "each_frame_from_the_interrupt_handler_"
                                                                        : "from_the_program_") +
                                    std::get<1>(info.param).name;
                         });

// From C through zorez_depack_vram.h, built with each of sdcc's calling
// conventions: a start of our own sets the VDP up (display on) and lays
// the state's guards, then main() begins the state and calls the step.
class MsxStepFromC : public MsxStep {};

TEST_P(MsxStepFromC, header_should_serve_sdcc_under_either_calling_convention)
{
    const std::string convention = std::get<0>(GetParam()) ? "1" : "0";
    const Budgets budgets = {"7_and_0_and_300", {7, 0, 300}};
    std::ostringstream crt0;
    crt0 << "        .module crt0\n        .globl  _main\n        .area   _HEADER (ABS)\n"
         << "        .org    " << HexNumber(Msx.romBase) << "\n"
         << "        .db     0x41, 0x42\n        .dw     start\n        .dw     0, 0, 0, 0, 0, 0\n"
         << "start:\n        di\n        ld      sp, #" << HexNumber(StackTop) << "\n"
         << VdpSetupSource(Msx, true, 0x3FFF) << FillSource("fill_state", StateAt - Guard, StateSize + 2 * Guard)
         << "        call    _main\n" << VdpDoneSource(Msx);
    WriteFile(dir / "crt0.s", crt0.str());
    std::ostringstream c;
    c << "#include \"zorez_depack_vram.h\"\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "static const unsigned int budgets[3] = {7, 0, 300};\n"
      << "#define BYTE(a) (*(volatile unsigned char *)(a))\n#define WORD(a) (*(volatile unsigned int *)(a))\n"
      << "void main(void)\n{\n"
      << "    zorez_vdp_state *state = (zorez_vdp_state *)" << HexNumber(StateAt) << ";\n"
      << "    unsigned char *log = (unsigned char *)" << HexNumber(Log) << ";\n"
      << "    unsigned int before;\n    unsigned char i = 0, done;\n"
      << "    zorez_depack_vram_begin_z80(state, stream, " << HexNumber(Destination) << ", " << HexNumber(Msx.dataPort) << ");\n"
      << "    do {\n        before = state->vram;\n        done = zorez_depack_vram_step_z80(state, budgets[i]);\n"
      << "        *log++ = (unsigned char)(state->vram - before);\n        i = i == 2 ? 0 : i + 1;\n"
      << "    } while (!done);\n"
      << "    WORD(" << HexNumber(At(LogAt)) << ") = (unsigned int)log;\n"
      << "    BYTE(" << HexNumber(At(AgainZeroAt)) << ") = zorez_depack_vram_step_z80(state, 0);\n"
      << "    BYTE(" << HexNumber(At(AgainSevenAt)) << ") = zorez_depack_vram_step_z80(state, 7);\n"
      << "    BYTE(" << HexNumber(At(FinishedAt)) << ") = sizeof(zorez_vdp_state) == ZOREZ_VDP_STATE_SIZE;\n}\n";
    WriteFile(dir / "main.c", c.str());
    const std::string installed = InstalledZ80;
    RunTool(dir, {FindTool("sdasz80"), "-o", "crt0.rel", "crt0.s"});
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Routine});
    const std::string warnings = RunTool(dir, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "--std-c89",
                                               "-I" + installed, "-c", "main.c"});
    EXPECT_EQ(warnings, "") << "sdcc should take the header without a word";
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "--no-std-crt0", "--code-loc", "0x4100",
                  "--data-loc", "0xe200", "crt0.rel", "main.rel", "routine.rel", "-o", "main.ihx"});
    ASSERT_FALSE(HasFatalFailure());
    WriteFile(dir / "main.rom", CartridgeImage(Msx, dir / "main.ihx"));
    MsxCartridge cartridge;
    cartridge.rom = dir / "main.rom";
    cartridge.reads = {{"VRAM", 0, VramSize},
                       {"memory", Msx.doneAddress, 16},
                       {"memory", StateAt - Guard, StateSize + 2 * Guard},
                       {"memory", Log, WritesOfCalls(packed.expected.size(), budgets).size()}};
    const std::vector<MsxOutcome> outcomes = RunOnMsx(dir, {cartridge});
    ASSERT_EQ(outcomes.size(), 1u);
    CheckOutcome(outcomes[0], packed, budgets);
    ASSERT_EQ(outcomes[0].blocks.size(), 4u);
    EXPECT_EQ(outcomes[0].blocks[1].at(FinishedAt), 1) << "sizeof (zorez_vdp_state) is ZOREZ_VDP_STATE_SIZE";
}

std::vector<Sample> SomeSamples()
{
    std::vector<Sample> some;
    for (const Sample& s : Corpus())
        if (s.name == "empty" || s.name == "mixed_1" || s.name == "run_lengths")
            some.push_back(s);
    return some;
}

INSTANTIATE_TEST_SUITE_P(Conventions, MsxStepFromC, testing::Combine(testing::Bool(), testing::ValuesIn(SomeSamples())),
                         [](const testing::TestParamInfo<std::tuple<bool, Sample>>& info) {
                             return std::string(std::get<0>(info.param) ? "sdcccall_1_" : "sdcccall_0_") +
                                    std::get<1>(info.param).name;
                         });

}  // namespace

// SPDX-License-Identifier: Zlib
// The Z80 routine that unpacks straight into a TMS9918-family VDP's video
// memory, as installed, on emulated machines: an MSX1 in openMSX (port
// 0x98), whose VDP flags every access faster than the real one allows,
// and the SG-1000 in MAME (port 0xBE). Each run fills all 16 KiB of VRAM
// with a known pattern, unpacks a sample of the corpus at 0x0100 and reads
// VRAM back whole: the sample must stand there and every other byte must
// keep the pattern. The display-on entry runs with the display on, the
// blank entry with it off; an OTIR variant and the blank entry with the
// display on must be caught.
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "support.h"
#include "vdp.h"

namespace {

const std::string InstalledZ80 = std::string(ZOREZ_STAGE_DIR) + "/share/zorez/z80";
const unsigned Destination = 0x0100;

struct Entry {
    std::string label;
    bool displayOn;  // what the entry is made for
};
const Entry Entries[] = {{"zorez_depack_vram", true}, {"zorez_depack_vram_blank", false}};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.label; }

unsigned StackTop(const VdpMachine& m) { return m.doneAddress == Msx.doneAddress ? 0xF000 : 0xC3F0; }

// The bytes in RAM from the machine's doneAddress that the harness leaves.
enum RamReport {
    FlagAt = 0,
    HlAt = 1,          // HL after the call
    CAt = 3,           // C after the call
    IxAt = 4,
    IyAt = 6,
    EndAt = 8,         // where HL should point: the end marker's second half
    StackGuardAt = 10  // the six bytes below the return address
};
const unsigned StackGuardSize = 6;
const char StackGuardByte = 0x5A;

// The program that the cartridge starts: its header, the VDP set up, the
// call with the stream in HL and the port in C, then what it left.
std::string Harness(const VdpMachine& m, const std::string& label, bool displayOn, const std::string& streamFile)
{
    const unsigned done = m.doneAddress, top = StackTop(m);
    std::ostringstream s;
    s << "        .globl  " << label << "\n        .area   _CODE\n";
    if (m.romBase == Msx.romBase)
        s << "        .db     0x41, 0x42      ; AB: a cartridge that starts at\n"
          << "        .dw     start\n        .dw     0, 0, 0, 0, 0, 0\n";
    s << "start:\n        di\n        ld      sp, #" << HexNumber(top) << "\n"
      << VdpSetupSource(m, displayOn, Destination)
      << "        ld      hl, #0x5a5a     ; the stack below the return address\n";
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 5; ++j)
            s << (i ? "        pop     hl\n" : "        push    hl\n");
    s << "        ld      ix, #0x1234\n        ld      iy, #0x5678\n"
      << "        ld      hl, #stream\n        ld      c, #" << HexNumber(m.dataPort) << "\n"
      << "        call    " << label << "\n"
      << "        ld      (" << HexNumber(done + HlAt) << "), hl\n        ld      a, c\n"
      << "        ld      (" << HexNumber(done + CAt) << "), a\n"
      << "        ld      (" << HexNumber(done + IxAt) << "), ix\n        ld      (" << HexNumber(done + IyAt) << "), iy\n"
      << "        ld      hl, #stream_end - 2\n        ld      (" << HexNumber(done + EndAt) << "), hl\n";
    for (unsigned i = 0; i < StackGuardSize; i += 2)
        s << "        ld      hl, (" << HexNumber(top - 2 - StackGuardSize + i) << ")\n"
          << "        ld      (" << HexNumber(done + StackGuardAt + i) << "), hl\n";
    s << VdpDoneSource(m)
      << "stream:\n        .include \"" << streamFile << "\"\nstream_end:\n";
    return s.str();
}

// What VRAM must hold after `data` went to Destination.
Bytes ExpectedVram(const Bytes& data)
{
    Bytes vram(VramSize, '\0');
    for (unsigned a = 0; a < VramSize; ++a)
        vram[a] = GuardByte(a);
    vram.replace(Destination, data.size(), data);
    return vram;
}

// A short account of where two VRAM images differ.
std::string Differences(const Bytes& expected, const Bytes& actual)
{
    if (expected.size() != actual.size())
        return "VRAM read back holds " + std::to_string(actual.size()) + " bytes, not " +
               std::to_string(expected.size());
    std::ostringstream s;
    size_t count = 0;
    for (size_t a = 0; a < expected.size(); ++a)
        if (expected[a] != actual[a] && ++count <= 8)
            s << " " << HexNumber(static_cast<unsigned>(a)) << ": " << HexNumber(static_cast<unsigned char>(actual[a]))
              << " for " << HexNumber(static_cast<unsigned char>(expected[a])) << ";";
    if (count == 0)
        return "";
    return std::to_string(count) + " VRAM bytes differ (the sample lies at " + HexNumber(Destination) + ", " +
           std::to_string(expected.size()) + " bytes compared):" + s.str();
}

class VramFixture : public testing::Test {
protected:
    TempDir dir;
    Packed packed;

    // Skips the test when a tool is missing; packs the sample.
    void Prepare(const VdpMachine& machine, const Bytes& data)
    {
        SKIP_UNLESS_TOOLS("apt-get install -y sdcc", "sdasz80", "sdldz80", "sdcc");
        SKIP_IF_MISSING(EmulatorMissing(machine));
        packed = PackSample(dir, data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(Destination + packed.expected.size(), VramSize) << "the sample does not fit VRAM";
    }

    // Builds the harness around the routine in `source`, runs it.
    VdpRun BuildAndRun(const VdpMachine& m, const std::string& source, const std::string& label, bool displayOn)
    {
        WriteFile(dir / "main.s", Harness(m, label, displayOn, "listing.asm"));
        RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", source});
        RunTool(dir, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=" + HexNumber(m.romBase), "main.rel", "routine.rel"});
        if (HasFatalFailure())
            return VdpRun();
        return RunCartridge(dir, m, CartridgeImage(m, dir / "main.ihx"));
    }
};

// Each entry on each machine, with the display as the entry needs it,
// over the corpus.
class VramCorpus : public VramFixture,
                   public testing::WithParamInterface<std::tuple<Entry, VdpMachine, Sample>> {
protected:
    const Entry& entry = std::get<0>(GetParam());
    const VdpMachine& machine = std::get<1>(GetParam());
    void SetUp() override { Prepare(machine, std::get<2>(GetParam()).data); }
};

TEST_P(VramCorpus, stream_should_arrive_in_vram_exactly_and_never_too_fast)
{
    const VdpRun run = BuildAndRun(machine, InstalledZ80 + "/zorez_depack_vram.s", entry.label, entry.displayOn);
    ASSERT_TRUE(run.done) << "the program never finished:\n" << run.log;
    EXPECT_EQ(Differences(ExpectedVram(packed.expected), run.vram), "");
    if (machine.doneAddress == Msx.doneAddress) {
        EXPECT_EQ(run.tooFast, 0) << "VRAM accesses openMSX found too fast, display "
                                  << (entry.displayOn ? "on" : "off");
    }
    EXPECT_EQ(Word(run.ram, HlAt), Word(run.ram, EndAt)) << "HL at the end marker's second half";
    EXPECT_EQ(static_cast<unsigned char>(run.ram[CAt]), machine.dataPort) << "C kept";
    EXPECT_EQ(Word(run.ram, IxAt), 0x1234u) << "IX kept";
    EXPECT_EQ(Word(run.ram, IyAt), 0x5678u) << "IY kept";
    EXPECT_EQ(run.ram.substr(StackGuardAt, StackGuardSize), Bytes(StackGuardSize, StackGuardByte))
        << "stack used below the return address";
}

INSTANTIATE_TEST_SUITE_P(Corpus, VramCorpus,
                         testing::Combine(testing::ValuesIn(Entries), testing::Values(Msx, Sg1000, MarkIII, GameGear),
                                          testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Entry, VdpMachine, Sample>>& info) {
                             return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });

// Writes too fast for the display: the emulator must say so, or the
// corpus test above proves nothing.
struct Unsafe {
    std::string name;
    std::string source;  // empty: the installed routine
    std::string label;
    std::string sample;  // of the corpus, with what the routine sends too fast
};

void PrintTo(const Unsafe& u, std::ostream* os) { *os << u.name; }

class VramTooFast : public VramFixture, public testing::WithParamInterface<Unsafe> {
protected:
    void SetUp() override
    {
        for (const Sample& sample : Corpus())
            if (sample.name == GetParam().sample)
                Prepare(Msx, sample.data);
        if (IsSkipped())
            return;
        ASSERT_FALSE(packed.expected.empty()) << "the corpus has no sample " << GetParam().sample;
    }
};

TEST_P(VramTooFast, openmsx_should_flag_it_with_the_display_on)
{
    const Unsafe& unsafe = GetParam();
    const std::string source = unsafe.source.empty() ? InstalledZ80 + "/zorez_depack_vram.s" : unsafe.source;
    const VdpRun run = BuildAndRun(Msx, source, unsafe.label, true);
    ASSERT_TRUE(run.done) << "the program never finished:\n" << run.log;
    EXPECT_GT(run.tooFast, 0) << "openMSX flagged no access of " << unsafe.name;
}

INSTANTIATE_TEST_SUITE_P(Unsafe, VramTooFast,
                         testing::Values(Unsafe{"otir_variant", ZOREZ_TEST_FIXTURES "/vram_otir.s",
                                                "zorez_depack_vram", "literals_only"},
                                         Unsafe{"blank_entry", "", "zorez_depack_vram_blank", "long_runs"}),
                         [](const testing::TestParamInfo<Unsafe>& info) { return info.param.name; });

// The C prototypes, as sdcc calls them under each of its conventions.
class VramFromC : public VramFixture, public testing::WithParamInterface<std::tuple<Entry, std::string>> {
protected:
    const Entry& entry = std::get<0>(GetParam());
    const std::string& convention = std::get<1>(GetParam());
    void SetUp() override
    {
        for (const Sample& sample : Corpus())
            if (sample.name == "mixed_1")
                Prepare(Msx, sample.data);
        if (IsSkipped())
            return;
        ASSERT_FALSE(packed.expected.empty()) << "the corpus has no sample mixed_1";
    }
};

TEST_P(VramFromC, prototype_should_serve_sdcc)
{
    // The cartridge's start: header, VDP, stack guard, then main().
    std::ostringstream crt0;
    crt0 << "        .module crt0\n        .globl  _main\n        .area   _HEADER (ABS)\n"
         << "        .org    " << HexNumber(Msx.romBase) << "\n"
         << "        .db     0x41, 0x42\n        .dw     start\n        .dw     0, 0, 0, 0, 0, 0\n"
         << "start:\n        di\n        ld      sp, #" << HexNumber(StackTop(Msx)) << "\n"
         << VdpSetupSource(Msx, entry.displayOn, Destination)
         << "        call    _main\n"
         << VdpDoneSource(Msx);
    WriteFile(dir / "crt0.s", crt0.str());
    std::ostringstream c;
    c << "#include \"zorez_depack_vram.h\"\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "void main(void)\n{\n    volatile unsigned char port = " << HexNumber(Msx.dataPort) << ";\n"
      << "    volatile unsigned char after = 0x3c;\n"
      << "    " << entry.label << "_z80(stream, port);\n"
      << "    *(volatile unsigned char *)" << HexNumber(Msx.doneAddress + 1) << " = after;\n}\n";
    WriteFile(dir / "main.c", c.str());
    RunTool(dir, {FindTool("sdasz80"), "-o", "crt0.rel", "crt0.s"});
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", InstalledZ80 + "/zorez_depack_vram.s"});
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "-I" + InstalledZ80, "-c", "main.c"});
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--no-std-crt0", "--code-loc", "0x4100", "--data-loc", "0xc000",
          "crt0.rel", "main.rel", "routine.rel", "-o", "main.ihx"});
    ASSERT_FALSE(HasFatalFailure());
    const VdpRun run = RunCartridge(dir, Msx, CartridgeImage(Msx, dir / "main.ihx"));
    ASSERT_TRUE(run.done) << "main() never returned:\n" << run.log;
    EXPECT_EQ(Differences(ExpectedVram(packed.expected), run.vram), "");
    EXPECT_EQ(run.tooFast, 0);
    EXPECT_EQ(run.ram[1], '\x3c') << "main()'s locals survive the call";
}

INSTANTIATE_TEST_SUITE_P(Conventions, VramFromC,
                         testing::Combine(testing::ValuesIn(Entries), testing::Values(std::string("0"), std::string("1"))),
                         [](const testing::TestParamInfo<std::tuple<Entry, std::string>>& info) {
                             return std::get<0>(info.param).label + "_sdcccall_" + std::get<1>(info.param);
                         });

}  // namespace

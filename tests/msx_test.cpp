// SPDX-License-Identifier: Zlib
// The installed Z80 routines on an MSX1 (openMSX with C-BIOS): each is
// built into a cartridge ROM, from assembly and from C through the
// installed header under both of sdcc's calling conventions, for each
// sample of the corpus; the program unpacks the stream from the ROM into
// RAM and again in place, and the emulator reads back what it wrote with
// the guard bytes on both sides. All of one entry's cartridges run in one
// emulator process.
#include <iomanip>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "corpus.h"
#include "openmsx.h"
#include "support.h"

namespace {

const std::string Share = std::string(ZOREZ_STAGE_DIR) + "/share/zorez/z80";

// How a program reaches a routine: from assembly, or from C built with
// sdcc's --sdcccall 0 or 1.
struct Entry {
    std::string name;
    std::string label;  // the routine's label and source's name
    int sdcccall;       // -1: from assembly
};

const Entry Entries[] = {
    {"small_from_assembly", "zorez_depack", -1},
    {"fast_from_assembly", "zorez_depack_fast", -1},
    {"small_from_c_sdcccall_0", "zorez_depack", 0},
    {"small_from_c_sdcccall_1", "zorez_depack", 1},
    {"fast_from_c_sdcccall_0", "zorez_depack_fast", 0},
    {"fast_from_c_sdcccall_1", "zorez_depack_fast", 1},
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }

// The MSX's RAM as the programs use it: C-BIOS leaves RAM in pages 2
// and 3 (0x8000 to 0xFFFF) when it starts a 16 KiB cartridge at 0x4000,
// and keeps its own variables from 0xF380 up.
const unsigned Results = 0x8000;  // end pointers and the registers kept
const unsigned Plain = 0x8100;    // unpacked from the ROM
const unsigned InPlace = 0xA100;  // packed data at the end, unpacked over it
const unsigned AreaSize = 0x1E00;
const unsigned Stack = 0xF000;

std::string DbList(const Bytes& bytes)
{
    std::ostringstream s;
    s << std::hex;
    for (size_t i = 0; i < bytes.size(); ++i)
        s << (i ? ",#0x" : "#0x") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    return s.str();
}

std::string CList(const Bytes& bytes)
{
    std::ostringstream s;
    s << std::hex;
    for (size_t i = 0; i < bytes.size(); ++i)
        s << (i ? ", 0x" : "0x") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    return s.str();
}

// The cartridge's header and start for the programs in C: the ROM's
// "AB" and its entry, then the stack, main and the done signal.
const char* const Crt0 = R"(
        .module crt0
        .globl  _main
        .area   _HEADER (ABS)
        .org    0x4000
        .db     0x41, 0x42
        .dw     start
        .dw     0, 0, 0, 0, 0, 0
        .area   _CODE
start:
        di
        ld      sp, #STACK
        call    _main
        out     (DONE), a
spin:
        jr      spin
        .area   _INITIALIZER
        .area   _GSINIT
        .area   _GSFINAL
        .area   _DATA
        .area   _INITIALIZED
)";

// One sample's case: its folder, what zorez and zorez-unpack made of it.
struct Case {
    std::string name;
    std::unique_ptr<TempDir> dir;
    Packed packed;

    size_t Size() const { return packed.expected.size(); }
    // Where the packed data starts when it ends `margin` bytes past the
    // in-place area's output.
    unsigned PackedAt() const
    {
        return InPlace + static_cast<unsigned>(Size() + packed.margin - packed.stream.size());
    }
};

class Msx : public testing::TestWithParam<Entry> {
protected:
    TempDir dir;
    const Entry& entry = GetParam();

    void SetUp() override
    {
        SKIP_IF_MISSING(OpenMsxMissing());
        SKIP_UNLESS_TOOLS("apt-get install -y sdcc", "sdcc", "sdasz80", "sdldz80");
    }

    std::string AssemblyProgram(const Case& c) const
    {
        std::ostringstream s;
        s << std::hex << "        .globl  " << entry.label << "\n        .area   _CODE\n"
          << "        .db     0x41, 0x42\n        .dw     start\n        .dw     0, 0, 0, 0, 0, 0\n"
          << "start:\n        di\n        ld      sp, #0x" << Stack << "\n";
        for (unsigned at : {Plain - 16, Plain + static_cast<unsigned>(c.Size()), InPlace - 16,
                            InPlace + static_cast<unsigned>(c.Size() + c.packed.margin)})
            s << "        ld      hl, #guard\n        ld      de, #0x" << at << "\n"
              << "        ld      bc, #16\n        ldir\n";
        s << "        ld      ix, #0x1234\n        ld      iy, #0x5678\n"
          << "        ld      hl, #stream\n        ld      de, #0x" << Plain << "\n"
          << "        call    " << entry.label << "\n        ld      (0x" << Results << "), de\n"
          << "        ld      (0x" << Results + 4 << "), ix\n        ld      (0x" << Results + 6 << "), iy\n"
          << "        ld      hl, #stream\n        ld      de, #0x" << c.PackedAt() << "\n"
          << "        ld      bc, #0x" << c.packed.stream.size() << "\n        ldir\n"
          << "        ld      hl, #0x" << c.PackedAt() << "\n        ld      de, #0x" << InPlace << "\n"
          << "        call    " << entry.label << "\n        ld      (0x" << Results + 8 << "), de\n"
          << "        ld      (0x" << Results + 10 << "), hl\n"
          << "        out     (0x" << MsxDonePort << "), a\nspin:\n        jr      spin\n"
          << "stream:\n        .include \"listing.asm\"\nguard:\n        .db     " << DbList(GuardBytes) << "\n";
        return s.str();
    }

    std::string CProgram(const Case& c) const
    {
        const std::string call = entry.label + "_z80";
        std::ostringstream s;
        s << std::hex << "#include <string.h>\n#include \"zorez_depack_z80.h\"\n"
          << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
          << "static const unsigned char guard[16] = {" << CList(GuardBytes) << "};\n"
          << "#define AT(a) ((unsigned char *)(a))\n"
          << "void main(void)\n{\n"
          << "    memcpy(AT(0x" << Plain - 16 << "), guard, 16);\n"
          << "    memcpy(AT(0x" << Plain + c.Size() << "), guard, 16);\n"
          << "    memcpy(AT(0x" << InPlace - 16 << "), guard, 16);\n"
          << "    memcpy(AT(0x" << InPlace + c.Size() + c.packed.margin << "), guard, 16);\n"
          << "    *(unsigned char *volatile *)0x" << Results << " = " << call << "(stream, AT(0x" << Plain
          << "));\n"
          << "    memcpy(AT(0x" << c.PackedAt() << "), stream, sizeof stream);\n"
          << "    *(unsigned char *volatile *)0x" << Results + 8 << " = " << call << "(AT(0x" << c.PackedAt()
          << "), AT(0x" << InPlace << "));\n}\n";
        return s.str();
    }

    // Builds the case's cartridge from the installed sources into the
    // case's folder; returns the ROM's path.
    std::string BuildCartridge(const Case& c)
    {
        const std::string& d = c.dir->path;
        if (entry.sdcccall < 0) {
            WriteFile(*c.dir / "main.s", AssemblyProgram(c));
            RunTool(d, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
            RunTool(d, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x4000", "main.rel", dir / "routine.rel"});
        } else {
            const std::string convention = std::to_string(entry.sdcccall);
            WriteFile(*c.dir / "main.c", CProgram(c));
            RunTool(d, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "-I", Share, "-c", "main.c", "-o",
                     "main.rel"});
            RunTool(d, {FindTool("sdcc"), "-mz80", "--sdcccall", convention, "--no-std-crt0", "--code-loc", "0x4010",
                     "--data-loc", "0xe000", dir / "crt0.rel", "main.rel", dir / "routine.rel", "-o", "main.ihx"});
        }
        WriteFile(*c.dir / "main.rom", MsxRomFromIntelHex(*c.dir / "main.ihx"));
        return *c.dir / "main.rom";
    }
};

TEST_P(Msx, routine_should_unpack_every_sample_on_the_machine_as_the_host_does)
{
    RunTool(dir.path, {FindTool("sdasz80"), "-o", "routine.rel", Share + "/" + entry.label + ".s"});
    std::ostringstream crt0;
    crt0 << std::hex << "STACK = 0x" << Stack << "\nDONE = 0x" << MsxDonePort << Crt0;
    WriteFile(dir / "crt0.s", crt0.str());
    RunTool(dir.path, {FindTool("sdasz80"), "-o", "crt0.rel", "crt0.s"});
    ASSERT_FALSE(HasFailure());

    std::vector<Case> cases;
    std::vector<MsxCartridge> cartridges;
    for (const Sample& sample : Corpus()) {
        Case c{sample.name, std::make_unique<TempDir>(dir.path), {}};
        c.packed = PackSample(*c.dir, sample.data);
        ASSERT_FALSE(HasFailure()) << sample.name;
        ASSERT_LE(c.Size() + c.packed.margin + GuardBytes.size(), AreaSize) << sample.name << " is too big for the MSX";
        MsxCartridge cartridge;
        cartridge.rom = BuildCartridge(c);
        ASSERT_FALSE(HasFailure()) << sample.name;
        cartridge.reads = {{"memory", Results, 12},
                           {"memory", Plain - 16, 16 + c.Size() + 16},
                           {"memory", InPlace - 16, 16 + c.Size() + c.packed.margin + 16}};
        cartridges.push_back(cartridge);
        cases.push_back(std::move(c));
    }
    const std::vector<MsxOutcome> outcomes = RunOnMsx(dir, cartridges);
    ASSERT_EQ(outcomes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(outcomes[i].done) << "the program did not finish in time";
        const std::vector<Bytes>& b = outcomes[i].blocks;
        const Bytes& stream = c.packed.stream;
        const unsigned n = static_cast<unsigned>(c.Size());
        EXPECT_EQ(Word(b[0], 0), Plain + n) << "the end pointer";
        EXPECT_EQ(Mismatch(b[1], GuardBytes + c.packed.expected + GuardBytes), "") << "unpacked from the ROM";
        EXPECT_EQ(Word(b[0], 8), InPlace + n) << "the end pointer in place";
        // In place: the output, then the stream's last `margin` bytes
        // sticking out past it, each between the guards.
        EXPECT_EQ(Mismatch(b[2], GuardBytes + c.packed.expected + stream.substr(stream.size() - c.packed.margin) + GuardBytes),
                  "")
            << "unpacked in place";
        if (entry.sdcccall < 0) {
            EXPECT_EQ(Word(b[0], 4), 0x1234u) << "IX kept";
            EXPECT_EQ(Word(b[0], 6), 0x5678u) << "IY kept";
            EXPECT_EQ(Word(b[0], 10), c.PackedAt() + stream.size() - 2) << "HL at the second half of the end marker";
        }
    }
}

// The runner itself, on three cartridges in one run: one sends a table to
// the VRAM with OTIR, faster than the VDP allows with the display on;
// one sends it with a loop slow enough; one never says it is done.
TEST(MsxRunner, runner_should_read_vram_count_too_fast_writes_and_give_up_on_a_silent_program)
{
    SKIP_IF_MISSING(OpenMsxMissing());
    SKIP_UNLESS_TOOLS("apt-get install -y sdcc", "sdasz80", "sdldz80");
    TempDir dir;
    Bytes table;
    for (int i = 0; i < 256; ++i)
        table += static_cast<char>(i * 37 + 11);
    // The write address 0x1000 (bit 6 of the second byte: writing).
    const std::string start = "        .area   _CODE\n        .db     0x41, 0x42\n        .dw     start\n"
                              "        .dw     0, 0, 0, 0, 0, 0\nstart:\n        di\n"
                              "        xor     a\n        out     (0x99), a\n        ld      a, #0x50\n"
                              "        out     (0x99), a\n        ld      hl, #table\n        ld      c, #0x98\n";
    const std::string data = "table:\n        .db     " + DbList(table) + "\n";
    std::ostringstream signal;
    signal << "        out     (0x" << std::hex << MsxDonePort << "), a\nspin:\n        jr      spin\n" << data;
    const std::string fast = start + "        ld      b, #0\n        otir\n" + signal.str();
    // OUTI, then 13 + 4 + 4 + 4 + 4 + 4 + 10 T-states before the next.
    const std::string slow = start + "        ld      b, #0\nslow:\n        outi\n        nop\n        nop\n"
                                     "        nop\n        nop\n        nop\n        jp      nz, slow\n" + signal.str();
    const std::string silent = start + "hang:\n        jr      hang\n" + data;
    std::vector<MsxCartridge> cartridges;
    int i = 0;
    for (const std::string& program : {fast, slow, silent}) {
        const std::string name = "program" + std::to_string(i++);
        WriteFile(dir / (name + ".s"), program);
        RunOptions here;
        here.workingDirectory = dir.path;
        for (const std::vector<std::string>& argv :
             {std::vector<std::string>{FindTool("sdasz80"), "-o", name + ".rel", name + ".s"},
              std::vector<std::string>{FindTool("sdldz80"), "-i", name + ".ihx", "-b", "_CODE=0x4000", name + ".rel"}}) {
            const RunResult r = RunProgram(argv, here);
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        }
        WriteFile(dir / (name + ".rom"), MsxRomFromIntelHex(dir / (name + ".ihx")));
        MsxCartridge c;
        c.rom = dir / (name + ".rom");
        c.reads = {{"VRAM", 0x1000, table.size()}, {"memory", 0x4000, 2}};
        c.seconds = 4;
        cartridges.push_back(c);
    }
    const std::vector<MsxOutcome> outcomes = RunOnMsx(dir, cartridges);
    ASSERT_EQ(outcomes.size(), 3u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "OTIR" : "the slow loop");
        ASSERT_TRUE(outcomes[k].done);
        ASSERT_EQ(outcomes[k].blocks.size(), 2u);
        EXPECT_EQ(outcomes[k].blocks[1], "AB") << "the cartridge seen at 0x4000";
    }
    // The VDP misses writes that come too fast, so only the slow loop's
    // table must be whole.
    EXPECT_GT(outcomes[0].tooFastVramAccesses, 0) << "OTIR with the display on";
    EXPECT_EQ(outcomes[1].tooFastVramAccesses, 0) << "the slow loop";
    EXPECT_EQ(Mismatch(outcomes[1].blocks[0], table), "") << "the VRAM read back";
    EXPECT_FALSE(outcomes[2].done) << "a program that never says it is done";
}

INSTANTIATE_TEST_SUITE_P(Routines, Msx, testing::ValuesIn(Entries),
                         [](const testing::TestParamInfo<Entry>& info) { return info.param.name; });

}  // namespace

// SPDX-License-Identifier: Zlib
// The 68000 routines, as installed: the RAM routine through its C entry in
// a static m68k Linux program under qemu-m68k, and on the Mega Drive's own
// 68000 in MAME's genesis, which faults on a word access at an odd
// address; the VDP routine on the Mega Drive with the display on, its
// video memory read back whole through the data port. Every case unpacks
// from even and odd stream addresses, to even and odd destinations where
// the target allows them, and in place with the margin zorez-unpack
// prints; the bytes around each destination must keep the pattern laid
// there. The figures the headers give are what MAME's debugger counts.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "doc_figures.h"
#include "mame.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y binutils-m68k-linux-gnu gcc-m68k-linux-gnu qemu-user";

std::string Routines()
{
    return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/68000";
}
std::string Harness(const std::string& name)
{
    return std::string(ZOREZ_M68K_HARNESS_DIR) + "/" + name;
}

const size_t Guard = 16;  // bytes of pattern kept on either side of a destination

Bytes PatternOf(size_t size)
{
    Bytes b;
    for (size_t i = 0; i < size; ++i)
        b += static_cast<char>(Pattern(i));
    return b;
}

// A window as it must be after unpacking into its middle; in place, the
// end of the stream stays past the output, where it was copied.
Bytes Unpacked(const Packed& packed, bool inPlace)
{
    const size_t n = packed.expected.size(), rest = inPlace ? packed.margin : 0;
    Bytes window = PatternOf(n + rest + 2 * Guard);
    window.replace(Guard, n, packed.expected);
    if (inPlace)
        window.replace(Guard + n, rest, packed.stream.substr(packed.stream.size() - rest));
    return window;
}

unsigned long BigEndian(const Bytes& b, size_t at)
{
    unsigned long v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}

std::string Tool(const char* name)
{
    return FindTool(name);
}

// Assembles the routine and a Mega Drive harness with the test's cases,
// and links them into a cartridge, rom.bin, beside rom.elf.
void BuildCartridge(const TempDir& dir, const std::string& routine, const std::string& harness)
{
    RunTool(dir, {Tool("m68k-linux-gnu-as"), "-m68000", "-o", "routine.o", Routines() + "/" + routine});
    RunTool(dir, {Tool("m68k-linux-gnu-as"), "-m68000", "-I", ZOREZ_M68K_HARNESS_DIR, "-I", dir.path, "-o",
                  "harness.o", Harness(harness)});
    RunTool(dir, {Tool("m68k-linux-gnu-ld"), "-Ttext=0", "-e", "start", "-o", "rom.elf", "harness.o",
                  "routine.o"});
    RunTool(dir,
            {Tool("m68k-linux-gnu-objcopy"), "-O", "binary", "--pad-to", "0x20000", "rom.elf", "rom.bin"});
}

// The address of a label in rom.elf.
unsigned long Symbol(const TempDir& dir, const std::string& name)
{
    std::istringstream symbols(RunTool(dir, {Tool("m68k-linux-gnu-nm"), "rom.elf"}));
    for (std::string line; std::getline(symbols, line);) {
        std::istringstream fields(line);
        std::string address, kind, label;
        if (fields >> address >> kind >> label && label == name)
            return std::stoul(address, nullptr, 16);
    }
    ADD_FAILURE() << "no symbol " << name << " in rom.elf";
    return 0;
}

// Runs the cartridge until the harness is done and returns the 64 KiB of
// RAM; the harness must not have faulted.
Bytes RunUntilDone(const TempDir& dir)
{
    const MameRun run = RunMame(dir, "genesis", "rom.bin", R"(
zorez_each_frame(function()
  if zorez_cpu:read_u8(0xFF0000) ~= 0 then
    zorez_dump(zorez_cpu, 0xFF0000, 0x10000, "ram.bin")
    zorez_end(0)
  end
end)
)");
    EXPECT_TRUE(run.ended && run.status == 0) << run.result.out;
    if (!run.ended || run.status != 0)
        return "";
    Bytes ram = ReadFile(dir / "ram.bin");
    EXPECT_EQ(ram.size(), 0x10000u);
    EXPECT_EQ(int(static_cast<unsigned char>(ram.at(1))), 0) << "the 68000 took this exception vector";
    return ram;
}

// The stream twice in the cartridge, at an even and at an odd address.
std::string StreamCopies(size_t size)
{
    std::ostringstream s;
    s << "        .equ    STREAM_SIZE, " << size << "\n"
      << "        .even\nstream_even:\n        .incbin \"stream.bin\"\n"
      << "        .even\n        .byte   0\nstream_odd:\n        .incbin \"stream.bin\"\n        .even\n";
    return s.str();
}

const unsigned long Ram = 0xFF0000, Windows = 0xFF0100, StackRoom = 0x400;

// On a 68020 and later, which qemu-m68k is, an odd address does not
// fault: this proves the C entry and the bytes, the Mega Drive the rest.
class M68kQemu : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Packed packed;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "m68k-linux-gnu-as", "m68k-linux-gnu-gcc", "qemu-m68k");
        packed = PackSample(dir, GetParam().data);
    }
};

TEST_P(M68kQemu, ram_routine_should_unpack_at_even_and_odd_addresses_and_in_place_from_c)
{
    ASSERT_FALSE(HasFailure());
    RunTool(dir, {Tool("m68k-linux-gnu-as"), "-m68000", "-o", "routine.o", Routines() + "/zorez_depack.s"});
    RunTool(dir, {Tool("m68k-linux-gnu-gcc"), "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-O2",
                  "-static", "-Wl,-z,noexecstack", "-I", Routines(), "-o", "harness", Harness("qemu_ram.c"),
                  "routine.o"});
    std::istringstream ends(
        RunTool(dir, {Tool("qemu-m68k"), "harness", "stream.bin", std::to_string(packed.expected.size()),
                      std::to_string(packed.margin), "."}));
    int cases = 0;
    for (std::string name; ends >> name;) {
        size_t end = 0;
        ends >> end;
        SCOPED_TRACE(name);
        ++cases;
        EXPECT_EQ(end, packed.expected.size()) << "the end the C entry returned";
        const bool inPlace = name.rfind("in_place", 0) == 0;
        EXPECT_EQ(Mismatch(ReadFile(dir / (name + ".bin")), Unpacked(packed, inPlace)), "");
    }
    EXPECT_EQ(cases, 6) << "four plain cases, two in place";
}

INSTANTIATE_TEST_SUITE_P(Corpus, M68kQemu, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// An asset made for GNU as, taken in with .include by a wrapper that puts
// it in .rodata and names its start and a table of its constants for C;
// the RAM routine, called from C, unpacks it in qemu-m68k, and the table
// holds the sizes of the stream zorez writes.
TEST_P(M68kQemu, ram_routine_should_unpack_the_asset_made_for_gnu_as)
{
    ASSERT_FALSE(HasFailure());
    WriteFile(dir / "a.bin", GetParam().data);
    const RunResult made = RunAsset({"-s", "gas", dir / "a.bin", dir.path, "a", "asm"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    WriteFile(dir / "asset.s", "        .section .rodata\n        .globl  a_start, a_figures\n"
                               "        .include \"a.gas.s\"\n        .even\n"
                               "a_figures:\n        .long   a_size, a_unpacked_size, a_margin, a_end - a_start\n");
    WriteFile(dir / "main.c",
              "#include <stdio.h>\n#include <stdlib.h>\n#include \"zorez_depack_m68k.h\"\n"
              "extern const unsigned char a_start[];\nextern const unsigned long a_figures[4];\n"
              "int main(void)\n{\n    unsigned char *out = malloc(a_figures[1] + 1);\n"
              "    unsigned char *end = zorez_depack_m68k(a_start, out);\n"
              "    FILE *f = fopen(\"out.bin\", \"wb\");\n"
              "    if (!out || !f || fwrite(out, 1, (size_t)(end - out), f) != (size_t)(end - out) || fclose(f))\n"
              "        return 2;\n"
              "    printf(\"%lu %lu %lu %lu\\n\", a_figures[0], a_figures[1], a_figures[2], a_figures[3]);\n"
              "    return 0;\n}\n");
    RunTool(dir, {Tool("m68k-linux-gnu-as"), "-m68000", "-o", "routine.o", Routines() + "/zorez_depack.s"});
    RunTool(dir, {Tool("m68k-linux-gnu-as"), "-m68000", "-o", "asset.o", "asset.s"});
    RunTool(dir, {Tool("m68k-linux-gnu-gcc"), "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-O2",
                  "-static", "-Wl,-z,noexecstack", "-I", Routines(), "-o", "consumer", "main.c", "asset.o",
                  "routine.o"});
    ASSERT_FALSE(HasFailure());
    std::istringstream figures(RunTool(dir, {Tool("qemu-m68k"), "consumer"}));
    unsigned long size = 0, unpacked = 0, margin = 0, labels = 0;
    figures >> size >> unpacked >> margin >> labels;
    EXPECT_EQ(Mismatch(ReadFile(dir / "out.bin"), packed.expected), "");
    EXPECT_EQ(size, packed.stream.size()) << "a_size";
    EXPECT_EQ(unpacked, packed.expected.size()) << "a_unpacked_size";
    EXPECT_EQ(margin, packed.margin) << "a_margin";
    EXPECT_EQ(labels, packed.stream.size()) << "a_end - a_start";
}

// The resumable routine from C, a slice a call: with every budget the
// output must be the one-shot's, in as many calls as the end rule gives,
// with the bytes around the destination and around the state untouched.
TEST_P(M68kQemu, step_routine_should_unpack_as_the_one_shot_does_with_every_budget)
{
    ASSERT_FALSE(HasFailure());
    RunTool(dir,
            {Tool("m68k-linux-gnu-as"), "-m68000", "-o", "routine.o", Routines() + "/zorez_depack_step.s"});
    RunTool(dir, {Tool("m68k-linux-gnu-gcc"), "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-O2",
                  "-static", "-Wl,-z,noexecstack", "-I", Routines(), "-o", "harness", Harness("qemu_step.c"),
                  "routine.o"});
    const size_t n = packed.expected.size();
    for (const std::string budget : {"1", "2", "3", "7", "255", "mix"}) {
        SCOPED_TRACE("budget " + budget);
        std::istringstream lines(RunTool(dir, {Tool("qemu-m68k"), "harness", "stream.bin", std::to_string(n),
                                               std::to_string(packed.margin), budget, "."}));
        int cases = 0;
        for (std::string name; lines >> name;) {
            size_t calls = 0, end = 0;
            int stateKept = 0, doneAgain = 0;
            lines >> calls >> end >> stateKept >> doneAgain;
            SCOPED_TRACE(name);
            ++cases;
            if (budget != "mix") {
                const size_t each = std::stoul(budget);
                EXPECT_EQ(calls, n == 0 ? 1 : (n + each - 1) / each) << "calls until done";
            }
            EXPECT_EQ(end, n) << "where the destination stood when done";
            EXPECT_EQ(stateKept, 1) << "the bytes around the state";
            EXPECT_EQ(doneAgain, 1) << "a call after the end writes nothing and says done";
            const bool inPlace = name.rfind("in_place", 0) == 0;
            EXPECT_EQ(Mismatch(ReadFile(dir / (name + ".bin")), Unpacked(packed, inPlace)), "");
        }
        EXPECT_EQ(cases, 4) << "two plain cases, two in place";
    }
}

class MegaDrive : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Packed packed;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "m68k-linux-gnu-as", "m68k-linux-gnu-ld", "m68k-linux-gnu-objcopy");
        SKIP_IF_MISSING(MameMissing("genesis"));
        packed = PackSample(dir, GetParam().data);
    }
};

struct RamCase {
    const char* name;
    bool streamOdd, destinationOdd, inPlace;
};

const RamCase RamCases[] = {
    {"even_stream_to_even", false, false, false}, {"even_stream_to_odd", false, true, false},
    {"odd_stream_to_even", true, false, false},   {"odd_stream_to_odd", true, true, false},
    {"in_place_to_even", false, false, true},     {"in_place_to_odd", false, true, true},
};

TEST_P(MegaDrive, ram_routine_should_unpack_at_even_and_odd_addresses_and_in_place_without_a_fault)
{
    ASSERT_FALSE(HasFailure());
    const size_t n = packed.expected.size(), size = packed.stream.size();
    std::ostringstream cases;
    cases << "        .equ    CASES, " << std::size(RamCases) << "\n" << StreamCopies(size) << "cases:\n";
    std::vector<unsigned long> windows;
    unsigned long at = Windows;
    for (const RamCase& c : RamCases) {
        const size_t length = n + (c.inPlace ? packed.margin : 0) + 2 * Guard;
        const unsigned long window = at + (c.destinationOdd ? 1 : 0), destination = window + Guard;
        windows.push_back(window);
        cases << "        .long   " << window << ", " << length << ", "
              << (c.streamOdd ? "stream_odd" : "stream_even") << ", "
              << (c.inPlace ? destination + n + packed.margin - size : 0) << ", " << destination << "\n";
        at += (length + 2) & ~1ul;
    }
    ASSERT_LE(at, Ram + 0x10000 - StackRoom) << "the sample is too large for the Mega Drive's RAM";
    WriteFile(dir / "cases.inc", cases.str());
    BuildCartridge(dir, "zorez_depack.s", "genesis_ram.s");
    ASSERT_FALSE(HasFailure());
    const Bytes ram = RunUntilDone(dir);
    ASSERT_FALSE(ram.empty());
    for (size_t k = 0; k < std::size(RamCases); ++k) {
        const RamCase& c = RamCases[k];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BigEndian(ram, 0x10 + 4 * k), n) << "A1 after unpacking, less the destination";
        const Bytes want = Unpacked(packed, c.inPlace);
        EXPECT_EQ(Mismatch(ram.substr(windows[k] - Ram, want.size()), want), "");
    }
}

// The resumable routine with budgets of every size, on the 68000 that
// faults on an odd word access: its state is its own and even, the
// stream's and the destination's addresses are even and odd.
TEST_P(MegaDrive, step_routine_should_unpack_at_even_and_odd_addresses_and_in_place_without_a_fault)
{
    ASSERT_FALSE(HasFailure());
    const size_t n = packed.expected.size(), size = packed.stream.size();
    std::ostringstream cases;
    cases
        << "        .equ    CASES, " << std::size(RamCases) << "\n"
        << StreamCopies(size)
        << "budgets:\n        .word   0, 1, 2, 3, 7, 255, 1, 0, 64, 5, 300, 2, 17, 0, 3, 251, 250, 252, -1\n"
        << "cases:\n";
    std::vector<unsigned long> windows;
    unsigned long at = Windows;
    for (const RamCase& c : RamCases) {
        const size_t length = n + (c.inPlace ? packed.margin : 0) + 2 * Guard;
        const unsigned long window = at + (c.destinationOdd ? 1 : 0), destination = window + Guard;
        windows.push_back(window);
        cases << "        .long   " << window << ", " << length << ", "
              << (c.streamOdd ? "stream_odd" : "stream_even") << ", "
              << (c.inPlace ? destination + n + packed.margin - size : 0) << ", " << destination
              << ", budgets\n";
        at += (length + 2) & ~1ul;
    }
    ASSERT_LE(at, Ram + 0x10000 - StackRoom) << "the sample is too large for the Mega Drive's RAM";
    WriteFile(dir / "cases.inc", cases.str());
    BuildCartridge(dir, "zorez_depack_step.s", "genesis_step.s");
    ASSERT_FALSE(HasFailure());
    const Bytes ram = RunUntilDone(dir);
    ASSERT_FALSE(ram.empty());
    for (size_t k = 0; k < std::size(RamCases); ++k) {
        const RamCase& c = RamCases[k];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BigEndian(ram, 0x10 + 8 * k), n)
            << "the destination in the state when done, less its start";
        EXPECT_GT(BigEndian(ram, 0x14 + 8 * k), 0u) << "calls";
        const Bytes want = Unpacked(packed, c.inPlace);
        EXPECT_EQ(Mismatch(ram.substr(windows[k] - Ram, want.size()), want), "");
    }
}

// The control port's long that sets a VRAM address for writing or reading.
unsigned long VramCommand(unsigned long address, bool write)
{
    return (write ? 0x40000000ul : 0) | (address & 0x3FFF) << 16 | address >> 14;
}

// A case of the VDP harness: the window of video memory from `vram`, its
// streams from the cartridge, and the RAM it is read back into.
std::string VdpCase(unsigned long vram, size_t words, const char* first, const char* second,
                    unsigned long ram)
{
    std::ostringstream s;
    s << "        .long   " << VramCommand(vram, true) << ", " << words << ", "
      << VramCommand(vram + Guard, true) << ", " << first << ", " << second << ", "
      << VramCommand(vram, false) << ", " << ram << "\n";
    return s.str();
}

// The window after unpacking: each output from the guard on, padded with
// a 0 after an odd length, then the pattern again.
Bytes VramWindow(const std::vector<Bytes>& outputs, size_t words)
{
    Bytes window = PatternOf(2 * words), written;
    for (const Bytes& output : outputs)
        written += output + (output.size() % 2 ? Bytes(1, '\0') : "");
    window.replace(Guard, written.size(), written);
    return window;
}

TEST_P(MegaDrive,
       vdp_routine_should_write_video_memory_from_even_and_odd_stream_addresses_with_the_display_on)
{
    ASSERT_FALSE(HasFailure());
    const size_t n = packed.expected.size(), words = (n + 1) / 2 + Guard;  // the guard on either side
    std::ostringstream cases;
    cases << "        .equ    CASES, 2\n        .equ    DISPLAY, 0x40\n"
          << StreamCopies(packed.stream.size()) << "cases:\n"
          << VdpCase(0x0000, words, "stream_even", "0", Windows)
          << VdpCase(0x8000, words, "stream_odd", "0", Windows + 2 * words);
    ASSERT_LE(2 * words, 0x8000u);
    WriteFile(dir / "cases.inc", cases.str());
    BuildCartridge(dir, "zorez_depack_vdp.s", "genesis_vdp.s");
    ASSERT_FALSE(HasFailure());
    const Bytes ram = RunUntilDone(dir);
    ASSERT_FALSE(ram.empty());
    const Bytes want = VramWindow({packed.expected}, words);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k ? "from an odd address" : "from an even address");
        EXPECT_EQ(BigEndian(ram, 0x10 + 8 * k), n % 2) << "D0: 1 after an odd length";
        EXPECT_EQ(Mismatch(ram.substr(Windows - Ram + 2 * words * k, 2 * words), want), "");
    }
}

// The VDP's resumable routine with budgets of every size, odd ones too,
// so that a byte waits for its pair across calls; between two steps the
// harness writes elsewhere in video memory, as a game does.
TEST_P(MegaDrive, vdp_step_routine_should_write_video_memory_as_the_one_shot_does_with_every_budget)
{
    ASSERT_FALSE(HasFailure());
    const size_t n = packed.expected.size(), words = (n + 1) / 2 + Guard;
    ASSERT_LE(0x8000 + 2 * words, 0xFFF0u) << "the window would reach the harness's own write at 0xFFFC";
    std::ostringstream cases;
    cases
        << "        .equ    CASES, 2\n        .equ    DISPLAY, 0x40\n"
        << StreamCopies(packed.stream.size())
        << "budgets:\n        .word   0, 1, 2, 3, 7, 255, 1, 0, 64, 5, 300, 2, 17, 0, 3, 251, 250, 252, -1\n"
        << "cases:\n";
    const unsigned long vram[] = {0x0000, 0x8000};
    const char* streams[] = {"stream_even", "stream_odd"};
    for (size_t k = 0; k < 2; ++k)
        cases << "        .long   " << VramCommand(vram[k], true) << ", " << words << ", " << vram[k] + Guard
              << ", " << streams[k] << ", " << VramCommand(vram[k], false) << ", " << Windows + 2 * words * k
              << ", budgets\n";
    WriteFile(dir / "cases.inc", cases.str());
    BuildCartridge(dir, "zorez_depack_vdp_step.s", "genesis_vdp_step.s");
    ASSERT_FALSE(HasFailure());
    const Bytes ram = RunUntilDone(dir);
    ASSERT_FALSE(ram.empty());
    const Bytes want = VramWindow({packed.expected}, words);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k ? "from an odd address" : "from an even address");
        EXPECT_GT(BigEndian(ram, 0x10 + 4 * k), 0u) << "calls";
        EXPECT_EQ(Mismatch(ram.substr(Windows - Ram + 2 * words * k, 2 * words), want), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, MegaDrive, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// Two streams back to back at the next address: after an even one the
// second follows at once, after an odd one past the 0 that ends its word.
struct BackToBack {
    const char* name;
    Bytes first, second;
};

void PrintTo(const BackToBack& c, std::ostream* os)
{
    *os << c.name;
}

class MegaDriveBackToBack : public testing::TestWithParam<BackToBack> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "m68k-linux-gnu-as", "m68k-linux-gnu-ld", "m68k-linux-gnu-objcopy");
        SKIP_IF_MISSING(MameMissing("genesis"));
    }
};

TEST_P(MegaDriveBackToBack, vdp_routine_should_go_on_at_the_next_word_after_each_stream)
{
    const BackToBack& c = GetParam();
    TempDir first(dir.path), second(dir.path);
    const Packed a = PackSample(first, c.first), b = PackSample(second, c.second);
    ASSERT_FALSE(HasFailure());
    WriteFile(dir / "first.bin", a.stream);
    WriteFile(dir / "second.bin", b.stream);
    const size_t words = (a.expected.size() + 1) / 2 + (b.expected.size() + 1) / 2 + Guard;
    std::ostringstream cases;
    cases << "        .equ    CASES, 1\n        .equ    DISPLAY, 0x40\n"
          << "        .even\nfirst:\n        .incbin \"first.bin\"\n        .byte   0\nsecond:\n        "
             ".incbin \"second.bin\"\n"
          << "        .even\ncases:\n"
          << VdpCase(0x1000, words, "first", "second", Windows);
    WriteFile(dir / "cases.inc", cases.str());
    BuildCartridge(dir, "zorez_depack_vdp.s", "genesis_vdp.s");
    ASSERT_FALSE(HasFailure());
    const Bytes ram = RunUntilDone(dir);
    ASSERT_FALSE(ram.empty());
    EXPECT_EQ(BigEndian(ram, 0x10), a.expected.size() % 2);
    EXPECT_EQ(BigEndian(ram, 0x14), b.expected.size() % 2);
    EXPECT_EQ(Mismatch(ram.substr(Windows - Ram, 2 * words), VramWindow({a.expected, b.expected}, words)),
              "");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MegaDriveBackToBack,
    testing::Values(BackToBack{"after_an_even_stream", Bytes(300, 'a') + "bc", "XYZ\x80zz"},
                    BackToBack{"after_an_odd_stream", "ABC" + Bytes(9, '\x80'), "hello"}),
    [](const testing::TestParamInfo<BackToBack>& info) { return info.param.name; });

// What each routine's header says it costs, as MAME's debugger counts the
// 68000's clock cycles from the routine's entry to its return.
struct Figures {
    const char* name;
    const char* routine;  // the source file
    const char* harness;
    const char* entry;  // the routine's first label; its C entries follow it
    const char* timed;  // the label of the call that is timed
    const char* cEntry;
    size_t bytes, cEntryBytes;  // the routine's and its C entry's
    const char* perLiteral;     // each literal of a stretch of 64
    const char* perRunByte;     // each byte of a run of 251
    long escape;                // an escape between two runs of 2
    long callAndEnd;            // the call and the end marker: an empty stream
};

void PrintTo(const Figures& f, std::ostream* os)
{
    *os << f.name;
}

const Figures Documented[] = {
    {"ram_routine", "zorez_depack.s", "genesis_ram.s", "zorez_depack", "zorez_depack", "zorez_depack_m68k",
     36, 20, "30.00", "18.31", 50, 84},
    {"step_routine", "zorez_depack_step.s", "genesis_step.s", "zorez_depack_begin", "zorez_depack_step",
     "zorez_depack_begin_m68k", 144, 42, "38.00", "18.46", 68, 198},
    {"vdp_step_routine", "zorez_depack_vdp_step.s", "genesis_vdp_step.s", "zorez_depack_vdp_begin",
     "zorez_depack_vdp_step", "zorez_depack_vdp_begin_m68k", 308, 44, "60.00", "9.91", 128, 348},
    {"vdp_routine", "zorez_depack_vdp.s", "genesis_vdp.s", "zorez_depack_vdp", "zorez_depack_vdp",
     "zorez_depack_vdp_m68k", 106, 16, "40.00", "9.64", 70, 100},
};

std::string TwoDecimalsOf(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// The header's text with the comment marks taken out and every stretch of
// blanks made one blank, so that a phrase is found across lines.
std::string Prose(const Bytes& source)
{
    std::string prose;
    for (char c : source) {
        const char d = c == '|' || c == '\n' || c == '\t' ? ' ' : c;
        if (d != ' ' || (!prose.empty() && prose.back() != ' '))
            prose += d;
    }
    return prose;
}

class M68kFigures : public testing::TestWithParam<Figures> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "m68k-linux-gnu-as", "m68k-linux-gnu-ld", "m68k-linux-gnu-objcopy",
                          "m68k-linux-gnu-nm");
        SKIP_IF_MISSING(MameMissing("genesis"));
    }

    // The cycles of one call of the routine for each input, in a run.
    std::vector<long> Cycles(const Figures& f, const std::vector<Bytes>& inputs)
    {
        const std::string harness = f.harness;
        const bool vdp = harness == "genesis_vdp.s", step = harness == "genesis_step.s",
                   vdpStep = harness == "genesis_vdp_step.s";
        std::ostringstream streams, cases;
        cases << "        .equ    CASES, " << inputs.size() << "\n        .equ    DISPLAY, 0\n"
              << "        .equ    STREAM_SIZE, 0\n";
        for (size_t k = 0; k < inputs.size(); ++k) {
            TempDir packing(dir.path);
            const Packed p = PackSample(packing, inputs[k]);
            WriteFile(dir / ("shape" + std::to_string(k) + ".bin"), p.stream);
            streams << "        .even\nshape" << k << ":\n        .incbin \"shape" << k << ".bin\"\n";
            if (vdp)
                cases << VdpCase(0, 0, ("shape" + std::to_string(k)).c_str(), "0", Windows);
            else if (vdpStep)
                cases << "        .long   " << VramCommand(0, true) << ", 0, 0, shape" << k << ", "
                      << VramCommand(0, false) << ", " << Windows << ", budgets\n";
            else
                cases << "        .long   " << Windows << ", 0, shape" << k << ", 0, " << Windows
                      << (step ? ", budgets\n" : "\n");
        }
        // One step writes all: the budget is larger than any shape.
        streams << "        .even\nbudgets:\n        .word   32000, -1\n";
        WriteFile(dir / "cases.inc", streams.str() + "        .even\ncases:\n" + cases.str());
        BuildCartridge(dir, f.routine, f.harness);
        const MameRun run = RunMame(dir, "genesis", "rom.bin",
                                    R"(
local debugger = manager.machine.debugger
local cpu = manager.machine.devices[":maincpu"]
cpu.debug:bpset()" + std::to_string(Symbol(dir, f.timed)) +
                                        R"(, "1", 'printf "entry %d",totalcycles; g')
cpu.debug:bpset()" + std::to_string(Symbol(dir, "returned")) +
                                        R"(, "1", 'printf "returned %d",totalcycles; g')
debugger:command("g")
zorez_each_frame(function()
  if zorez_cpu:read_u8(0xFF0000) ~= 0 then
    local out = assert(io.open("cycles.txt", "w"))
    for _, line in ipairs(debugger.consolelog) do out:write(line, "\n") end
    assert(out:close())
    zorez_end(zorez_cpu:read_u8(0xFF0001))
  end
end)
)",
                                    600, {"-debug", "-debugger", "none"});
        EXPECT_TRUE(run.ended && run.status == 0) << run.result.out;
        std::istringstream log(ReadFile(dir / "cycles.txt"));
        std::vector<long> cycles;
        long entered = -1;
        for (std::string line; std::getline(log, line);) {
            std::istringstream words(line);
            std::string what;
            long count = 0;
            if (!(words >> what >> count))
                continue;
            if (what == "entry")
                entered = count;
            else if (what == "returned" && entered >= 0)
                cycles.push_back(count - entered);
        }
        EXPECT_EQ(cycles.size(), inputs.size()) << ReadFile(dir / "cycles.txt");
        cycles.resize(inputs.size());
        return cycles;
    }
};

TEST_P(M68kFigures, mame_should_count_the_size_and_cycles_the_header_gives)
{
    const Figures& f = GetParam();
    const std::vector<long> c = Cycles(f, {"", Letters(64), Bytes(251, 'A'), "AABB",
                                           "AA\x80"
                                           "BB"});
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(TwoDecimalsOf((c[1] - c[0]) / 64.0), f.perLiteral) << "a stretch of 64 literals";
    EXPECT_EQ(TwoDecimalsOf((c[2] - c[0]) / 251.0), f.perRunByte) << "a run of 251";
    EXPECT_EQ(c[4] - c[3], f.escape) << "an escape between two runs of 2";
    EXPECT_EQ(c[0], f.callAndEnd) << "an empty stream";
    const unsigned long entry = Symbol(dir, f.entry), cEntry = Symbol(dir, f.cEntry);
    std::istringstream size(RunTool(dir, {Tool("m68k-linux-gnu-size"), "-A", "routine.o"}));
    size_t text = 0;
    for (std::string section; size >> section;)
        if (section == ".text")
            size >> text;
    EXPECT_EQ(cEntry - entry, f.bytes) << "the routine";
    EXPECT_EQ(text - (cEntry - entry), f.cEntryBytes) << "its C entry";
}

TEST_P(M68kFigures, header_should_give_the_figures)
{
    const Figures& f = GetParam();
    const std::string header = Prose(ReadFile(Routines() + "/" + f.routine));
    EXPECT_NE(header.find(" " + std::to_string(f.bytes) + " bytes, and " + std::to_string(f.cEntryBytes) +
                          " for the C entr"),  // entry or entries
              std::string::npos);
    EXPECT_NE(header.find(std::string(" ") + f.perLiteral + " for each literal of a stretch of 64"),
              std::string::npos);
    EXPECT_NE(header.find(std::string(" ") + f.perRunByte + " for each byte of a run of 251"),
              std::string::npos);
    EXPECT_NE(header.find(" an escape " + std::to_string(f.escape)), std::string::npos);
    EXPECT_NE(header.find(" the call and the end marker " + std::to_string(f.callAndEnd)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Documented, M68kFigures, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<Figures>& info) { return info.param.name; });

// Every size that an installed source or header, the README, docs/ or a
// manual page states for a 68000 routine is the one the table above
// holds, which MAME's test measures; the README and the routines' page
// state them.
TEST(M68kDocumentedSizes, every_document_should_state_the_sizes_the_assembler_measures)
{
    std::vector<MeasuredSize> measured;
    for (const Figures& f : Documented) {
        measured.push_back({f.routine, f.bytes});
        measured.push_back({f.timed, f.bytes});
    }
    std::set<std::string> stated;
    for (const SizeCheck& c : SizeChecks(FigureDocuments(), "68000", measured)) {
        EXPECT_EQ(c.stated.bytes, c.measured)
            << c.stated.document << " says of " << c.stated.subject << ": " << c.stated.text.substr(0, 160);
        stated.insert(c.stated.subject + " in " + c.stated.document.substr(c.stated.document.rfind('/') + 1));
    }
    for (const Figures& f : Documented) {
        EXPECT_EQ(stated.count(std::string(f.routine) + " in " + f.routine), 1u)
            << "the header of " << f.routine << " should state its size";
        EXPECT_GE(stated.count(std::string(f.routine) + " in routines.md") +
                      stated.count(std::string(f.timed) + " in routines.md"),
                  1u)
            << "docs/routines.md should state the size of " << f.routine;
    }
    for (const char* routine : {"zorez_depack.s", "zorez_depack_vdp.s"})
        EXPECT_EQ(stated.count(std::string(routine) + " in README.md"), 1u) << "the README's table";
}

}  // namespace

// SPDX-License-Identifier: Zlib
// The installed Z80 VDP routines on an MSX2 (openMSX with C-BIOS MSX2, the
// V9938 and its 128 KiB of video memory) in SCREEN 5: a stream written
// from an address set once must arrive whole across the 16 KiB boundaries,
// which the V9938 counts into register 14, and across 64 KiB, with every
// other byte of the 128 KiB keeping its pattern. openMSX models the
// V9938's access timing: the display-on routine must raise no too-fast
// access with the display on in any mode, and the blank routine none in
// the bitmap modes SCREEN 5 and 8, where the routines' header gives it
// for the display on, while the 80-column text must catch it.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "openmsx.h"
#include "support.h"

namespace {

const std::string Share = std::string(ZOREZ_STAGE_DIR) + "/share/zorez/z80";
const unsigned VideoMemory = 0x20000;

unsigned char Pattern(unsigned a)
{
    return static_cast<unsigned char>((a & 0xFF) ^ (a >> 8 & 0x3F) ^ (a >> 14));
}

struct Crossing {
    const char* name;
    const char* label;  // the entry
    int screen;         // 5 or 8, the bitmap modes; 0, the 80-column text
    unsigned address;   // where the stream goes
    bool displayOn, spritesOn;
};

void PrintTo(const Crossing& c, std::ostream* os)
{
    *os << c.name;
}

// Registers 0 and 1's mode bits for each screen: 5 and 8 are the bitmap
// modes Graphics 4 and 7, 0 here the 80-column Text 2.
unsigned ModeRegister0(int screen)
{
    return screen == 8 ? 0x0E : screen == 5 ? 0x06 : 0x04;
}
unsigned ModeRegister1(int screen)
{
    return screen == 0 ? 0x10 : 0x00;
}

const Crossing Crossings[] = {
    {"display_on_entry_across_16_kib", "zorez_depack_vram", 5, 0x3E00, true, false},
    {"display_on_entry_across_64_kib", "zorez_depack_vram", 5, 0xFE00, true, false},
    {"display_on_entry_into_the_upper_64_kib", "zorez_depack_vram", 5, 0x17F00, true, false},
    {"display_on_entry_in_screen_8_across_64_kib", "zorez_depack_vram", 8, 0xFF00, true, true},
    {"display_on_entry_in_the_80_column_text", "zorez_depack_vram", 0, 0x0100, true, false},
    {"blank_entry_across_16_kib_with_the_display_on", "zorez_depack_vram_blank", 5, 0x7E00, true, false},
    {"blank_entry_across_64_kib_with_the_display_and_sprites_on", "zorez_depack_vram_blank", 5, 0xFE00, true,
     true},
    {"blank_entry_in_screen_8_across_64_kib_with_the_display_and_sprites_on", "zorez_depack_vram_blank", 8,
     0xFF00, true, true},
    {"blank_entry_across_64_kib_with_the_display_off", "zorez_depack_vram_blank", 5, 0xFF00, false, false},
};

// A sample of runs and literals, some 2 KiB unpacked, so that it crosses
// the boundary from 512 bytes below it.
Bytes Sample2K()
{
    Bytes data;
    for (int k = 0; data.size() < 2000; ++k)
        data += Letters(37 + k % 11) + Bytes(5 + 23 * k % 250, static_cast<char>(k * 13)) + "\x80";
    return data;
}

// Builds the harness for the case around the installed routine and runs
// it; the stream is that of Sample2K, packed into `dir`.
MsxOutcome RunCase(const TempDir& dir, const Crossing& c, Packed& packed)
{
    packed = PackSample(dir, Sample2K());
    std::ostringstream cases;
    cases << "        DISPLAY = " << (c.displayOn ? "0x40" : "0") << "\n"
          << "        R0 = " << ModeRegister0(c.screen) << "\n"
          << "        R1 = " << ModeRegister1(c.screen) << "\n"
          << "        R8 = " << (c.spritesOn ? "0x08" : "0x0A") << "\n"
          << "        ADDRESS_HIGH = " << (c.address >> 14) << "\n"
          << "        ADDRESS_LOW = " << (c.address & 0xFF) << "\n"
          << "        ADDRESS_MIDDLE = " << (c.address >> 8 & 0x3F) << "\n"
          << "        .globl  " << c.label << "\n"
          << "depack:\n        ld      hl, #stream\n        ld      c, #0x98\n        jp      " << c.label
          << "\n"
          << "stream:\n        .include \"listing.asm\"\n";
    WriteFile(dir / "case.inc", cases.str());
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Share + "/zorez_depack_vram.s"});
    RunTool(dir, {FindTool("sdasz80"), "-I" + dir.path, "-o", "main.rel",
                  std::string(ZOREZ_Z80_HARNESS_DIR) + "/msx2_vram.s"});
    RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x4000", "main.rel", "routine.rel"});
    if (testing::Test::HasFailure())
        return MsxOutcome();
    WriteFile(dir / "cart.rom", MsxRomFromIntelHex(dir / "main.ihx"));
    MsxCartridge cartridge;
    cartridge.rom = dir / "cart.rom";
    cartridge.reads = {{"VRAM", 0, VideoMemory}};
    cartridge.seconds = 20;
    return RunOnMsx(dir, {cartridge}, "C-BIOS_MSX2").at(0);
}

class Msx2 : public testing::Test {
protected:
    TempDir dir;
    Packed packed;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS("apt-get install -y sdcc", "sdasz80", "sdldz80");
        SKIP_IF_MISSING(OpenMsxMissing());
        if (!FileExists("/usr/share/openmsx/machines/C-BIOS_MSX2.xml"))
            GTEST_SKIP() << "openMSX has no C-BIOS MSX2; apt-get install -y cbios";
    }
};

class Msx2Bitmap : public Msx2, public testing::WithParamInterface<Crossing> {};

TEST_P(Msx2Bitmap, stream_should_arrive_whole_across_the_boundary_and_never_too_fast)
{
    const Crossing& c = GetParam();
    const MsxOutcome outcome = RunCase(dir, c, packed);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(outcome.done) << "the program never said it was done";
    Bytes want(VideoMemory, '\0');
    for (unsigned a = 0; a < VideoMemory; ++a)
        want[a] = static_cast<char>(Pattern(a));
    want.replace(c.address, packed.expected.size(), packed.expected);
    EXPECT_EQ(Mismatch(outcome.blocks.at(0), want), "");
    EXPECT_EQ(outcome.tooFastVramAccesses, 0) << "VRAM accesses openMSX found too fast";
}

INSTANTIATE_TEST_SUITE_P(Crossings, Msx2Bitmap, testing::ValuesIn(Crossings),
                         [](const testing::TestParamInfo<Crossing>& info) { return info.param.name; });

// In the 80-column text the V9938 needs 20 T-states between accesses:
// the check must see the blank routine there, or its silence above says
// nothing.
TEST_F(Msx2, openmsx_should_flag_the_blank_entry_in_the_80_column_text_with_the_display_on)
{
    const MsxOutcome outcome =
        RunCase(dir, {"text_2", "zorez_depack_vram_blank", 0, 0x0100, true, false}, packed);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(outcome.done) << "the program never said it was done";
    EXPECT_GT(outcome.tooFastVramAccesses, 0);
}

}  // namespace

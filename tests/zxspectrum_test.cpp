// SPDX-License-Identifier: Zlib
// The installed Z80 routines on a ZX Spectrum 48K in fuse: a test program,
// itself the machine's ROM, unpacks a 6912-byte screen into the screen
// memory at 0x4000, compares it with the original and leaves a flag
// that sets fuse's exit status; the screen read back must match too. And
// the example in examples/zxspectrum, built with its own Makefile from
// the installed zorez and routine, must show its picture: the screen it
// leaves, drawn as the Spectrum shows it, matches docs/ pixel for pixel.
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "corpus.h"
#include "fuse.h"
#include "png_image.h"
#include "support.h"

namespace {

const std::string Stage = ZOREZ_STAGE_DIR;
const std::string Share = Stage + "/share/zorez";
const size_t ScreenSize = 6912;
const unsigned Screen = 0x4000;
const unsigned Flag = 0x5C00;  // 0xA5 once the screen is right

struct Screenful {
    std::string name;
    Bytes data;
};

void PrintTo(const Screenful& s, std::ostream* os) { *os << s.name; }

// The example's picture, and each corpus sample repeated to fill a screen
// (the empty one leaves it blank).
std::vector<Screenful> Screens()
{
    std::vector<Screenful> screens = {{"example_picture", ReadFile(ZOREZ_EXAMPLES_DIR "/zxspectrum/picture.scr")}};
    for (const Sample& s : Corpus()) {
        Bytes data;
        while (!s.data.empty() && data.size() < ScreenSize)
            data += s.data;
        data.resize(ScreenSize, '\0');
        screens.push_back({s.name, data});
    }
    return screens;
}

std::string DbLines(const Bytes& bytes)
{
    std::ostringstream s;
    s << std::hex;
    for (size_t i = 0; i < bytes.size(); ++i)
        s << (i % 16 ? ",#0x" : "\n        .db     #0x") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    return s.str() + "\n";
}

std::string MissingTools()
{
    const std::string fuse = FuseMissing();
    if (!fuse.empty())
        return fuse;
    return ToolsMissing("apt-get install -y sdcc", {"sdasz80", "sdldz80", "makebin"});
}

class Spectrum : public testing::TestWithParam<std::tuple<std::string, Screenful>> {
protected:
    TempDir dir;
    const std::string& routine = std::get<0>(GetParam());
    const Screenful& screen = std::get<1>(GetParam());

    void SetUp() override
    {
        SKIP_IF_MISSING(MissingTools());
    }
};

TEST_P(Spectrum, routine_should_unpack_a_screen_into_the_screen_memory)
{
    const Packed packed = PackSample(dir, screen.data);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(packed.expected, screen.data);
    std::ostringstream s;
    s << std::hex << "        .globl  " << routine << "\n        .area   _CODE\n"
      << "        di\n        ld      sp, #0\n"
      << "        ld      hl, #guard\n        ld      de, #0x" << Screen + ScreenSize << "\n"
      << "        ld      bc, #0x" << GuardBytes.size() << "\n        ldir\n"
      << "        ld      a, #0x5a\n        ld      (0x" << Flag << "), a\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << Screen << "\n"
      << "        call    " << routine << "\n"
      << "        ld      a, d\n        cp      #0x" << ((Screen + ScreenSize) >> 8) << "\n        jr      nz, report\n"
      << "        ld      a, e\n        cp      #0x" << ((Screen + ScreenSize) & 0xFF) << "\n        jr      nz, report\n"
      << "        ld      hl, #original\n        ld      de, #0x" << Screen << "\n"
      << "        ld      bc, #0x" << ScreenSize + GuardBytes.size() << "\n"
      << "compare:\n        ld      a, (de)\n        cp      (hl)\n        jr      nz, report\n"
      << "        inc     hl\n        inc     de\n        dec     bc\n        ld      a, b\n        or      c\n"
      << "        jr      nz, compare\n"
      << "        ld      a, #0xa5\n        ld      (0x" << Flag << "), a\n"
      << "report:\n        xor     a\n        out     (0xfe), a\nspin:\n        jr      spin\n"
      << "stream:\n        .include \"listing.asm\"\n"
      << "original:" << DbLines(screen.data) << "guard:" << DbLines(GuardBytes);
    WriteFile(dir / "main.s", s.str());
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Share + "/z80/" + routine + ".s"});
    RunTool(dir, {FindTool("sdasz80"), "-o", "main.rel", "main.s"});
    RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
    ASSERT_LE(ReadIntelHex(dir / "main.ihx").size(), 0x4000u) << "the program must fit the ROM";
    RunTool(dir, {FindTool("makebin"), "-s", "16384", "main.ihx", "main.rom"});
    ASSERT_FALSE(HasFailure());

    std::ostringstream flagged;
    flagged << "[" << Flag << "] != 0xa5";
    const SpectrumRun run = RunOnSpectrum(dir, dir / "main.rom", Screen, ScreenSize + GuardBytes.size(), flagged.str());
    EXPECT_EQ(run.exitCode, 0) << "the program's own comparison failed\n" << run.log.substr(0, 2000);
    EXPECT_EQ(Mismatch(run.memory, screen.data + GuardBytes), "") << "the screen read back";
}

INSTANTIATE_TEST_SUITE_P(Screens, Spectrum,
                         testing::Combine(testing::Values(std::string("zorez_depack"), std::string("zorez_depack_fast")),
                                          testing::ValuesIn(Screens())),
                         [](const testing::TestParamInfo<std::tuple<std::string, Screenful>>& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

// The Spectrum's colours: 0xD7 for each of red, green and blue that a
// colour has, 0xFF when bright; black stays black.
RgbImage DrawScreen(const Bytes& screen)
{
    RgbImage p;
    p.width = 256;
    p.height = 192;
    p.rgb.resize(3 * 256 * 192);
    for (unsigned y = 0; y < 192; ++y)
        for (unsigned x = 0; x < 256; ++x) {
            const unsigned byte = (y & 0xC0) << 5 | (y & 7) << 8 | (y & 0x38) << 2 | x >> 3;
            const bool ink = static_cast<unsigned char>(screen[byte]) >> (7 - (x & 7)) & 1;
            const unsigned attribute = static_cast<unsigned char>(screen[6144 + (y / 8) * 32 + x / 8]);
            const unsigned colour = ink ? attribute & 7 : attribute >> 3 & 7;
            const unsigned char level = attribute & 0x40 ? 0xFF : 0xD7;
            unsigned char* rgb = &p.rgb[3 * (y * 256 + x)];
            rgb[0] = colour & 2 ? level : 0;  // the Spectrum's colour bits: green, red, blue
            rgb[1] = colour & 4 ? level : 0;
            rgb[2] = colour & 1 ? level : 0;
        }
    return p;
}

// Regenerate the picture in docs/, from the top of the checkout, with
//   ZOREZ_WRITE_PICTURE=$PWD/docs/zxspectrum-example.png build/tests/zxspectrum_tests --gtest_filter='*example*'
TEST(SpectrumExample, example_should_build_with_its_makefile_and_show_its_picture)
{
    SKIP_IF_MISSING(MissingTools());
    SKIP_UNLESS_TOOLS("apt-get install -y make", "make");
    TempDir dir;
    for (const char* file : {"Makefile", "main.s", "picture.scr"})
        WriteFile(dir / file, ReadFile(std::string(ZOREZ_EXAMPLES_DIR) + "/zxspectrum/" + file));
    RunTool(dir, {FindTool("make"), "ZOREZ_PREFIX=" + Stage});
    ASSERT_FALSE(HasFailure());
    const SpectrumRun run = RunOnSpectrum(dir, dir / "build/picture.rom", Screen, ScreenSize, "0");
    ASSERT_EQ(run.exitCode, 0) << run.log.substr(0, 2000);
    ASSERT_EQ(Mismatch(run.memory, ReadFile(dir / "picture.scr")), "") << "the screen read back";

    const RgbImage shown = DrawScreen(run.memory);
    if (const char* out = std::getenv("ZOREZ_WRITE_PICTURE"))
        WriteFile(out, EncodePng(shown));
    RgbImage expected;
    std::string why;
    ASSERT_TRUE(DecodePng(ReadFile(ZOREZ_DOCS_DIR "/zxspectrum-example.png"), &expected, &why)) << why;
    ASSERT_EQ(expected.width, shown.width);
    ASSERT_EQ(expected.height, shown.height);
    size_t differing = 0;
    for (size_t i = 0; i < shown.rgb.size(); i += 3)
        if (!std::equal(&shown.rgb[i], &shown.rgb[i] + 3, &expected.rgb[i]))
            ++differing;
    EXPECT_EQ(differing, 0u) << "pixels that differ from docs/zxspectrum-example.png";
}

}  // namespace

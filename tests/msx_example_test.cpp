// SPDX-License-Identifier: Zlib
// examples/msx as a user builds it, with the installed zorez and VDP
// routine: its cartridge runs in openMSX, whose screen must match
// docs/msx-example.png pixel for pixel, with the whole picture in video
// memory and no access the VDP would have missed.
//
// After a wanted change of the picture, make the reference anew with
//   ZOREZ_MSX_EXAMPLE_PICTURE=$PWD/docs/msx-example.png build/tests/vram_tests --gtest_filter='MsxExample*'
// which writes the screenshot there before it compares.
#include <cstdlib>

#include <gtest/gtest.h>

#include "png_image.h"
#include "support.h"
#include "vdp.h"

namespace {

const std::string Reference = std::string(ZOREZ_DOCS_DIR) + "/msx-example.png";

TEST(MsxExample, example_should_show_its_picture_as_the_reference_does)
{
#ifndef ZOREZ_HAVE_ZLIB
    GTEST_SKIP() << "zlib was not found when the tests were built; apt-get install -y zlib1g-dev";
#else
    SKIP_UNLESS_TOOLS("apt-get install -y make gcc binutils sdcc", "make", "cc", "objcopy", "sdasz80", "sdldz80");
    SKIP_IF_MISSING(EmulatorMissing(Msx));
    // The example's folder as a user copies it.
    TempDir dir;
    const std::string example = dir / "msx";
    ASSERT_EQ(RunProgram({"/bin/cp", "-R", ZOREZ_EXAMPLES_DIR "/msx", example}).exitCode, 0);
    const RunResult built =
        RunProgram({FindTool("make"), "-C", example, std::string("ZOREZ_PREFIX=") + ZOREZ_STAGE_DIR});
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    // C-BIOS shows its logo for two or three seconds first.
    const VdpRun run = ScreenshotOfMsxCartridge(dir, ReadFile(example + "/build/zorez.rom"), 5, "screen.png");
    ASSERT_TRUE(run.done) << run.log;
    const Bytes picture = ReadFile(example + "/picture.vram");
    EXPECT_EQ(run.vram.substr(0, picture.size()), picture) << "the picture in VRAM";
    EXPECT_EQ(run.tooFast, 0) << "VRAM accesses openMSX found too fast";
    if (const char* update = std::getenv("ZOREZ_MSX_EXAMPLE_PICTURE"))
        WriteFile(update, ReadFile(dir / "screen.png"));
    RgbImage reference, screen;
    std::string why;
    ASSERT_TRUE(ReadPng(Reference, &reference, &why)) << why;
    ASSERT_TRUE(ReadPng(dir / "screen.png", &screen, &why)) << why;
    EXPECT_EQ(PixelDifference(screen, reference), "");
#endif
}

}  // namespace

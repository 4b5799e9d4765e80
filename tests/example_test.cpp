// SPDX-License-Identifier: Zlib
// The examples as their users take them: installed (from the staging
// install) into share/doc/zorez/examples/, each built with its Makefile,
// which includes the installed zorez.mk and finds zorez through the one
// variable ZOREZ_PREFIX, quietly; then `make run` starts the machine's
// emulator headless and writes build/screenshot.png, which must match the
// example's picture in docs/ pixel for pixel. And the programs that drew
// the examples' assets make them again as the examples keep them.
//
// After a wanted change of an example's picture, make it anew with
//   make -C examples/<name> ZOREZ_PREFIX=$PWD/build/stage run
//   cp examples/<name>/build/screenshot.png docs/<picture>.png
// (after a staging install: cmake --install build --prefix build/stage).
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "fuse.h"
#include "mame.h"
#include "openmsx.h"
#include "png_image.h"
#include "support.h"

namespace {

const std::string Stage = ZOREZ_STAGE_DIR;
const std::string Installed = ZOREZ_INSTALLED_EXAMPLES_DIR;

struct Example {
    std::string name;                           // its folder in examples/
    std::string program;                        // what make builds, in build/
    std::string picture;                        // its screen in docs/
    std::function<std::string()> buildMissing;  // why it cannot be built here
    std::function<std::string()> runMissing;    // why make run cannot run here
    bool mame = false;                          // make run starts MAME, named by MAME=
};

void PrintTo(const Example& e, std::ostream* os)
{
    *os << e.name;
}

std::string MgbaMissing()
{
#ifdef ZOREZ_HAVE_MGBA
    return ToolsMissing("apt-get install -y gcc", {"cc"});
#else
    return "libmgba's headers were not found when the tests were built; apt-get install -y libmgba-dev";
#endif
}

std::string GameBoyTools()
{
    return ToolsMissing("apt-get install -y make sdcc", {"make", "sdasgb", "sdldgb", "makebin"});
}

std::string MsxTools()
{
    return ToolsMissing("apt-get install -y make sdcc binutils", {"make", "sdasz80", "sdldz80", "objcopy"});
}

std::string NesTools()
{
    return ToolsMissing("apt-get install -y make cc65", {"make", "ca65", "ld65"});
}

std::string NesEmulator()
{
    return MameMissing("nes");
}

std::string SpectrumTools()
{
    return ToolsMissing("apt-get install -y make sdcc", {"make", "sdasz80", "sdldz80", "makebin"});
}

std::string SpectrumEmulator()
{
    const std::string fuse = FuseMissing();
    return fuse.empty() ? ToolsMissing("apt-get install -y gcc coreutils", {"cc", "seq", "timeout"}) : fuse;
}

std::string MasterSystemTools()
{
    return ToolsMissing("apt-get install -y make sdcc binutils coreutils gawk",
                        {"make", "sdasz80", "sdldz80", "objcopy", "od", "awk", "dd"});
}

std::string MasterSystemEmulator()
{
    return MameMissing("sg1000m3");
}

std::string Msx2Emulator()
{
    const std::string openmsx = OpenMsxMissing();
    if (!openmsx.empty())
        return openmsx;
    return FileExists("/usr/share/openmsx/machines/C-BIOS_MSX2.xml") ? ""
                                                                       : "openMSX has no C-BIOS MSX2; apt-get install -y cbios";
}

std::string MsxCTools()
{
    return ToolsMissing("apt-get install -y make sdcc binutils", {"make", "sdcc", "sdasz80", "objcopy"});
}

std::string MegaDriveTools()
{
    return ToolsMissing("apt-get install -y make binutils-m68k-linux-gnu",
                        {"make", "m68k-linux-gnu-as", "m68k-linux-gnu-ld", "m68k-linux-gnu-objcopy"});
}

std::string MegaDriveEmulator()
{
    return MameMissing("genesis");
}

const std::vector<Example> AllExamples = {
    {"gameboy", "zorez.gb", "gameboy.png", GameBoyTools, MgbaMissing},
    {"msx", "zorez.rom", "msx-example.png", MsxTools, OpenMsxMissing},
    {"nes", "picture.nes", "nes-example.png", NesTools, NesEmulator, true},
    {"nes_stream", "stream.nes", "nes-stream-example.png", NesTools, NesEmulator, true},
    {"zxspectrum", "picture.rom", "zxspectrum-example.png", SpectrumTools, SpectrumEmulator},
    {"mastersystem", "picture.sms", "mastersystem-example.png", MasterSystemTools, MasterSystemEmulator, true},
    {"msx2", "zorez.rom", "msx2-example.png", MsxTools, Msx2Emulator},
    // The MSX example's picture, from C: the same screen.
    {"msx-c", "zorez.rom", "msx-example.png", MsxCTools, OpenMsxMissing},
    {"megadrive", "picture.md", "megadrive-example.png", MegaDriveTools, MegaDriveEmulator, true},
};

class InstalledExample : public testing::TestWithParam<Example> {
protected:
    const Example& example = GetParam();
    TempDir dir;
    std::string copy;  // the user's copy of the installed folder

    void SetUp() override
    {
        SKIP_IF_MISSING(example.buildMissing());
        copy = dir / example.name;
        ASSERT_EQ(RunProgram({"/bin/cp", "-R", Installed + "/" + example.name, copy}).exitCode, 0)
            << "no example installed in " << Installed;
    }

    // Runs make in the copy with these arguments; fails the test unless it
    // succeeds without a word.
    void Make(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {FindTool("make"), "-C", copy, "--no-print-directory"};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = RunProgram(argv);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "") << "the build is not quiet";
    }
};

TEST_P(InstalledExample, should_build_quietly_with_the_installed_zorez_mk_from_zorez_prefix)
{
    Make({"ZOREZ_PREFIX=" + Stage});
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(FileExists(copy + "/build/" + example.program)) << "no build/" << example.program;
    // Only the build folder is new.
    std::vector<std::string> expected = TempDir::Entries(Installed + "/" + example.name);
    expected.push_back("build");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TempDir::Entries(copy), expected);
}

// The installed copy's default prefix is the one that installed it: a
// plain make finds the zorez that came with it.
TEST_P(InstalledExample, installed_copy_should_build_with_no_variable_set)
{
    // --trace shows each command, and so where the routine came from:
    // from the installed tree, whatever else may be installed elsewhere.
    const RunResult r = RunProgram({FindTool("make"), "-C", copy, "--no-print-directory", "--trace"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(Stage + "/share/zorez/"), std::string::npos) << r.out;
    EXPECT_TRUE(FileExists(copy + "/build/" + example.program)) << "no build/" << example.program;
}

// As the manual page has it: made where it is installed, which it leaves
// alone, into a build folder of the user's.
TEST_P(InstalledExample, should_build_from_its_installed_folder_into_a_build_folder_elsewhere)
{
    const std::string installed = Installed + "/" + example.name;
    const std::vector<std::string> entries = TempDir::Entries(installed);
    const RunResult r = RunProgram({FindTool("make"), "--no-print-directory", "-C", installed,
                                    "ZOREZ_PREFIX=" + Stage, "BUILD=" + dir / "elsewhere"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << "the build is not quiet";
    EXPECT_TRUE(FileExists(dir / ("elsewhere/" + example.program))) << "no " << example.program;
    EXPECT_EQ(TempDir::Entries(installed), entries) << "the build wrote into the installed folder";
}

TEST_P(InstalledExample, run_should_write_the_screenshot_that_the_docs_show)
{
#ifndef ZOREZ_HAVE_ZLIB
    GTEST_SKIP() << "zlib was not found when the tests were built; apt-get install -y zlib1g-dev";
#else
    SKIP_IF_MISSING(example.runMissing());
    std::vector<std::string> args = {"ZOREZ_PREFIX=" + Stage, "run"};
    // Debian's MAME is in /usr/games, where the Makefile looks; one found
    // elsewhere is named.
    if (example.mame && FindMame() != "/usr/games/mame")
        args.push_back("MAME=" + FindMame());
    Make(args);
    ASSERT_FALSE(HasFailure());
    RgbImage screenshot, documented;
    std::string why;
    ASSERT_TRUE(ReadPng(copy + "/build/screenshot.png", &screenshot, &why)) << why;
    ASSERT_TRUE(ReadPng(std::string(ZOREZ_DOCS_DIR) + "/" + example.picture, &documented, &why)) << why;
    EXPECT_EQ(PixelDifference(screenshot, documented), "")
        << "build/screenshot.png against docs/" << example.picture;
#endif
}

// The examples keep the assets their drawing programs made: each program,
// built and run, must make them again byte for byte.
struct Drawing {
    std::string name;                 // the example's folder
    std::string source;               // the drawing program
    std::vector<std::string> assets;  // what it writes, in the order of its arguments
    bool intoFolder;                  // it takes a folder, not the files' names
};

void PrintTo(const Drawing& d, std::ostream* os)
{
    *os << d.name;
}

const std::vector<Drawing> Drawings = {
    {"gameboy", "make_picture.c", {"tiles.bin", "map.bin"}, true},
    {"msx", "picture.c", {"picture.vram"}, false},
    {"nes", "draw.c", {"tiles.bin", "screen.bin"}, false},
    {"mastersystem", "make_picture.c", {"tiles.bin", "map.bin"}, true},
    {"msx2", "make_picture.c", {"picture.bin"}, true},
    {"msx-c", "../msx/picture.c", {"picture.vram"}, false},
    {"megadrive", "make_picture.c", {"tiles.bin", "map.bin"}, true},
    {"nes_stream", "draw.c", {"tiles.bin", "screen.bin"}, false},
};

class ExampleDrawing : public testing::TestWithParam<Drawing> {};

TEST_P(ExampleDrawing, program_should_make_the_assets_the_example_keeps)
{
    const Drawing& drawing = GetParam();
    SKIP_UNLESS_TOOLS("apt-get install -y gcc", "cc");
    TempDir dir;
    const std::string folder = Installed + "/" + drawing.name;
    RunTool(dir, {FindTool("cc"), "-O2", "-o", dir / "draw", folder + "/" + drawing.source});
    ASSERT_FALSE(HasFailure());
    std::vector<std::string> argv = {dir / "draw"};
    if (drawing.intoFolder)
        argv.push_back(dir.path);
    else
        for (const std::string& asset : drawing.assets)
            argv.push_back(dir / asset);
    RunTool(dir, argv);
    ASSERT_FALSE(HasFailure());
    for (const std::string& asset : drawing.assets)
        EXPECT_EQ(Mismatch(ReadFile(dir / asset), ReadFile(folder + "/" + asset)), "") << asset;
}

// A folder's name as a test's: msx-c is msx_c.
std::string TestName(std::string folder)
{
    std::replace(folder.begin(), folder.end(), '-', '_');
    return folder;
}

INSTANTIATE_TEST_SUITE_P(Installed, ExampleDrawing, testing::ValuesIn(Drawings),
                         [](const testing::TestParamInfo<Drawing>& info) { return TestName(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Installed, InstalledExample, testing::ValuesIn(AllExamples),
                         [](const testing::TestParamInfo<Example>& info) { return TestName(info.param.name); });

}  // namespace

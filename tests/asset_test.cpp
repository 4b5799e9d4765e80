// SPDX-License-Identifier: Zlib
// zorez as a build takes it in: the consumer projects in tests/consumer/,
// copied to a fresh folder, find zorez (the CMake package from the staging
// install or from the build tree, the Make include from the staging
// install), pack their assets in the three forms, and build a Z80 program
// with sdcc and a 6502 program with cc65 from what was made. In the
// simulators the programs must give back the assets, apart and in place,
// and report the sizes and margins their headers define as zorez and
// zorez-unpack give them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "support.h"
#include "sz80.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim cc65 make";

// How a consumer finds zorez.
struct Consumer {
    const char* name;
    bool cmake;          // the CMake package; otherwise the Make include
    bool fromBuildTree;  // the package in the build tree, not the staging install
    const char* generator;  // CMake's
};
void PrintTo(const Consumer& c, std::ostream* os) { *os << c.name; }

const Consumer Consumers[] = {
    {"cmake_package", true, false, "Unix Makefiles"},
    {"cmake_package_in_the_build_tree", true, true, "Unix Makefiles"},
    {"cmake_package_with_ninja", true, false, "Ninja"},
    {"make_include", false, false, ""},
};

// Skips the test when the consumer's build tool is missing.
#define SKIP_UNLESS_BUILD_TOOL(consumer) \
    SKIP_UNLESS_TOOLS("apt-get install -y ninja-build", std::string((consumer).generator) == "Ninja" ? "ninja" : "make")

// An asset of the consumer projects, with the range both give it in
// decimal (they write tiles' start as 0x40 and music's as 016).
struct Asset {
    const char* name;
    const char* start;
    const char* end;  // empty: to the end of the file
};
const Asset Logo = {"logo", "0", ""};
const Asset Tiles = {"tiles", "64", "600"};
const Asset Music = {"music", "16", ""};

// Bytes with runs of many lengths, 0x80 alone and in runs, and stretches
// of literals, from a seed.
Bytes Varied(unsigned seed, size_t size)
{
    Bytes bytes;
    while (bytes.size() < size) {
        seed = seed * 1103515245u + 12345u;
        const char value = static_cast<char>(seed >> 16);
        switch (seed >> 28 & 3) {
        case 0: bytes.append((seed >> 8) % 40 + 2, value); break;
        case 1: bytes += '\x80'; break;
        default:
            for (int i = 0; i < 6; ++i)
                bytes += static_cast<char>(value + i * 3);
        }
    }
    bytes.resize(size);
    return bytes;
}

// A run of `run` bytes followed by `escapes` lone 0x80 bytes, each with a
// literal after it: the depacker's writing runs far ahead of its reading,
// then reading catches up, so unpacking in place needs a margin above 4.
Bytes AheadThenBehind(size_t run, int escapes)
{
    Bytes bytes(run, '\x33');
    for (int i = 0; i < escapes; ++i)
        bytes += "\x80" + Bytes(1, static_cast<char>(0x81 + i % 50));
    return bytes;
}

Bytes AssetData(const Asset& asset)
{
    if (std::string(asset.name) == "logo")
        return Varied(1, 300) + AheadThenBehind(250, 100);
    if (std::string(asset.name) == "tiles") {
        // From byte 0x40 on a margin unlike logo's; a run from byte 590 to
        // 639 goes on past the end at 600.
        Bytes bytes = Varied(2, 64) + AheadThenBehind(200, 30) + AheadThenBehind(0, 200);
        bytes.resize(700, 'T');
        bytes.replace(590, 50, Bytes(50, 'Z'));
        return bytes;
    }
    return Varied(3, 900);
}

// What zorez and zorez-unpack make of an asset's range.
struct Expected {
    Bytes stream;
    Bytes unpacked;
    unsigned margin = 0;
};

// The asset's data changed inside the range of every asset: a run of 60
// bytes over what was there.
Bytes ChangedData(const Asset& asset)
{
    Bytes bytes = AssetData(asset);
    bytes.replace(100, 60, Bytes(60, 'Q'));
    return bytes;
}

Expected Expect(const TempDir& dir, const Asset& asset, const Bytes& data)
{
    Expected e;
    const std::string in = dir / (std::string(asset.name) + ".bin"), out = in + ".zez", back = in + ".back";
    WriteFile(in, data);
    std::vector<std::string> args = {in, out, asset.start, "3"};
    if (*asset.end)
        args.push_back(asset.end);
    const RunResult packed = RunZorez(args);
    EXPECT_EQ(packed.exitCode, 0) << packed.out;
    e.stream = ReadFile(out);
    const RunResult unpacked = RunUnpack({out, back});
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.out;
    e.unpacked = ReadFile(back);
    std::smatch m;
    if (std::regex_search(unpacked.out, m, std::regex("In-place margin: ([0-9]+) bytes")))
        e.margin = static_cast<unsigned>(std::stoul(m[1]));
    else
        ADD_FAILURE() << "no margin in " << unpacked.out;
    return e;
}

Expected Expect(const TempDir& dir, const Asset& asset) { return Expect(dir, asset, AssetData(asset)); }

// Runs a command with make's variables from the test's own parents
// cleared, so that the build's output is the build's alone.
RunResult Build(const std::vector<std::string>& argv, const std::string& folder = "")
{
    std::vector<std::string> command = {"/usr/bin/env", "-u", "MAKEFLAGS", "-u", "MFLAGS", "-u", "MAKELEVEL"};
    command.insert(command.end(), argv.begin(), argv.end());
    RunOptions options;
    options.workingDirectory = folder;
    return RunProgram(command, options);
}

std::string StagedMakeInclude() { return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/zorez.mk"; }

// A consumer project copied from tests/consumer/ with its assets beside it.
class ConsumerProject : public testing::TestWithParam<Consumer> {
protected:
    TempDir dir;
    const Consumer& consumer = GetParam();
    std::string project;  // the copy of tests/consumer/
    std::string built;    // where the programs are made
    std::string made;     // where the assets' sources are made

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "cmake", "make", "sdcc", "sdasz80", "sz80", "cc65", "ca65", "ld65", "sim65");
        SKIP_UNLESS_BUILD_TOOL(consumer);
        project = dir / "consumer";
        const RunResult copy = RunProgram({"/bin/cp", "-R", ZOREZ_CONSUMER_DIR, project});
        ASSERT_EQ(copy.exitCode, 0) << copy.err;
        RunProgram({"/bin/mkdir", project + "/assets"});
        for (const Asset& asset : {Logo, Tiles, Music})
            WriteFile(project + "/assets/" + asset.name + ".bin", AssetData(asset));
        built = consumer.cmake ? dir / "build" : project + "/make";
        made = built + "/zorez";
    }

    // Configures and builds the project, or only builds it again; returns
    // what the build printed.
    RunResult BuildProject()
    {
        if (!consumer.cmake)
            return Build({"make", "-j2", "ZOREZ_MK=" + StagedMakeInclude()}, built);
        if (!FileExists(built + "/CMakeCache.txt")) {
            const std::string where = consumer.fromBuildTree ? "-Dzorez_DIR=" ZOREZ_BUILD_DIR
                                                             : "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR;
            const RunResult configured =
                Build({"cmake", "-G", consumer.generator, "-S", project + "/cmake", "-B", built, where});
            EXPECT_EQ(configured.exitCode, 0) << configured.out << configured.err;
        }
        return Build({"cmake", "--build", built, "-j2"});
    }

    // The log of an asset's run, one for each asset.
    std::string Log(const Asset& asset) const { return made + "/" + asset.name + ".log"; }

    // Runs the Z80 and the 6502 programs: each must report the sizes and
    // the margins of its assets and unpack them, apart and in place, into
    // what zorez-unpack gives back.
    void ExpectProgramsToGiveBack(const Expected& logo, const Expected& tiles, const Expected& music)
    {
        // Z80: six words per asset at 0x9000, the bytes in their areas.
        const Machine z80 = RunInSimulator(dir, built + "/z80.ihx",
                                           {{0x9000, 24},
                                            {0xA000, logo.unpacked.size()},
                                            {0xB000, logo.unpacked.size()},
                                            {0xC000, tiles.unpacked.size()},
                                            {0xD000, tiles.unpacked.size()}});
        struct Seen {
            const char* asset;
            const Expected& expected;
            unsigned words;  // where its six words start
            unsigned apart, inPlace;
            bool linked;     // its labels bound the stream
        };
        for (const Seen& s : {Seen{"logo", logo, 0x9000, 0xA000, 0xB000, false},
                              Seen{"tiles", tiles, 0x900C, 0xC000, 0xD000, true}}) {
            SCOPED_TRACE(testing::Message() << "the Z80 program's " << s.asset);
            const size_t n = s.expected.unpacked.size();
            EXPECT_EQ(z80.Word(s.words), s.expected.stream.size()) << "_SIZE";
            EXPECT_EQ(z80.Word(s.words + 2), n) << "_UNPACKED_SIZE";
            EXPECT_EQ(z80.Word(s.words + 4), s.expected.margin) << "_MARGIN";
            if (s.linked) {
                EXPECT_EQ(z80.Word(s.words + 6), s.expected.stream.size()) << "the labels";
            }
            EXPECT_EQ(z80.Word(s.words + 8), n) << "written apart";
            EXPECT_EQ(z80.Word(s.words + 10), n) << "written in place";
            EXPECT_EQ(z80.Read(s.apart, n), s.expected.unpacked);
            EXPECT_EQ(z80.Read(s.inPlace, n), s.expected.unpacked);
        }

        // 6502: per asset six words and the bytes, on standard output.
        RunOptions here;
        here.workingDirectory = built;
        const RunResult m6502 = RunProgram({FindTool("sim65"), "m6502"}, here);
        ASSERT_EQ(m6502.exitCode, 0) << m6502.err;
        size_t at = 0;
        for (const Seen& s : {Seen{"logo", logo, 0, 0, 0, false}, Seen{"music", music, 0, 0, 0, true}}) {
            SCOPED_TRACE(testing::Message() << "the 6502 program's " << s.asset);
            const size_t n = s.expected.unpacked.size();
            ASSERT_GE(m6502.out.size(), at + 12 + 2 * n) << "the program stopped short";
            EXPECT_EQ(Word(m6502.out, at), s.expected.stream.size()) << "_SIZE";
            EXPECT_EQ(Word(m6502.out, at + 2), n) << "_UNPACKED_SIZE";
            EXPECT_EQ(Word(m6502.out, at + 4), s.expected.margin) << "_MARGIN";
            if (s.linked) {
                EXPECT_EQ(Word(m6502.out, at + 6), s.expected.stream.size()) << "the labels";
            }
            EXPECT_EQ(Word(m6502.out, at + 8), n) << "written apart";
            EXPECT_EQ(Word(m6502.out, at + 10), n) << "written in place";
            EXPECT_EQ(m6502.out.substr(at + 12, n), s.expected.unpacked);
            EXPECT_EQ(m6502.out.substr(at + 12 + n, n), s.expected.unpacked);
            at += 12 + 2 * n;
        }
        EXPECT_EQ(m6502.out.size(), at);
    }
};

TEST_P(ConsumerProject, programs_should_give_back_the_assets_with_the_sizes_and_margins_of_their_headers)
{
    const RunResult build = BuildProject();
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    const Expected logo = Expect(dir, Logo), tiles = Expect(dir, Tiles), music = Expect(dir, Music);
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(tiles.unpacked.size(), 600u - 64u) << "the fixture's run should carry past the end";
    ASSERT_EQ(tiles.unpacked.substr(0, 600 - 64), AssetData(Tiles).substr(64, 600 - 64));
    ASSERT_EQ(music.unpacked, AssetData(Music).substr(16));
    ASSERT_GT(logo.margin, 4u) << "the fixtures should need margins of their own";
    ASSERT_GT(tiles.margin, 4u);
    ASSERT_NE(logo.margin, tiles.margin);

    ExpectProgramsToGiveBack(logo, tiles, music);

    // <name>_SOURCES: the files made for each asset, as the project wrote them.
    if (consumer.cmake) {
        const std::string at = made + "/";
        EXPECT_EQ(ReadFile(built + "/sources.txt"),
                  "logo=" + at + "logo.c;" + at + "logo.h\n" + "tiles=" + at + "tiles.s;" + at + "tiles.h\n" +
                      "music=" + at + "music.zez;" + at + "music.ca65.s;" + at + "music.h\n");
    }

    // The runs' console text is kept beside what they made.
    for (const Asset& asset : {Logo, Tiles, Music})
        EXPECT_NE(ReadFile(Log(asset)).find("job done sir !\n"), std::string::npos) << Log(asset);
}

TEST_P(ConsumerProject, asset_should_be_packed_again_when_its_file_changes)
{
    ASSERT_EQ(BuildProject().exitCode, 0);
    const Bytes before = ReadFile(made + "/music.h");
    // A file one byte longer, written a second later than the first build.
    RunProgram({"/bin/sleep", "1.1"});
    WriteFile(project + "/assets/music.bin", AssetData(Music) + "!");
    const RunResult again = BuildProject();
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    Bytes data = AssetData(Music) + "!";
    WriteFile(dir / "changed.bin", data);
    ASSERT_EQ(RunZorez({dir / "changed.bin", dir / "changed.zez", "16", "3"}).exitCode, 0);
    EXPECT_EQ(ReadFile(made + "/music.zez"), ReadFile(dir / "changed.zez"));
    const std::string header = ReadFile(made + "/music.h");
    EXPECT_NE(header.find("#define MUSIC_UNPACKED_SIZE " + std::to_string(data.size() - 16) + "\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header, before);

    // CMake also packs again when the call changes the range.
    if (consumer.cmake) {
        const std::string listFile = project + "/cmake/CMakeLists.txt";
        std::string list = ReadFile(listFile);
        const size_t at = list.find("START 016");
        ASSERT_NE(at, std::string::npos);
        WriteFile(listFile, list.replace(at, 9, "START 0x11"));
        const RunResult moved = BuildProject();
        ASSERT_EQ(moved.exitCode, 0) << moved.out << moved.err;
        ASSERT_EQ(RunZorez({dir / "changed.bin", dir / "moved.zez", "17", "3"}).exitCode, 0);
        EXPECT_EQ(ReadFile(made + "/music.zez"), ReadFile(dir / "moved.zez"));
    }
}

// The projects' own rules that take one file of an asset alone (logo.c
// for logo's objects, tiles.s for tiles') must see it change when the
// asset is packed again, and a build with nothing changed packs nothing.
TEST_P(ConsumerProject, rules_on_one_made_file_should_follow_a_changed_asset)
{
    ASSERT_EQ(BuildProject().exitCode, 0);
    RunProgram({"/bin/sleep", "1.1"});
    for (const Asset& asset : {Logo, Tiles, Music})
        WriteFile(project + "/assets/" + asset.name + ".bin", ChangedData(asset));
    const RunResult again = BuildProject();
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    const Expected logo = Expect(dir, Logo, ChangedData(Logo)), tiles = Expect(dir, Tiles, ChangedData(Tiles)),
                   music = Expect(dir, Music, ChangedData(Music));
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(logo.stream, Expect(dir, Logo).stream) << "the change should reach the stream";
    ASSERT_NE(tiles.stream, Expect(dir, Tiles).stream);
    ExpectProgramsToGiveBack(logo, tiles, music);

    std::vector<std::filesystem::file_time_type> packedAt;
    for (const Asset& asset : {Logo, Tiles, Music})
        packedAt.push_back(std::filesystem::last_write_time(Log(asset)));
    RunProgram({"/bin/sleep", "1.1"});
    const RunResult noop = BuildProject();
    ASSERT_EQ(noop.exitCode, 0) << noop.out << noop.err;
    size_t i = 0;
    for (const Asset& asset : {Logo, Tiles, Music})
        EXPECT_EQ(std::filesystem::last_write_time(Log(asset)), packedAt[i++]) << asset.name << " packed again";
}

TEST_P(ConsumerProject, missing_asset_should_fail_the_build_with_the_packers_message)
{
    RunProgram({"/bin/rm", project + "/assets/logo.bin"});
    const RunResult build = BuildProject();
    EXPECT_NE(build.exitCode, 0);
    const std::string shown = build.out + build.err;
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"((^|\n)ERROR! :: Cannot open File : [^\n]*logo\.bin\n)")))
        << shown;
    EXPECT_FALSE(FileExists(made + "/logo.c"));

    // Once the file is there the asset is made, and from then on it follows
    // the file. The pauses let the times of the files and their folder
    // tell the changes apart.
    RunProgram({"/bin/sleep", "1.1"});
    WriteFile(project + "/assets/logo.bin", AssetData(Logo));
    const RunResult found = BuildProject();
    ASSERT_EQ(found.exitCode, 0) << found.out << found.err;
    RunProgram({"/bin/sleep", "1.1"});
    WriteFile(project + "/assets/logo.bin", "ZZZZ");
    const RunResult changed = BuildProject();
    ASSERT_EQ(changed.exitCode, 0) << changed.out << changed.err;
    // ZZZZ: a run of four 0x5a and the end marker.
    EXPECT_NE(ReadFile(made + "/logo.c").find("const unsigned char logo[] = {\n 0x80, 0x04, 0x5a, 0x80, 0xff, 0x80, 0xff\n};\n"),
              std::string::npos)
        << ReadFile(made + "/logo.c");
}

// A project of 200 small assets in the three forms, generated; its build
// must show nothing but the build tool's own lines.
class ManyAssets : public testing::TestWithParam<Consumer> {
protected:
    TempDir dir;
    const Consumer& consumer = GetParam();

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS("apt-get install -y cmake make", "cmake", "make");
        SKIP_UNLESS_BUILD_TOOL(consumer);
    }
};

TEST_P(ManyAssets, build_of_200_assets_should_print_only_the_build_tools_lines)
{
    const char* const forms[] = {"c", "asm", "bin"};
    const char* const made[] = {".c", ".s", ".ca65.s"};
    std::ostringstream cmake, make, wanted;
    cmake << "cmake_minimum_required(VERSION 3.25)\nproject(many LANGUAGES NONE)\n"
          << "find_package(zorez CONFIG REQUIRED)\nset(all)\n";
    make << "include " << StagedMakeInclude() << "\nall:";
    for (int i = 0; i < 200; ++i) {
        const std::string name = "asset" + std::to_string(i);
        WriteFile(dir / (name + ".bin"), Varied(static_cast<unsigned>(i), static_cast<size_t>(i % 37)));
        cmake << "zorez_add_asset(" << name << " INPUT " << name << ".bin FORM " << forms[i % 3] << ")\n"
              << "list(APPEND all ${" << name << "_SOURCES})\n";
        make << " zorez/" << name << made[i % 3] << " zorez/" << name << ".h";
        wanted << name << (i % 3 == 2 ? ".zez" : made[i % 3]) << " " << name << ".h ";
    }
    cmake << "add_custom_target(assets ALL DEPENDS ${all})\n";
    make << "\n";
    WriteFile(dir / "CMakeLists.txt", cmake.str());
    WriteFile(dir / "Makefile", make.str());

    RunResult build;
    std::regex own;
    if (consumer.cmake) {
        const std::string where = consumer.fromBuildTree ? "-Dzorez_DIR=" ZOREZ_BUILD_DIR
                                                         : "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR;
        const RunResult configured =
            Build({"cmake", "-G", consumer.generator, "-S", dir.path, "-B", dir / "build", where});
        ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
        build = Build({"cmake", "--build", dir / "build", "-j4"});
        // Ninja's line for each packing step, with its comment; the
        // Makefile generator's progress line of the target.
        own = std::string(consumer.generator) == "Ninja"
                  ? std::regex(R"(\[[0-9]+/[0-9]+\] Packing asset[0-9]+ \((c|asm|bin)\) from asset[0-9]+\.bin)")
                  : std::regex(R"((\[ *[0-9]+%\] )?Built target assets)");
    } else {
        build = Build({"make", "-j4"}, dir.path);
        own = std::regex(R"(make(\[[0-9]+\])?: (Entering|Leaving) directory .*)");
    }
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    EXPECT_EQ(build.err, "");
    std::istringstream lines(build.out);
    int shown = 0;
    for (std::string line; std::getline(lines, line); ++shown)
        EXPECT_TRUE(std::regex_match(line, own)) << "not the build tool's: " << line;
    EXPECT_EQ(build.out.find("job done sir !"), std::string::npos);
    EXPECT_EQ(build.out.find("Result >>>>>>>>>>>>>>> :"), std::string::npos);
    if (consumer.cmake) {
        const bool ninja = std::string(consumer.generator) == "Ninja";
        EXPECT_EQ(shown, ninja ? 200 : 1) << (ninja ? "one line for each asset" : "the target's line alone");
    }

    // And every asset was made.
    std::istringstream names(wanted.str());
    const std::string folder = consumer.cmake ? dir / "build/zorez" : dir / "zorez";
    for (std::string name; names >> name;)
        EXPECT_TRUE(FileExists(folder + "/" + name)) << name;
}

// START and END as a project may write them, and the decimal offsets the
// packer must be given for them; a value that is no offset must stop the
// build before anything is packed.
struct Offsets {
    const char* name;
    const char* start;
    const char* end;  // empty: none given
    const char* decimalStart;
    const char* decimalEnd;
    bool accepted;
    const char* refusal = "";  // what the refusal says, when it is worded for the case
};
void PrintTo(const Offsets& o, std::ostream* os) { *os << o.name; }

#define ZOREZ_OFFSET_ADVICE " is no offset: give a decimal or 0x hexadecimal number from -2147483648 to 2147483647"

const Offsets OffsetCases[] = {
    {"decimal", "7", "", "7", "", true},
    {"hexadecimal", "0x10", "0xff", "16", "255", true},
    {"hexadecimal_in_capitals", "0X1F", "0XC8", "31", "200", true},
    {"decimal_with_leading_zeros", "010", "0200", "10", "200", true},
    {"start_of_zero_in_hexadecimal", "0x0", "0x100", "0", "256", true},
    {"hexadecimal_without_digits", "0x", "", "", "", false},
    {"hexadecimal_with_a_letter_past_f", "0x1g", "", "", "", false},
    {"decimal_with_a_suffix", "12k", "", "", "", false},
    {"end_with_a_suffix", "0", "100k", "", "", false},
    {"past_the_signed_32_bit_range", "0", "2147483648", "", "", false},
    {"hexadecimal_past_32_bits", "0x100000002", "", "", "", false, "START 0x100000002" ZOREZ_OFFSET_ADVICE},
    {"end_at_the_start", "16", "16", "", "", false, "END 16 is not past START 16, so the asset would hold no byte"},
    {"end_before_the_start", "0x20", "16", "", "", false,
     "END 16 is not past START 0x20, so the asset would hold no byte"},
};

class AssetOffsets : public testing::TestWithParam<std::tuple<Consumer, Offsets>> {
protected:
    TempDir dir;
    const Consumer& consumer = std::get<0>(GetParam());
    const Offsets& offsets = std::get<1>(GetParam());

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS("apt-get install -y cmake make", "cmake", "make");
        SKIP_UNLESS_BUILD_TOOL(consumer);
    }
};

TEST_P(AssetOffsets, offsets_should_reach_the_packer_in_decimal)
{
    const Bytes data = Varied(4, 300);
    WriteFile(dir / "a.bin", data);
    RunResult build;
    std::string stream;
    if (consumer.cmake) {
        std::string call = std::string("zorez_add_asset(a INPUT a.bin FORM bin START ") + offsets.start;
        if (*offsets.end)
            call += std::string(" END ") + offsets.end;
        WriteFile(dir / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(offsets LANGUAGES NONE)\n"
                                          "find_package(zorez CONFIG REQUIRED)\n" + call + ")\n"
                                          "add_custom_target(assets ALL DEPENDS ${a_SOURCES})\n");
        const std::string where = consumer.fromBuildTree ? "-Dzorez_DIR=" ZOREZ_BUILD_DIR
                                                         : "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR;
        build = Build({"cmake", "-G", consumer.generator, "-S", dir.path, "-B", dir / "build", where});
        if (build.exitCode == 0)
            build = Build({"cmake", "--build", dir / "build"});
        stream = dir / "build/zorez/a.zez";
    } else {
        WriteFile(dir / "Makefile", std::string("ZOREZ_START_a = ") + offsets.start + "\nZOREZ_END_a = " + offsets.end +
                                        "\ninclude " + StagedMakeInclude() + "\nall: zorez/a.zez\n");
        build = Build({"make"}, dir.path);
        stream = dir / "zorez/a.zez";
    }
    if (!offsets.accepted) {
        EXPECT_NE(build.exitCode, 0) << build.out << build.err;
        // CMake breaks a long message into lines, which it indents.
        const std::string shown = std::regex_replace(build.out + build.err, std::regex("\n +"), " ");
        EXPECT_NE(shown.find(offsets.refusal), std::string::npos) << shown;
        EXPECT_FALSE(FileExists(stream));
        return;
    }
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    std::vector<std::string> args = {dir / "a.bin", dir / "expected.zez", offsets.decimalStart, "3"};
    if (*offsets.decimalEnd)
        args.push_back(offsets.decimalEnd);
    ASSERT_EQ(RunZorez(args).exitCode, 0);
    EXPECT_EQ(ReadFile(stream), ReadFile(dir / "expected.zez"));
}

INSTANTIATE_TEST_SUITE_P(Consumers, AssetOffsets,
                         testing::Combine(testing::ValuesIn(Consumers), testing::ValuesIn(OffsetCases)),
                         [](const testing::TestParamInfo<std::tuple<Consumer, Offsets>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Consumers, ManyAssets, testing::ValuesIn(Consumers),
                         [](const testing::TestParamInfo<Consumer>& info) { return info.param.name; });

// A project's folder: files to write (a name ending in / is a folder).
using Files = std::vector<std::pair<std::string, Bytes>>;

void WriteFiles(const TempDir& dir, const Files& files)
{
    for (const auto& [name, contents] : files) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            RunProgram({"/bin/mkdir", "-p", dir / name.substr(0, slash)});
        if (name.back() != '/')
            WriteFile(dir / name, contents);
    }
}

// A Makefile that zorez.mk must build, or refuse as it reads it or as it
// looks at the assets, with what it says; each case checks the folder
// after.
struct MakeCase {
    const char* name;
    Files files;
    const char* before;  // the Makefile's lines before the include
    const char* goals;   // of the rule `all`, as a Makefile writes them
    const char* refusal; // empty: the build must succeed
    std::function<void(const TempDir&)> check;
};
void PrintTo(const MakeCase& c, std::ostream* os) { *os << c.name; }

const Bytes Tile = "AAAAAB\x80" "CD";

// Compiles main.c with the made header and source of `stem` with every
// warning an error, and runs it: the array must end with the end marker.
void CompileWithTheHeader(const TempDir& dir, const std::string& stem, const std::string& name,
                          const std::string& upper)
{
    SKIP_UNLESS_TOOLS("apt-get install -y gcc", "cc");
    const std::string folder = stem.substr(0, stem.rfind('/'));
    WriteFile(dir / "main.c", "#include \"" + name + ".h\"\nint main(void) { return " + name + "[" + upper +
                                  "_SIZE - 1] == 0xff ? 0 : 1; }\n");
    RunTool(dir, {FindTool("cc"), "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-I" + folder, "main.c",
                  stem + ".c", "-o", "main"});
    EXPECT_EQ(RunProgram({dir / "main"}).exitCode, 0);
}

const MakeCase MakeCases[] = {
    {"folder_with_a_command_substitution", {{"x'$(touch${IFS}RAN)'/p.bin", Tile}}, "",
     "zorez/x'$$(touch$${IFS}RAN)'/p.c", "",
     [](const TempDir& dir) {
         EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Makefile", "x'$(touch${IFS}RAN)'", "zorez"}));
         EXPECT_TRUE(FileExists(dir / "zorez/x'$(touch${IFS}RAN)'/p.c"));
     }},
    {"folder_with_a_redirection", {{"x'>INJECTED'/p.bin", Tile}}, "", "zorez/x'>INJECTED'/p.h", "",
     [](const TempDir& dir) {
         EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Makefile", "x'>INJECTED'", "zorez"}));
         EXPECT_EQ(TempDir::Entries(dir / "zorez"), std::vector<std::string>{"x'>INJECTED'"});
         EXPECT_TRUE(FileExists(dir / "zorez/x'>INJECTED'/p.h"));
     }},
    {"folder_with_a_quote", {{"q'x/p.bin", Tile}}, "", "zorez/q'x/p.zez", "",
     [](const TempDir& dir) { EXPECT_EQ(ReadFile(dir / "zorez/q'x/p.zez"), Bytes("\x80\x05\x41\x42\x80\x00\x43\x44\x80\xff\x80\xff", 12)); }},
    {"folder_ending_in_a_star", {{"gfx*/p.bin", Tile}}, "", "zorez/gfx*/p.c zorez/gfx*/p.h", "",
     [](const TempDir& dir) { CompileWithTheHeader(dir, dir / "zorez/gfx*/p", "p", "P"); }},
    {"name_that_is_no_identifier", {{"my-pic.bin", Tile}}, "", "zorez/my-pic.c",
     "ERROR! :: my-pic is no C identifier, and it holds a character other than a letter, a digit or _: the asset's "
     "name names its array and its macros; name the asset with letters, digits and _, not starting with a digit\n",
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "zorez/my-pic.c")); }},
    {"suffix_of_a_made_file", {{"level.h", "int level;\n"}}, "ZOREZ_SUFFIX = .h\nZOREZ_OUT = .\n", "level.c",
     "zorez.mk: ZOREZ_SUFFIX .h is the suffix of a file the rules make, which packing an asset would replace: give "
     "the assets another suffix",
     [](const TempDir& dir) { EXPECT_EQ(ReadFile(dir / "level.h"), "int level;\n"); }},
    {"two_assets_of_one_name", {{"a/pic.bin", Tile}, {"b/pic.bin", Tile}}, "", "zorez/a/pic.h zorez/b/pic.c",
     "zorez.mk: the assets a/pic.bin and b/pic.bin have one name, PIC in capitals, which their headers' macros "
     "take: name them apart",
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "zorez/b/pic.c")); }},
    {"files_of_the_syntaxes_named", {{"p.bin", Tile}}, "ZOREZ_SYNTAXES = sdas 64tass gas\n",
     "zorez/p.64tass.s zorez/p.gas.s", "",
     [](const TempDir& dir) {
         EXPECT_EQ(TempDir::Entries(dir / "zorez"),
                   (std::vector<std::string>{"p.64tass.s", "p.c", "p.ca65.s", "p.gas.s", "p.h", "p.log",
                                             "p.parts.mk", "p.s", "p.zez", "p.zorez-offsets"}));
     }},
    {"unknown_syntax", {{"p.bin", Tile}}, "ZOREZ_SYNTAXES = sdas nasm\n", "zorez/p.s",
     "zorez.mk: ZOREZ_SYNTAXES names nasm, no syntax the rules know: name sdas, ca65, 64tass, acme, dasm, xa, "
     "pasmo, z80asm or gas",
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "zorez")); }},
    // ZOREZ_FORMS: the files of the forms named, with the header, the log,
    // the offsets and the fragment, which lists only those.
    {"files_of_the_c_form_alone", {{"p.bin", Tile}}, "ZOREZ_FORMS = c\n", "zorez/p.c zorez/p.h", "",
     [](const TempDir& dir) {
         EXPECT_EQ(TempDir::Entries(dir / "zorez"),
                   (std::vector<std::string>{"p.c", "p.h", "p.log", "p.parts.mk", "p.zorez-offsets"}));
         const std::string fragment = ReadFile(dir / "zorez/p.parts.mk");
         EXPECT_NE(fragment.find("\np_C := zorez/p.c\n"), std::string::npos) << fragment;
         EXPECT_NE(fragment.find("\np_SOURCES := $(p_C) zorez/p.h\n"), std::string::npos) << fragment;
         CompileWithTheHeader(dir, dir / "zorez/p", "p", "P");
     }},
    {"files_of_the_bin_and_c_forms", {{"p.bin", Tile}}, "ZOREZ_FORMS = bin c\n", "zorez/p.zez", "",
     [](const TempDir& dir) {
         EXPECT_EQ(TempDir::Entries(dir / "zorez"),
                   (std::vector<std::string>{"p.c", "p.ca65.s", "p.h", "p.log", "p.parts.mk", "p.zez",
                                             "p.zorez-offsets"}));
         EXPECT_EQ(ReadFile(dir / "zorez/p.zez"), Bytes("\x80\x05\x41\x42\x80\x00\x43\x44\x80\xff\x80\xff", 12));
     }},
    {"files_of_the_asm_form_with_a_syntax", {{"p.bin", Tile}}, "ZOREZ_FORMS = asm\nZOREZ_SYNTAXES = sdas acme\n",
     "zorez/p.acme.a", "",
     [](const TempDir& dir) {
         EXPECT_EQ(TempDir::Entries(dir / "zorez"),
                   (std::vector<std::string>{"p.acme.a", "p.h", "p.log", "p.parts.mk", "p.s", "p.zorez-offsets"}));
     }},
    {"files_of_every_form_named", {{"p.bin", Tile}}, "ZOREZ_FORMS = asm bin c\n", "zorez/p.h", "",
     [](const TempDir& dir) {
         EXPECT_EQ(TempDir::Entries(dir / "zorez"),
                   (std::vector<std::string>{"p.c", "p.ca65.s", "p.h", "p.log", "p.parts.mk", "p.s", "p.zez",
                                             "p.zorez-offsets"}));
     }},
    {"file_of_a_form_left_out", {{"p.bin", Tile}}, "ZOREZ_FORMS = c\n", "zorez/p.s", "No rule to make target",
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "zorez/p.s")); }},
    {"unknown_form", {{"p.bin", Tile}}, "ZOREZ_FORMS = c pdf\n", "zorez/p.c",
     "zorez.mk: ZOREZ_FORMS names pdf, no form the rules know: name c, asm or bin",
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "zorez")); }},
    {"no_form", {{"p.bin", Tile}}, "ZOREZ_FORMS =\n", "zorez/p.c",
     "zorez.mk: ZOREZ_FORMS names no form: name c, asm or bin, one at least",
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "zorez")); }},
    {"syntax_without_the_asm_form", {{"p.bin", Tile}}, "ZOREZ_FORMS = c bin\nZOREZ_SYNTAXES = sdas ca65 gas\n",
     "zorez/p.c",
     "zorez.mk: ZOREZ_SYNTAXES names gas, whose files come with the asm form, which ZOREZ_FORMS leaves out: add asm "
     "to ZOREZ_FORMS",
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "zorez")); }},
    // The rule of the assets' suffix leaves the Makefile's own rules that
    // make assets from other files to make them (make removes the asset
    // after, as a file between two rules).
    {"asset_made_by_a_rule_of_the_makefile", {{"p.txt", Tile}}, "%.bin: %.txt\n\tcp $< $@\n", "zorez/p.zez", "",
     [](const TempDir& dir) {
         EXPECT_EQ(ReadFile(dir / "zorez/p.zez"), Bytes("\x80\x05\x41\x42\x80\x00\x43\x44\x80\xff\x80\xff", 12));
     }},
    {"names_one_in_capitals", {{"a/dup.bin", Tile}, {"b/Dup.bin", Tile}}, "", "zorez/a/dup.h zorez/b/Dup.c",
     "zorez.mk: the assets a/dup.bin and b/Dup.bin have one name, DUP in capitals, which their headers' macros "
     "take: name them apart",
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "zorez/b/Dup.c")); }},
};

class MakeRules : public testing::TestWithParam<MakeCase> {};

TEST_P(MakeRules, make_should_pass_names_whole_and_refuse_what_cannot_be_packed)
{
    SKIP_UNLESS_TOOLS(InstallHint, "make");
    const MakeCase& c = GetParam();
    TempDir dir;
    WriteFiles(dir, c.files);
    WriteFile(dir / "Makefile", std::string(c.before) + "include " + StagedMakeInclude() + "\nall: " + c.goals + "\n");
    const RunResult build = Build({"make"}, dir.path);
    const std::string shown = build.out + build.err;
    if (*c.refusal) {
        EXPECT_NE(build.exitCode, 0) << shown;
        EXPECT_NE(shown.find(c.refusal), std::string::npos) << shown;
    } else {
        ASSERT_EQ(build.exitCode, 0) << shown;
    }
    c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Makefiles, MakeRules, testing::ValuesIn(MakeCases),
                         [](const testing::TestParamInfo<MakeCase>& info) { return info.param.name; });

// zorez.mk follows an asset's offsets: a change packs it again, no change
// leaves what was made alone.
TEST(MakeInclude, asset_should_be_packed_again_when_its_offsets_change)
{
    SKIP_UNLESS_TOOLS(InstallHint, "make");
    TempDir dir;
    const Bytes data = Varied(8, 400);
    WriteFile(dir / "a.bin", data);
    const auto build = [&](const std::string& start, const std::string& end) {
        WriteFile(dir / "Makefile", "ZOREZ_START_a = " + start + "\nZOREZ_END_a = " + end + "\ninclude " +
                                        StagedMakeInclude() + "\nall: zorez/a.zez zorez/a.h\n");
        const RunResult made = Build({"make"}, dir.path);
        EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    };
    const auto expect = [&](const std::string& start, const std::string& end) {
        std::vector<std::string> args = {dir / "a.bin", dir / "expected.zez", start, "3"};
        if (!end.empty())
            args.push_back(end);
        ASSERT_EQ(RunZorez(args).exitCode, 0);
        EXPECT_EQ(ReadFile(dir / "zorez/a.zez"), ReadFile(dir / "expected.zez")) << start << " to " << end;
    };
    build("4", "");
    expect("4", "");
    const auto madeAt = std::filesystem::last_write_time(dir / "zorez/a.zez");
    build("4", "");
    EXPECT_EQ(std::filesystem::last_write_time(dir / "zorez/a.zez"), madeAt) << "packed again with nothing changed";
    build("8", "");
    expect("8", "");
    build("8", "0x100");
    expect("8", "256");
    build("8", "");
    expect("8", "");
    EXPECT_NE(ReadFile(dir / "zorez/a.h").find("#define A_UNPACKED_SIZE 392\n"), std::string::npos);
}

// A call that zorez_add_asset() must refuse as CMake reads it, with what
// it says; each case checks the folder after.
struct CMakeCase {
    const char* name;
    Files files;
    const char* calls;
    std::vector<const char*> refusal;  // the parts of the message
    std::function<void(const TempDir&)> check;
};
void PrintTo(const CMakeCase& c, std::ostream* os) { *os << c.name; }

const CMakeCase CMakeCases[] = {
    {"input_with_a_semicolon", {{"semi;colon.bin", Tile}}, "zorez_add_asset(a INPUT \"semi;colon.bin\" FORM bin)",
     {"zorez_add_asset(a): INPUT semi;colon.bin holds a ';', which CMake takes for the end of a list item: rename "
      "the file or folder without it"},
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "build/colon.bin")); }},
    {"input_that_is_its_own_header", {{"level.h", "int level;\n"}},
     "zorez_add_asset(level INPUT level.h FORM c OUTPUT_DIR ${CMAKE_CURRENT_SOURCE_DIR})",
     {"zorez_add_asset(level): INPUT level.h is ", "/level.h, one of the files the asset makes, which packing it "
                                                   "would replace: give OUTPUT_DIR another folder"},
     [](const TempDir& dir) { EXPECT_EQ(ReadFile(dir / "level.h"), "int level;\n"); }},
    {"two_assets_of_one_name", {{"a.bin", Tile}, {"b.bin", Tile}},
     "zorez_add_asset(pic INPUT a.bin FORM c)\nzorez_add_asset(pic INPUT b.bin FORM bin OUTPUT_DIR other)",
     {"(INPUT b.bin) and pic in ", "(INPUT a.bin) give their assets one name, in capitals PIC: name them apart"},
     [](const TempDir&) {}},
    {"names_one_in_capitals", {{"a.bin", Tile}, {"b.bin", Tile}},
     "zorez_add_asset(Pic INPUT a.bin FORM c)\nzorez_add_asset(pic INPUT b.bin FORM c)",
     {"zorez_add_asset(pic): ", "(INPUT b.bin) and Pic in ", "give their assets one name, in capitals PIC"},
     [](const TempDir&) {}},
    {"unknown_syntax", {{"a.bin", Tile}}, "zorez_add_asset(a INPUT a.bin FORM asm SYNTAX nasm)",
     {"zorez_add_asset(a): SYNTAX must be one of sdas, ca65, 64tass, acme, dasm, xa, pasmo, z80asm, gas, not "
      "'nasm'"},
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "build/zorez")); }},
    {"syntax_of_the_c_form", {{"a.bin", Tile}}, "zorez_add_asset(a INPUT a.bin FORM c SYNTAX acme)",
     {"zorez_add_asset(a): SYNTAX names the assembler of FORM asm, not of FORM c"},
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "build/zorez")); }},
    {"name_that_is_no_identifier", {{"a.bin", Tile}}, "zorez_add_asset(my-pic INPUT a.bin FORM c)",
     {"zorez_add_asset(my-pic): the name must be a C identifier (letters, digits and _, not starting with a "
      "digit): it names the asset's array and its macros"},
     [](const TempDir&) {}},
    // Tile packs into 12 bytes; its first stretch that fits, AAAAAB, into 8.
    {"asset_larger_than_its_bank", {{"a.bin", Tile}}, "zorez_add_asset(a INPUT a.bin FORM c BANK 1 BANK_SIZE 8)",
     {"zorez_add_asset(a): its stream of 12 bytes does not fit in a bank of 8 bytes: give SPLIT to cut it into "
      "parts that each fit"},
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "build/zorez")); }},
    {"split_larger_than_the_bank", {{"a.bin", Tile}},
     "zorez_add_asset(a INPUT a.bin FORM bin BANK 1 BANK_SIZE 8 SPLIT 9)",
     {"zorez_add_asset(a): SPLIT 9 is larger than the bank of 8 bytes, so a part could cross the bank's end"},
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "build/zorez")); }},
    // Each A alone fits in 5 bytes, 0x80 at byte 6 does not.
    {"split_too_small", {{"a.bin", Tile}}, "zorez_add_asset(a INPUT a.bin FORM asm BANK 1 SPLIT 5)",
     {"zorez_add_asset(a): SPLIT 5 is too small: the part from byte 6 packs into no fewer than 6 bytes, end marker "
      "included"},
     [](const TempDir& dir) { EXPECT_FALSE(FileExists(dir / "build/zorez")); }},
    {"bank_size_without_a_bank", {{"a.bin", Tile}}, "zorez_add_asset(a INPUT a.bin FORM c BANK_SIZE 8192)",
     {"zorez_add_asset(a): BANK_SIZE belongs to the asset's bank: give BANK too"}, [](const TempDir&) {}},
    {"split_of_a_missing_input", {}, "zorez_add_asset(a INPUT a.bin FORM c SPLIT 8)",
     {"zorez_add_asset(a): INPUT a.bin is not there as CMake configures, and SPLIT cuts the asset then: make the "
      "input before, or leave SPLIT out"},
     [](const TempDir&) {}},
    {"part_named_as_another_asset", {{"a.bin", Tile}},
     "zorez_add_asset(a_1 INPUT a.bin FORM c)\nzorez_add_asset(a INPUT a.bin FORM c SPLIT 8)",
     {"zorez_add_asset(a): ", "names its part a_1, and a_1 in ", "gives its asset that name, in capitals A_1: name "
                                                                   "them apart"},
     [](const TempDir&) {}},
};

class CMakeCalls : public testing::TestWithParam<CMakeCase> {};

TEST_P(CMakeCalls, configure_should_refuse_the_call_with_its_reason)
{
    SKIP_UNLESS_TOOLS("apt-get install -y cmake make", "cmake", "make");
    const CMakeCase& c = GetParam();
    TempDir dir;
    WriteFiles(dir, c.files);
    WriteFile(dir / "CMakeLists.txt", std::string("cmake_minimum_required(VERSION 3.25)\nproject(calls LANGUAGES NONE)\n"
                                                  "find_package(zorez CONFIG REQUIRED)\n") +
                                          c.calls + "\nzorez_asset_sources(all)\nadd_custom_target(assets ALL DEPENDS ${all})\n");
    const RunResult configured =
        Build({"cmake", "-G", "Unix Makefiles", "-S", dir.path, "-B", dir / "build", "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR});
    // CMake breaks a long message into lines, which it indents.
    std::string shown = configured.out + configured.err;
    shown = std::regex_replace(shown, std::regex("\n +"), " ");
    EXPECT_NE(configured.exitCode, 0) << shown;
    for (const char* part : c.refusal)
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in\n" << shown;
    if (configured.exitCode == 0)
        Build({"cmake", "--build", dir / "build"});
    c.check(dir);
}

INSTANTIATE_TEST_SUITE_P(Calls, CMakeCalls, testing::ValuesIn(CMakeCases),
                         [](const testing::TestParamInfo<CMakeCase>& info) { return info.param.name; });

// A folder of assets in one call, and the files of every asset of the
// folder collected at once.
TEST(AssetFolder, every_file_of_the_folder_should_be_an_asset_and_every_asset_should_be_collected)
{
    SKIP_UNLESS_TOOLS("apt-get install -y cmake make", "cmake", "make");
    TempDir dir;
    WriteFiles(dir, {{"gfx/b.bin", Varied(9, 200)}, {"gfx/a.bin", Tile}, {"gfx/notes.txt", "not an asset"},
                     {"logo.bin", Varied(10, 90)}});
    WriteFile(dir / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\nproject(folder LANGUAGES NONE)\n"
              "find_package(zorez CONFIG REQUIRED)\n"
              "zorez_add_asset(logo INPUT logo.bin FORM asm)\n"
              "zorez_add_assets(FOLDER gfx FORM bin SOURCES gfx)\n"
              "zorez_asset_sources(all)\n"
              "file(WRITE ${CMAKE_BINARY_DIR}/sources.txt \"gfx=${gfx}\\nb=${b_SOURCES}\\nall=${all}\\n\")\n"
              "add_custom_target(assets ALL DEPENDS ${all})\n");
    const RunResult configured =
        Build({"cmake", "-G", "Unix Makefiles", "-S", dir.path, "-B", dir / "build", "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR});
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    const RunResult build = Build({"cmake", "--build", dir / "build"});
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    const std::string at = dir / "build/zorez/";
    const std::string a = at + "a.zez;" + at + "a.ca65.s;" + at + "a.h", b = at + "b.zez;" + at + "b.ca65.s;" + at + "b.h";
    EXPECT_EQ(ReadFile(dir / "build/sources.txt"), "gfx=" + a + ";" + b + "\nb=" + b + "\nall=" + at + "logo.s;" + at +
                                                        "logo.h;" + a + ";" + b + "\n");
    ASSERT_EQ(RunZorez({dir / "gfx/b.bin", dir / "b.zez", "0", "3"}).exitCode, 0);
    EXPECT_EQ(ReadFile(at + "b.zez"), ReadFile(dir / "b.zez"));
    EXPECT_FALSE(FileExists(at + "notes.h"));
}

// zorez_add_asset(... FORM asm SYNTAX x), and zorez_add_assets() with it:
// the build makes the file of the assembler, which <name>_SOURCES names.
struct SyntaxCall {
    const char* name;
    const char* call;
    std::vector<const char*> made;  // <name>_SOURCES, in build/zorez
};
void PrintTo(const SyntaxCall& c, std::ostream* os) { *os << c.name; }

const SyntaxCall SyntaxCalls[] = {
    {"sdas_spelled_out", "zorez_add_asset(a INPUT a.bin FORM asm SYNTAX sdas)", {"a.s", "a.h"}},
    {"ca65", "zorez_add_asset(a INPUT a.bin FORM asm SYNTAX ca65)", {"a.zez", "a.ca65.s", "a.h"}},
    {"acme", "zorez_add_asset(a INPUT a.bin FORM asm SYNTAX acme)", {"a.acme.a", "a.h"}},
    {"z80asm", "zorez_add_asset(a INPUT a.bin FORM asm SYNTAX z80asm)", {"a.z80asm.z80", "a.h"}},
    {"gas_for_a_folder", "zorez_add_assets(FOLDER gfx FORM asm SYNTAX gas PATTERN a.bin SOURCES gfx)",
     {"a.gas.s", "a.h"}},
    // Tile cut at 8 bytes: AAAAAB, then 0x80 C D.
    {"c_in_banks", "zorez_add_asset(a INPUT a.bin FORM c BANK 2 SPLIT 8)", {"a_0.c", "a_1.c", "a.h"}},
    {"sdas_in_banks", "zorez_add_asset(a INPUT a.bin FORM asm BANK 2 BANK_SIZE 8 SPLIT 8)", {"a_0.s", "a_1.s", "a.h"}},
    {"ca65_in_a_bank", "zorez_add_asset(a INPUT a.bin FORM bin BANK 1 SEGMENT PRG)", {"a.zez", "a.ca65.s", "a.h"}},
    {"acme_in_parts", "zorez_add_asset(a INPUT a.bin FORM asm SYNTAX acme SPLIT 8)",
     {"a.acme.a", "a_0.acme.a", "a_1.acme.a", "a.h"}},
};

class AssetSyntaxCalls : public testing::TestWithParam<SyntaxCall> {};

TEST_P(AssetSyntaxCalls, build_should_make_the_file_of_the_syntax)
{
    SKIP_UNLESS_TOOLS("apt-get install -y cmake make", "cmake", "make");
    const SyntaxCall& c = GetParam();
    TempDir dir;
    RunProgram({"/bin/mkdir", dir / "gfx"});
    WriteFile(dir / "a.bin", Tile);
    WriteFile(dir / "gfx/a.bin", Tile);
    WriteFile(dir / "CMakeLists.txt", std::string("cmake_minimum_required(VERSION 3.25)\nproject(syntax LANGUAGES NONE)\n"
                                                  "find_package(zorez CONFIG REQUIRED)\n") +
                                          c.call + "\nfile(WRITE ${CMAKE_BINARY_DIR}/sources.txt \"${a_SOURCES}\")\n"
                                                   "add_custom_target(assets ALL DEPENDS ${a_SOURCES})\n");
    const RunResult configured =
        Build({"cmake", "-G", "Unix Makefiles", "-S", dir.path, "-B", dir / "build", "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR});
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    const RunResult build = Build({"cmake", "--build", dir / "build"});
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    std::string sources;
    std::vector<std::string> expected;
    for (const char* file : c.made) {
        sources += (sources.empty() ? "" : ";") + dir / ("build/zorez/" + std::string(file));
        expected.push_back(file);
    }
    expected.push_back("a.log");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ReadFile(dir / "build/sources.txt"), sources);
    EXPECT_EQ(TempDir::Entries(dir / "build/zorez"), expected);
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, AssetSyntaxCalls, testing::ValuesIn(SyntaxCalls),
                         [](const testing::TestParamInfo<SyntaxCall>& info) { return info.param.name; });

// An asset cut into parts follows its input: CMake cuts it again as the
// build starts, and the parts' files and <name>_SOURCES follow; what is
// built unpacks, part after part, into the input.
TEST(BankedAssets, cmake_should_cut_the_asset_again_when_its_input_changes)
{
    SKIP_UNLESS_TOOLS("apt-get install -y cmake make", "cmake", "make");
    TempDir dir;
    WriteFile(dir / "a.bin", Varied(12, 2000));
    WriteFile(dir / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\nproject(banks LANGUAGES NONE)\n"
              "find_package(zorez CONFIG REQUIRED)\n"
              "zorez_add_asset(a INPUT a.bin FORM bin BANK 4 SPLIT 256)\n"
              "zorez_add_asset(b INPUT a.bin FORM c)\n"
              "file(WRITE ${CMAKE_BINARY_DIR}/sources.txt \"${a_SOURCES}\")\n"
              "add_custom_target(assets ALL DEPENDS ${a_SOURCES} ${b_SOURCES})\n");
    const RunResult configured =
        Build({"cmake", "-G", "Unix Makefiles", "-S", dir.path, "-B", dir / "build", "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR});
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    const auto check = [&](const Bytes& input) {
        const RunResult build = Build({"cmake", "--build", dir / "build"});
        ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
        const std::string header = ReadFile(dir / "build/zorez/a.h");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(header, m, std::regex("\n#define A_PARTS ([0-9]+)\n"))) << header;
        const int parts = std::stoi(m[1].str());
        EXPECT_GT(parts, 2);
        std::string sources;
        Bytes joined;
        for (int i = 0; i < parts; ++i) {
            const std::string stem = dir / ("build/zorez/a_" + std::to_string(i));
            sources += stem + ".zez;" + stem + ".ca65.s;";
            EXPECT_LE(ReadFile(stem + ".zez").size(), 256u);
            ASSERT_EQ(RunUnpack({stem + ".zez", dir / "back.bin"}).exitCode, 0);
            joined += ReadFile(dir / "back.bin");
        }
        EXPECT_EQ(ReadFile(dir / "build/sources.txt"), sources + dir / "build/zorez/a.h");
        EXPECT_EQ(joined, input);
    };
    check(Varied(12, 2000));
    const Bytes longer = Varied(13, 4000);
    WriteFile(dir / "a.bin", longer);
    check(longer);
}

// zorez.mk with a bank and SPLIT: the Makefile includes the parts'
// fragment, which make makes, restarting, and makes again when the asset
// or its options change; the parts' lists name what was made.
TEST(MakeInclude, parts_fragment_should_be_made_again_and_name_the_parts)
{
    SKIP_UNLESS_TOOLS(InstallHint, "make");
    TempDir dir;
    const auto build = [&](const Bytes& input, const std::string& split) {
        WriteFile(dir / "gfx/lvl.bin", input);
        WriteFile(dir / "Makefile", "ZOREZ_BANK_lvl = 6\nZOREZ_SPLIT_lvl = " + split + "\nZOREZ_BANK_SIZE = 512\n"
                                    "include " + StagedMakeInclude() + "\ninclude zorez/gfx/lvl.parts.mk\n"
                                    "all: $(lvl_SOURCES)\n\t@echo 'parts $(lvl_PARTS): $(lvl_NAMES), $(lvl_ZEZ)'\n");
        const RunResult made = Build({"make"}, dir.path);
        EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
        std::string expected = "parts ", names, streams;
        Bytes joined;
        int i = 0;
        for (; FileExists(dir / ("zorez/gfx/lvl_" + std::to_string(i) + ".zez")); ++i) {
            const std::string stream = "zorez/gfx/lvl_" + std::to_string(i) + ".zez";
            names += (i ? " lvl_" : "lvl_") + std::to_string(i);
            streams += (i ? " " : "") + stream;
            EXPECT_LE(ReadFile(dir / stream).size(), std::stoul(split));
            EXPECT_NE(ReadFile(dir / ("zorez/gfx/lvl_" + std::to_string(i) + ".c")).find("#pragma bank " +
                                                                                       std::to_string(6 + i) + "\n"),
                      std::string::npos);
            EXPECT_EQ(RunUnpack({dir / stream, dir / "back.bin"}).exitCode, 0);
            joined += ReadFile(dir / "back.bin");
        }
        EXPECT_NE(made.out.find(expected + std::to_string(i) + ": " + names + ", " + streams + "\n"), std::string::npos)
            << made.out;
        EXPECT_EQ(joined, input);
        return i;
    };
    RunProgram({"/bin/mkdir", dir / "gfx"});
    const int first = build(Varied(14, 3000), "300");
    EXPECT_GT(first, 2);
    // Fewer, larger parts; then a longer asset.
    const int larger = build(Varied(14, 3000), "500");
    EXPECT_LT(larger, first);
    EXPECT_GT(build(Varied(14, 9000), "500"), larger);
    // A bank too small for SPLIT stops the build with zorez-asset's line.
    WriteFile(dir / "Makefile", "ZOREZ_BANK_lvl = 6\nZOREZ_SPLIT_lvl = 500\nZOREZ_BANK_SIZE_lvl = 400\ninclude " +
                                    StagedMakeInclude() + "\ninclude zorez/gfx/lvl.parts.mk\nall: $(lvl_SOURCES)\n");
    const RunResult refused = Build({"make"}, dir.path);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.out.find("ERROR! :: lvl: SPLIT 500 is larger than the bank of 400 bytes, so a part could "
                               "cross the bank's end\n"),
              std::string::npos)
        << refused.out << refused.err;
}

// Where zorez_add_asset() takes its input from and puts what it makes.
struct Place {
    const char* name;
    const char* input;      // in the project's folder
    const char* outputDir;  // as written in the call; empty: none; @ stands for the test's folder
    const char* made;       // where the files must be; @ stands for the test's folder
};
void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

const Place Places[] = {
    {"default_output_dir", "a.bin", "", "@/build/zorez"},
    {"relative_output_dir", "a.bin", "gen/assets", "@/build/gen/assets"},
    {"absolute_output_dir", "a.bin", "@/elsewhere", "@/elsewhere"},
    {"input_in_a_folder", "gfx/a.bin", "", "@/build/zorez"},
    {"paths_with_blanks", "my gfx/a.bin", "my out", "@/build/my out"},
};

class AssetPlaces : public testing::TestWithParam<Place> {};

std::string InFolder(const std::string& text, const TempDir& dir)
{
    return text.empty() || text[0] != '@' ? text : dir.path + text.substr(1);
}

TEST_P(AssetPlaces, asset_should_be_made_where_the_call_says)
{
    SKIP_UNLESS_TOOLS("apt-get install -y cmake", "cmake");
    const Place& place = GetParam();
    TempDir dir;
    const std::string input = dir / place.input;
    RunProgram({"/bin/mkdir", "-p", input.substr(0, input.rfind('/'))});
    const Bytes data = Varied(6, 500);
    WriteFile(input, data);
    std::string call = std::string("zorez_add_asset(a INPUT \"") + place.input + "\" FORM bin";
    if (*place.outputDir)
        call += " OUTPUT_DIR \"" + InFolder(place.outputDir, dir) + "\"";
    WriteFile(dir / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(places LANGUAGES NONE)\n"
                                      "find_package(zorez CONFIG REQUIRED)\n" + call + ")\n"
                                      "add_custom_target(assets ALL DEPENDS ${a_SOURCES})\n");
    const RunResult configured =
        Build({"cmake", "-G", "Unix Makefiles", "-S", dir.path, "-B", dir / "build", "-DCMAKE_PREFIX_PATH=" ZOREZ_STAGE_DIR});
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    const RunResult build = Build({"cmake", "--build", dir / "build"});
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    ASSERT_EQ(RunZorez({input, dir / "expected.zez", "0", "3"}).exitCode, 0);
    const std::string made = InFolder(place.made, dir);
    EXPECT_EQ(ReadFile(made + "/a.zez"), ReadFile(dir / "expected.zez"));
    for (const char* file : {"a.ca65.s", "a.h", "a.log"})
        EXPECT_TRUE(FileExists(made + "/" + file)) << made << "/" << file;
}

INSTANTIATE_TEST_SUITE_P(Places, AssetPlaces, testing::ValuesIn(Places),
                         [](const testing::TestParamInfo<Place>& info) { return info.param.name; });

// The Makefile examples of the installed manual pages, as `man` shows
// them, pasted into a Makefile: they must build.
struct DocumentedRule {
    const char* name;
    const char* page;
    const char* firstLine;  // how the example begins
    const char* target;
    // Prepares the folder before make runs, checks it after.
    std::function<void(const TempDir&)> prepare;
    std::function<void(const TempDir&, const RunResult&)> check;
};
void PrintTo(const DocumentedRule& r, std::ostream* os) { *os << r.name; }

const Bytes Sprite = Varied(5, 768);

const DocumentedRule DocumentedRules[] = {
    {"zorez_page_packing_rule", "zorez", "%.inc: %.bin", "sprite.inc",
     [](const TempDir& dir) { WriteFile(dir / "sprite.bin", Sprite); },
     [](const TempDir& dir, const RunResult& made) {
         EXPECT_EQ(made.out, "") << "the run's text is shown only when it fails";
         ASSERT_EQ(RunUnpack({dir / "sprite.inc", dir / "back.bin"}).exitCode, 0);
         EXPECT_EQ(ReadFile(dir / "back.bin"), Sprite);
     }},
    {"zorez_page_make_include", "zorez", "ZOREZ_START_tiles", "tiles.rel",
     [](const TempDir& dir) { WriteFile(dir / "tiles.bin", Sprite); },
     [](const TempDir& dir, const RunResult&) {
         EXPECT_TRUE(FileExists(dir / "tiles.rel"));
         EXPECT_NE(ReadFile(dir / "zorez/tiles.log").find("Start offset at: 64\n"), std::string::npos)
             << "ZOREZ_START_tiles in decimal";
     }},
    {"unpack_page_check_rule", "zorez-unpack", "check: sprite.zez", "check",
     [](const TempDir& dir) {
         WriteFile(dir / "sprite.bin", Sprite);
         ASSERT_EQ(RunZorez({dir / "sprite.bin", dir / "sprite.zez", "0", "3"}).exitCode, 0);
     },
     [](const TempDir& dir, const RunResult&) {
         // And the check fails when the bytes differ.
         WriteFile(dir / "sprite.bin", Sprite + "!");
         EXPECT_NE(Build({"make", "check"}, dir.path).exitCode, 0);
     }},
};

class ManualPageRule : public testing::TestWithParam<DocumentedRule> {};

TEST_P(ManualPageRule, example_should_build_as_pasted_from_the_manual_page)
{
    const DocumentedRule& rule = GetParam();
    SKIP_UNLESS_TOOLS("apt-get install -y groff bsdextrautils make sdcc", "groff", "col", "make", "sdasz80");
    TempDir dir;
    const std::string page = std::string(ZOREZ_STAGE_DIR) + "/share/man/man1/" + rule.page + ".1.gz";
    ASSERT_TRUE(FileExists(page)) << page;
    const RunResult shown =
        RunProgram({"/bin/sh", "-c", "zcat '" + page + "' | LC_ALL=C.UTF-8 groff -man -Tutf8 2>/dev/null | col -bx"});
    ASSERT_EQ(shown.exitCode, 0);
    // The example: from its first line to the empty line after it, less
    // the page's indent.
    std::istringstream lines(shown.out);
    std::string makefile, line;
    size_t indent = std::string::npos;
    while (std::getline(lines, line)) {
        const size_t text = line.find_first_not_of(' ');
        if (indent == std::string::npos) {
            if (text != std::string::npos && line.compare(text, std::strlen(rule.firstLine), rule.firstLine) == 0)
                indent = text;
            else
                continue;
        }
        if (text == std::string::npos)
            break;
        makefile += line.substr(std::min(indent, text)) + "\n";
    }
    ASSERT_FALSE(makefile.empty()) << "no example that begins with " << rule.firstLine << " in\n" << shown.out;
    WriteFile(dir / "Makefile", makefile);
    rule.prepare(dir);
    const char* const path = std::getenv("PATH");
    const RunResult made = Build(
        {"/usr/bin/env", "PATH=" ZOREZ_STAGE_DIR "/bin:" + std::string(path ? path : "/usr/bin:/bin"), "make", rule.target},
        dir.path);
    ASSERT_EQ(made.exitCode, 0) << makefile << made.out << made.err;
    rule.check(dir, made);
}

// The Make include takes the programs installed beside it, by their
// Windows names in the Windows zip, and falls back to PATH.
TEST(MakeInclude, should_take_the_programs_installed_beside_it_windows_names_included)
{
    SKIP_UNLESS_TOOLS(InstallHint, "make");
    TempDir tree;
    RunProgram({"/bin/mkdir", "-p", tree / "bin", tree / "share/zorez"});
    WriteFile(tree / "share/zorez/zorez.mk", ReadFile(StagedMakeInclude()));
    WriteFile(tree / "bin/zorez.exe", "");
    WriteFile(tree / "bin/zorez-asset.exe", "");
    const RunResult shown = Build({"make", "-s", "-f", tree / "share/zorez/zorez.mk",
                                   "--eval=show: ; @echo $(ZOREZ) $(ZOREZ_UNPACK) $(ZOREZ_ASSET)", "show"},
                                  tree.path);
    ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    EXPECT_EQ(shown.out, tree / "bin/zorez.exe" + " zorez-unpack " + tree / "bin/zorez-asset.exe" + "\n");
}

INSTANTIATE_TEST_SUITE_P(Examples, ManualPageRule, testing::ValuesIn(DocumentedRules),
                         [](const testing::TestParamInfo<DocumentedRule>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Consumers, ConsumerProject, testing::ValuesIn(Consumers),
                         [](const testing::TestParamInfo<Consumer>& info) { return info.param.name; });

}  // namespace

// SPDX-License-Identifier: Zlib
// Banked cartridges that take their assets through the installed build
// integration, run on the emulated machines: an asset cut into parts, each
// in a bank of its own, unpacks part after part, each after switching to
// its bank, into the bytes it was made from.
//   tests/banked/gameboy: the CMake package, sdcc, an MBC5 cartridge in
//                         libmgba (tests/gb_run.c);
//   tests/banked/nes:     zorez.mk, ca65 and ld65, a UxROM cartridge in
//                         MAME's nes.

#include <gtest/gtest.h>

#include "banked_projects.h"
#include "game_boy.h"
#include "mame.h"
#include "support.h"

namespace {

const char* const GameBoyHint = "apt-get install -y cmake sdcc libmgba-dev";
const char* const NesHint = "apt-get install -y make cc65 mame mame-data";

// The asset cut into parts in both projects, then grown to take more
// banks, and the Game Boy's other asset, whole in a bank of its own.
const Bytes Big = MixedData(40960, 1);
const Bytes Bigger = MixedData(53248, 4);
const Bytes Small = MixedData(3000, 2);
const long Split = 6144;  // the projects' SPLIT
const unsigned long BankSize = 16384;

// What a project made of `big`: its header's figures.
struct Parts {
    long count = 0;
    long firstBank = 0;
    std::vector<long> sizes, unpackedSizes, banks;
};

Parts ReadParts(const std::string& header)
{
    const std::string text = ReadFile(header);
    Parts p;
    p.count = HeaderNumber(text, "BIG_PARTS");
    p.firstBank = HeaderNumber(text, "BIG_BANK");
    for (long i = 0; i < p.count && !testing::Test::HasFailure(); ++i) {
        const std::string part = "BIG_" + std::to_string(i);
        p.sizes.push_back(HeaderNumber(text, part + "_SIZE"));
        p.unpackedSizes.push_back(HeaderNumber(text, part + "_UNPACKED_SIZE"));
        p.banks.push_back(HeaderNumber(text, part + "_BANK"));
    }
    return p;
}

// Checks what every banked build must give `big`: three parts or more,
// each of at most SPLIT packed bytes and so within a bank, part i in bank
// `first` + i, their unpacked sizes adding up to the input's.
void ExpectPlan(const Parts& p, long first, const Bytes& input)
{
    EXPECT_GE(p.count, 3) << "the input should need three parts or more";
    EXPECT_EQ(p.firstBank, first);
    size_t total = 0;
    for (long i = 0; i < p.count; ++i) {
        SCOPED_TRACE(testing::Message() << "part " << i);
        EXPECT_GT(p.sizes.at(i), 4);
        EXPECT_LE(p.sizes.at(i), Split);
        EXPECT_EQ(p.banks.at(i), first + i);
        total += static_cast<size_t>(p.unpackedSizes.at(i));
    }
    EXPECT_EQ(total, input.size());
}

// Checks that each part's bank in `rom` (bank n at `base` + n * 16 KiB)
// begins with what the packer itself makes of the part's stretch of the
// input as a file of its own: a complete stream, whose runs end with the
// stretch. The stretches follow one another, each as long as its part's
// unpacked size, and each but the last is the longest that fits: one
// byte more would pack past SPLIT.
void ExpectStreamsAtTheirBanks(const Bytes& rom, size_t base, const Parts& p, const Bytes& input)
{
    TempDir dir;
    const std::string in = dir / "stretch.bin", out = dir / "part.zez";
    size_t from = 0;
    for (long i = 0; i < p.count; ++i) {
        SCOPED_TRACE(testing::Message() << "part " << i);
        const size_t length = static_cast<size_t>(p.unpackedSizes.at(i));
        ASSERT_LE(from + length, input.size());
        WriteFile(in, input.substr(from, length));
        const RunResult packed = RunZorez({in, out, "0", "3"});
        ASSERT_EQ(packed.exitCode, 0) << packed.out;
        const Bytes stream = ReadFile(out);
        EXPECT_EQ(static_cast<long>(stream.size()), p.sizes.at(i));
        const size_t at = base + static_cast<size_t>(p.banks.at(i)) * BankSize;
        ASSERT_LE(at + stream.size(), rom.size());
        EXPECT_TRUE(rom.compare(at, stream.size(), stream) == 0) << "not at the start of bank " << p.banks.at(i);
        if (i + 1 < p.count) {
            WriteFile(in, input.substr(from, length + 1));
            const RunResult longer = RunZorez({in, out, "0", "3"});
            ASSERT_EQ(longer.exitCode, 0) << longer.out;
            EXPECT_GT(static_cast<long>(ReadFile(out).size()), Split) << "the part should take all that fits";
        }
        from += length;
    }
}

// --- The Game Boy ----------------------------------------------------------

// Checks the cartridge built in `built` from `input`: the plan, each
// part's stream at the start of its bank, and every stream unpacked in
// the machine; returns the number of parts.
long CheckGameBoy(const std::string& built, const Bytes& input)
{
    const Parts parts = ReadParts(built + "/zorez/big.h");
    if (testing::Test::HasFailure())
        return 0;
    ExpectPlan(parts, 2, input);
    EXPECT_EQ(HeaderNumber(ReadFile(built + "/zorez/small.h"), "SMALL_BANK"), 1);
    const Bytes rom = ReadFile(built + "/banked.gb");
    EXPECT_GE(rom.size(), (parts.firstBank + parts.count) * BankSize) << "the cartridge should hold every bank";
    ExpectStreamsAtTheirBanks(rom, 0, parts, input);

    // Each stream went into a cartridge RAM bank of its own (8 KiB each):
    // the parts in 0 on, then small. The words at $FF90 say where each
    // one's output ended.
    const long streams = parts.count + 1;
    std::vector<std::string> args = {built + "/banked.gb", "--frames", "600", "--until", "0xff82",
                                     "--dump", "0xff90", std::to_string(2 * streams)};
    for (long bank = 0; bank < streams; ++bank)
        args.insert(args.end(), {"--bank", std::to_string(bank), "--dump", "0xa000", "8192"});
    const GameBoyRun run = RunGameBoy(ZOREZ_GB_RUN, args);
    EXPECT_EQ(run.result.exitCode, 0) << "the program should say it is done\n" << run.result.out << run.result.err;
    const std::vector<GameBoyDump>& dumps = run.dumps;
    EXPECT_EQ(dumps.size(), static_cast<size_t>(1 + streams)) << run.result.out;
    if (testing::Test::HasFailure())
        return 0;

    Bytes whole;
    for (long i = 0; i < streams; ++i) {
        SCOPED_TRACE(testing::Message() << (i < parts.count ? "part " + std::to_string(i) : std::string("small")));
        const unsigned end = Word(dumps[0].bytes, 2 * static_cast<size_t>(i));
        EXPECT_GE(end, 0xA000u);
        EXPECT_LE(end, 0xC000u) << "a stream's output should stay in its RAM bank";
        if (end < 0xA000u || end > 0xC000u)
            return 0;
        const Bytes out = dumps.at(1 + static_cast<size_t>(i)).bytes.substr(0, end - 0xA000);
        if (i < parts.count) {
            EXPECT_EQ(static_cast<long>(out.size()), parts.unpackedSizes.at(i));
            whole += out;
        } else {
            EXPECT_EQ(out, Small) << Mismatch(out, Small);
        }
    }
    EXPECT_EQ(whole.size(), input.size());
    EXPECT_TRUE(whole == input) << Mismatch(whole, input);
    return parts.count;
}

TEST(BankedGameBoy, each_part_should_unpack_from_its_bank_and_give_the_input_back_whole_also_once_it_grows)
{
    if (std::string(ZOREZ_GB_RUN).empty())
        GTEST_SKIP() << "the libmgba runner was not built (no libmgba); " << GameBoyHint;
    SKIP_UNLESS_TOOLS(GameBoyHint, "cmake", "make", "sdcc", "sdasgb", "makebin");
    TempDir dir;
    const std::string project = CopyBankedProjects(dir, {{"big", Big}, {"small", Small}});
    ASSERT_FALSE(HasFailure());
    const std::string built = dir / "build";
    const RunResult configured =
        Build({"cmake", "-G", "Unix Makefiles", "-S", project + "/gameboy", "-B", built, StagedPrefixOption()});
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    const RunResult build = Build({"cmake", "--build", built, "-j2"});
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    const long parts = CheckGameBoy(built, Big);
    ASSERT_FALSE(HasFailure());

    // A grown input takes more banks: the build alone configures again,
    // links the new banks and unpacks them all.
    WriteFile(project + "/assets/big.bin", Bigger);
    const RunResult again = Build({"cmake", "--build", built, "-j2"});
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_GT(CheckGameBoy(built, Bigger), parts);
}

// --- The NES ---------------------------------------------------------------

// The program hands over after each part (tests/banked/nes/main.s): the
// script writes the bytes from $6000 to where the part ended into
// part_<n>.bin, n from 1, acknowledges, and ends the run when all are done.
const char* const HandOver = R"(
local seen = 0
zorez_each_frame(function()
  local ready = zorez_cpu:read_u8(0x0200)
  if ready == seen then return end
  if ready == 0xFF then zorez_end(0) end
  local ended = zorez_cpu:read_u8(0x0202) + 256 * zorez_cpu:read_u8(0x0203)
  if ended < 0x6000 or ended > 0x8000 then zorez_end(4) end
  zorez_dump(zorez_cpu, 0x6000, ended - 0x6000, "part_" .. ready .. ".bin")
  seen = ready
  zorez_cpu:write_u8(0x0201, ready)
end)
)";

// Checks the cartridge made in `built` from `input`: the plan, each
// part's stream at the start of its bank in the cartridge (after its
// 16-byte header), and every part unpacked in the machine; returns the
// number of parts.
long CheckNes(const std::string& built, const Bytes& input)
{
    const Parts parts = ReadParts(built + "/zorez/big.h");
    if (testing::Test::HasFailure())
        return 0;
    ExpectPlan(parts, 1, input);
    const Bytes rom = ReadFile(built + "/banked.nes");
    EXPECT_EQ(rom.size(), 16 + 16 * BankSize);
    if (rom.size() != 16 + 16 * BankSize)
        return 0;
    ExpectStreamsAtTheirBanks(rom, 16, parts, input);

    TempDir mame;
    WriteFile(mame / "banked.nes", rom);
    const MameRun run = RunMame(mame, "nes", "banked.nes", HandOver, 600);
    EXPECT_TRUE(run.ended) << run.result.out << run.result.err;
    EXPECT_EQ(run.status, 0) << run.result.out;
    if (testing::Test::HasFailure())
        return 0;
    Bytes whole;
    for (long i = 0; i < parts.count; ++i) {
        SCOPED_TRACE(testing::Message() << "part " << i);
        const Bytes out = ReadFile(mame / ("part_" + std::to_string(i + 1) + ".bin"));
        EXPECT_EQ(static_cast<long>(out.size()), parts.unpackedSizes.at(i));
        whole += out;
    }
    EXPECT_FALSE(FileExists(mame / ("part_" + std::to_string(parts.count + 1) + ".bin")));
    EXPECT_EQ(whole.size(), input.size());
    EXPECT_TRUE(whole == input) << Mismatch(whole, input);
    return parts.count;
}

TEST(BankedNes, each_part_should_unpack_after_its_bank_is_switched_in_and_give_the_input_back_whole_also_once_it_grows)
{
    SKIP_UNLESS_TOOLS(NesHint, "make", "ca65", "ld65");
    SKIP_IF_MISSING(MameMissing("nes"));
    TempDir dir;
    const std::string project = CopyBankedProjects(dir, {{"big", Big}});
    ASSERT_FALSE(HasFailure());
    const std::string built = project + "/nes";
    const RunResult build = Build({"make", "-j2", "ZOREZ_MK=" + StagedMakeInclude()}, built);
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    const long parts = CheckNes(built, Big);
    ASSERT_FALSE(HasFailure());

    // A grown input takes more banks: make remakes the parts' list,
    // starts again with it and assembles the program for the new parts.
    WriteFile(project + "/assets/big.bin", Bigger);
    const RunResult again = Build({"make", "-j2", "ZOREZ_MK=" + StagedMakeInclude()}, built);
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_GT(CheckNes(built, Bigger), parts);
}

}  // namespace

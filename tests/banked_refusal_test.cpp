// SPDX-License-Identifier: Zlib
// An asset given a bank and no SPLIT, through the installed CMake package
// (tests/banked/refused): one whose stream fits in the bank configures
// and builds into that bank; one whose stream does not is refused when
// CMake configures, with the asset, its packed size and the bank's size.
#include <gtest/gtest.h>

#include "banked_projects.h"
#include "support.h"

namespace {

struct Case {
    const char* name;
    Bytes input;
    const char* bankSize;  // empty: the default, 16384
    bool fits;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Letters pack into their own bytes and the 4 of the end marker.
const Case Cases[] = {
    {"mixed_data_well_within_the_default_bank", MixedData(12000, 3), "", true},
    {"a_stream_of_exactly_the_default_bank", Letters(16380), "", true},
    {"a_stream_one_byte_past_the_default_bank", Letters(16381), "", false},
    {"mixed_data_of_several_banks", MixedData(40960, 1), "", false},
    {"a_stream_of_exactly_a_bank_of_8192", Letters(8188), "8192", true},
    {"mixed_data_past_a_bank_of_8192", MixedData(12000, 3), "8192", false},
};

class BankedRefusal : public testing::TestWithParam<Case> {};

TEST_P(BankedRefusal, cmake_should_configure_an_asset_that_fits_its_bank_and_refuse_one_that_does_not)
{
    SKIP_UNLESS_TOOLS("apt-get install -y cmake make", "cmake", "make");
    const Case& c = GetParam();
    TempDir dir;
    const std::string project = CopyBankedProjects(dir, {{"level", c.input}});
    ASSERT_FALSE(HasFailure());

    // The packed size, from the packer itself.
    const RunResult packed = RunZorez({project + "/assets/level.bin", dir / "level.zez", "0", "3"});
    ASSERT_EQ(packed.exitCode, 0) << packed.out;
    const size_t size = ReadFile(dir / "level.zez").size();
    const std::string bankSize = *c.bankSize ? c.bankSize : "16384";
    ASSERT_EQ(size <= std::stoul(bankSize), c.fits) << "the case's input should " << (c.fits ? "" : "not ") << "fit";

    const std::string built = dir / "build";
    const RunResult configured = Build({"cmake", "-G", "Unix Makefiles", "-S", project + "/refused", "-B", built,
                                        StagedPrefixOption(), std::string("-DLEVEL_BANK_SIZE=") + c.bankSize});
    // zorez-asset's words, after the call's name, as the package's
    // messages all begin.
    const std::string refusal = "zorez_add_asset(level): its stream of " + std::to_string(size) + " bytes does not fit in a bank of " +
                                bankSize + " bytes: give SPLIT to cut it into parts that each fit";
    if (!c.fits) {
        EXPECT_NE(configured.exitCode, 0) << configured.out << configured.err;
        EXPECT_NE(OneLine(configured.err).find(refusal), std::string::npos) << configured.err;
        EXPECT_FALSE(FileExists(built + "/Makefile")) << "nothing should be generated";
        return;
    }
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    EXPECT_EQ(OneLine(configured.err).find("does not fit"), std::string::npos) << configured.err;
    const RunResult build = Build({"cmake", "--build", built});
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    EXPECT_NE(ReadFile(built + "/zorez/level.c").find("#pragma bank 3\n"), std::string::npos);
    const std::string header = ReadFile(built + "/zorez/level.h");
    EXPECT_EQ(HeaderNumber(header, "LEVEL_BANK"), 3);
    EXPECT_EQ(HeaderNumber(header, "LEVEL_SIZE"), static_cast<long>(size));
}

// The function's own argument names are no business of the caller's: cache
// entries that happen to share them change nothing the call does not give.
TEST(BankedAssets, cmake_should_ignore_cache_entries_named_like_the_arguments_it_was_not_given)
{
    SKIP_UNLESS_TOOLS("apt-get install -y cmake make", "cmake", "make");
    TempDir dir;
    const std::string project = CopyBankedProjects(dir, {{"level", MixedData(12000, 3)}});
    ASSERT_FALSE(HasFailure());
    const RunResult packed = RunZorez({project + "/assets/level.bin", dir / "level.zez", "0", "3"});
    ASSERT_EQ(packed.exitCode, 0) << packed.out;
    const size_t size = ReadFile(dir / "level.zez").size();

    const std::string built = dir / "build";
    std::vector<std::string> configure = {"cmake", "-G", "Unix Makefiles", "-S", project + "/refused", "-B", built,
                                          StagedPrefixOption(), "-DLEVEL_BANK_SIZE="};
    for (const char* entry : {"BANK_SIZE=1", "SPLIT=8", "START=5", "END=9", "SEGMENT=PRG", "OUTPUT_DIR=elsewhere",
                              "SYNTAX=acme"}) {
        configure.push_back(std::string("-DASSET_") + entry);
        configure.push_back(std::string("-D_ZOREZ_ASSET_") + entry);
    }
    const RunResult configured = Build(configure);
    ASSERT_EQ(configured.exitCode, 0) << configured.out << configured.err;
    const RunResult build = Build({"cmake", "--build", built});
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    const std::string header = ReadFile(built + "/zorez/level.h");
    EXPECT_EQ(HeaderNumber(header, "LEVEL_SIZE"), static_cast<long>(size));
    EXPECT_EQ(HeaderNumber(header, "LEVEL_UNPACKED_SIZE"), 12000);
    EXPECT_EQ(HeaderNumber(header, "LEVEL_BANK"), 3);
}

INSTANTIATE_TEST_SUITE_P(Assets, BankedRefusal, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace

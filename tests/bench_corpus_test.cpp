// SPDX-License-Identifier: Zlib
// The corpus of real files that the target benchmarks measure: the
// builder must make every file at its size, from the installed packages,
// and the same bytes on every run.
#include <cctype>

#include <gtest/gtest.h>

#include "support.h"

namespace {

struct CorpusFile {
    const char* name;
    size_t size;
};

void PrintTo(const CorpusFile& f, std::ostream* os) { *os << f.name; }

// 256 glyphs of 8, 14 and 16 rows a byte each; 16 KiB ROMs (the MSX1
// main ROM has 32 KiB); Spectrum screens of 6144 bitmap and 768
// attribute bytes.
const CorpusFile Files[] = {
    {"font8x8.bin", 256 * 8},
    {"font8x14.bin", 256 * 14},
    {"font8x16.bin", 256 * 16},
    {"opense.rom", 16384},
    {"cbios_main_msx1.rom", 32768},
    {"cbios_basic.rom", 16384},
    {"cbios_sub.rom", 16384},
    {"cbios_logo_msx1.rom", 16384},
    {"cbios_music.rom", 16384},
    {"cbios_disk.rom", 16384},
    {"screen_fuse.scr", 6144 + 768},
    {"screen_image-x-generic.scr", 6144 + 768},
};

// The packages that the builder finds missing, one a line; empty when all
// are there.
std::string MissingPackages()
{
    const RunResult check = RunProgram({"/bin/bash", ZOREZ_REAL_CORPUS_SCRIPT, "--missing"});
    return check.exitCode == 0 ? check.out : "(the builder's check failed) " + check.out + check.err;
}

// Runs the builder into the folder; fails the test when it fails.
void BuildCorpus(const std::string& folder)
{
    const RunResult r = RunProgram({"/bin/bash", ZOREZ_REAL_CORPUS_SCRIPT, folder});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << "the builder prints nothing but errors";
}

class RealCorpus : public testing::Test {
protected:
    TempDir dir;

    void SetUp() override
    {
        const std::string missing = MissingPackages();
        if (!missing.empty())
            GTEST_SKIP() << "packages missing for the corpus (apt-get install -y each):\n" << missing;
        BuildCorpus(dir.path);
    }
};

class RealCorpusFile : public RealCorpus, public testing::WithParamInterface<CorpusFile> {};

TEST_P(RealCorpusFile, builder_should_make_the_file_at_its_size)
{
    const std::string path = dir / GetParam().name;
    ASSERT_TRUE(FileExists(path)) << path;
    const Bytes bytes = ReadFile(path);
    EXPECT_EQ(bytes.size(), GetParam().size);
    EXPECT_NE(bytes.find_first_not_of(bytes[0]), Bytes::npos) << "a file of one byte value";
}

TEST_F(RealCorpus, builder_should_make_the_same_bytes_again)
{
    TempDir again;
    BuildCorpus(again.path);
    EXPECT_EQ(again.Entries(), dir.Entries());
    for (const std::string& name : dir.Entries())
        EXPECT_EQ(ReadFile(again / name), ReadFile(dir / name)) << name;
}

TEST_F(RealCorpus, screen_attributes_should_be_paper_colours_over_black_ink_without_flash)
{
    for (const char* name : {"screen_fuse.scr", "screen_image-x-generic.scr"}) {
        const Bytes screen = ReadFile(dir / name);
        ASSERT_EQ(screen.size(), 6912u) << name;
        for (size_t i = 6144; i < screen.size(); ++i) {
            const unsigned a = static_cast<unsigned char>(screen[i]);
            ASSERT_EQ(a & 0x87u, 0u) << name << ": attribute " << i - 6144 << " is " << a;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RealCorpusFile, testing::ValuesIn(Files),
                         [](const testing::TestParamInfo<CorpusFile>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace

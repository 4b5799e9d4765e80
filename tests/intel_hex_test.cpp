// SPDX-License-Identifier: Zlib
// The Intel HEX writer that the tests and the target benchmarks share:
// its records, read back by the tests' reader, and write_ihx, which the
// benchmarks run on their streams.
#include <gtest/gtest.h>

#include "intel_hex.h"
#include "support.h"

namespace {

// Records worked out by hand from the form: a count, an address, a type,
// the data and a checksum that brings the sum of the bytes to 0 mod 256.
struct Records {
    const char* name;
    Bytes image;
    unsigned base;
    std::string text;
};

void PrintTo(const Records& r, std::ostream* os)
{
    *os << r.name;
}

class IntelHexRecords : public testing::TestWithParam<Records> {};

TEST_P(IntelHexRecords, writer_should_give_these_records)
{
    EXPECT_EQ(IntelHex(GetParam().image, GetParam().base), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Images, IntelHexRecords,
    testing::Values(
        Records{"empty_image_is_the_end_record_alone", "", 0x1000, ":00000001FF\n"},
        Records{"three_bytes_at_0030", "\x02\x33\x7a", 0x0030, ":0300300002337A1E\n:00000001FF\n"},
        Records{"sixteen_bytes_fill_one_record", Counting(0, 15), 0x1000,
                ":10100000000102030405060708090A0B0C0D0E0F68\n:00000001FF\n"},
        Records{"the_seventeenth_byte_starts_a_record", Counting(0, 16), 0x1000,
                ":10100000000102030405060708090A0B0C0D0E0F68\n:0110100010CF\n:00000001FF\n"},
        Records{"a_record_ending_at_ffff", Bytes(2, '\xff'), 0xfffe, ":02FFFE00FFFF03\n:00000001FF\n"}),
    [](const testing::TestParamInfo<Records>& info) { return std::string(info.param.name); });

TEST(IntelHex, reader_should_place_what_the_writer_wrote)
{
    TempDir dir;
    const Bytes image = RandomBytes(1000);
    WriteIntelHex(dir / "image.ihx", image, 0x1000);
    EXPECT_EQ(Mismatch(ReadIntelHex(dir / "image.ihx"), Bytes(0x1000, '\0') + image), "");
}

TEST(WriteIhx, should_write_the_file_as_the_tests_write_it)
{
    TempDir dir;
    const Bytes image = RandomBytes(300);
    WriteFile(dir / "stream.zez", image);
    const RunResult r = RunProgram({ZOREZ_WRITE_IHX, dir / "stream.zez", "0x1000", dir / "stream.ihx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadFile(dir / "stream.ihx"), IntelHex(image, 0x1000));
}

// What write_ihx must refuse, with a message on standard error that names
// what it refused, and no output.
struct Refusal {
    const char* name;
    std::vector<std::string> args;  // "{dir}/" stands for the test's folder
    std::string named;              // in the message
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

class WriteIhxRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(WriteIhxRefusals, should_refuse_and_write_nothing)
{
    TempDir dir;
    WriteFile(dir / "in.bin", "AB");
    WriteFile(dir / "big.bin", Bytes(0x1001, 'A'));
    auto inDir = [&](std::string s) {
        const std::string mark = "{dir}/";
        return s.rfind(mark, 0) == 0 ? dir / s.substr(mark.size()) : s;
    };
    std::vector<std::string> argv = {ZOREZ_WRITE_IHX};
    for (const std::string& a : GetParam().args)
        argv.push_back(inDir(a));
    const RunResult r = RunProgram(argv);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(inDir(GetParam().named)), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir / "out.ihx"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteIhxRefusals,
    testing::Values(
        Refusal{"missing_input", {"{dir}/none.bin", "0", "{dir}/out.ihx"}, "{dir}/none.bin"},
        Refusal{"address_past_64_kib", {"{dir}/in.bin", "0x10000", "{dir}/out.ihx"}, "0x10000"},
        Refusal{"address_with_trailing_text", {"{dir}/in.bin", "12k", "{dir}/out.ihx"}, "12k"},
        Refusal{"image_past_64_kib", {"{dir}/big.bin", "0xf000", "{dir}/out.ihx"}, "{dir}/big.bin"},
        Refusal{"output_folder_missing", {"{dir}/in.bin", "0", "{dir}/no/out.ihx"}, "{dir}/no/out.ihx"},
        Refusal{"too_few_arguments", {"{dir}/in.bin", "0"}, "usage: write_ihx"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace

// SPDX-License-Identifier: Zlib
// zorez-unpack on real files: every form zorez writes comes back as the
// packed bytes, malformed input is refused with the offset of the fault,
// and the printed margin is enough to unpack in place.
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "support.h"
#include "zorez_depack.h"

namespace {

const int Failed = 255;

Bytes GraphicsLike(std::mt19937& random, size_t size)
{
    Bytes data;
    std::uniform_int_distribution<int> shape(0, 5), byte(0, 255), runLength(2, 600);
    while (data.size() < size) {
        switch (shape(random)) {
        case 0: case 1: data.append(static_cast<size_t>(runLength(random)), static_cast<char>(byte(random))); break;
        case 2: data.append(static_cast<size_t>(shape(random) + 1), '\x80'); break;
        default:
            for (int i = shape(random) * 3; i >= 0; --i)
                data += static_cast<char>(byte(random));
        }
    }
    data.resize(size);
    return data;
}

// The number in the line "In-place margin: N bytes".
long PrintedMargin(const std::string& console)
{
    const std::string label = "In-place margin: ";
    const size_t at = console.find(label);
    return at == std::string::npos ? -1 : std::stol(console.substr(at + label.size()));
}

class Unpack : public testing::Test {
protected:
    TempDir dir;
    std::string in = dir / "in.bin", packed = dir / "packed", out = dir / "out.bin";
};

TEST_F(Unpack, should_give_back_what_zorez_packed_in_every_mode)
{
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        const Bytes data = GraphicsLike(random, random() % 5000);
        WriteFile(in, data);
        const size_t length = data.size();
        const size_t start = length ? random() % length : 0;
        const size_t end = start + random() % (length - start + 1);
        for (const char* mode : {"1", "2", "3"}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode);
            ASSERT_EQ(RunZorez({in, packed, std::to_string(start), mode, std::to_string(end)}).exitCode, 0);
            const RunResult r = RunUnpack({packed, out});
            ASSERT_EQ(r.exitCode, 0) << r.out;
            ASSERT_EQ(r.err, "");
            const Bytes unpacked = ReadFile(out);
            ASSERT_GE(unpacked.size(), end - start);
            ASSERT_LE(unpacked.size(), end - start + 250);
            ASSERT_EQ(unpacked, data.substr(start, unpacked.size()));
            const char* form = *mode == '1' ? "ASM listing" : *mode == '2' ? "C listing" : "binary stream";
            EXPECT_NE(r.out.find(std::string("(") + form + ", "), std::string::npos) << r.out;
        }
    }
}

TEST_F(Unpack, should_report_what_it_did)
{
    WriteFile(in, "AAAAAB");
    ASSERT_EQ(RunZorez({in, packed, "0", "3"}).exitCode, 0);
    const RunResult r = RunUnpack({packed, out});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Unpacked " + packed + " (binary stream, 8 bytes) into " + out +
                         " : 6 bytes\nIn-place margin: 4 bytes\n");
    EXPECT_EQ(ReadFile(out), "AAAAAB");
}

TEST_F(Unpack, should_print_a_margin_that_unpacks_in_place)
{
    std::mt19937 random(23);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const Bytes data = GraphicsLike(random, random() % 4000);
        WriteFile(in, data);
        ASSERT_EQ(RunZorez({in, packed, "0", "3"}).exitCode, 0);
        const RunResult r = RunUnpack({packed, out});
        const long margin = PrintedMargin(r.out);
        ASSERT_GE(margin, 4) << r.out;
        const Bytes stream = ReadFile(packed);

        // The packed data at the end of an area of the unpacked size plus
        // the margin; the area starts where the unpacked bytes go.
        std::vector<unsigned char> area(data.size() + static_cast<size_t>(margin));
        unsigned char* const packedAt = area.data() + area.size() - stream.size();
        memcpy(packedAt, stream.data(), stream.size());
        ASSERT_EQ(zorez_depack(packedAt, area.data()), area.data() + data.size());
        ASSERT_EQ(Bytes(reinterpret_cast<char*>(area.data()), data.size()), data);

        memcpy(packedAt, stream.data(), stream.size());
        size_t read = 0, written = 0;
        ASSERT_EQ(zorez_depack_checked(packedAt, stream.size(), area.data(), data.size(), &read, &written),
                  ZOREZ_DEPACK_DONE);
        ASSERT_EQ(Bytes(reinterpret_cast<char*>(area.data()), data.size()), data);
    }
}

struct Refusal {
    const char* name;
    Bytes packed;
    std::string message;  // after "ERROR! :: ", with {in} for the packed file's path
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class UnpackRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(UnpackRefusal, should_name_the_fault_and_keep_the_earlier_output)
{
    TempDir dir;
    const std::string packed = dir / "packed", out = dir / "out.bin";
    WriteFile(packed, GetParam().packed);
    WriteFile(out, "earlier");
    const RunResult r = RunUnpack({packed, out});
    std::string message = GetParam().message;
    message.replace(message.find("{in}"), 4, packed);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, "ERROR! :: " + message + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(out), "earlier");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.bin", "packed"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackRefusal,
    testing::Values(
        Refusal{"empty_file", "", "Bad stream : {in} : the stream ends without an end marker, at offset 0"},
        Refusal{"no_end_marker", "ABC\x80\x05" "A",
                "Bad stream : {in} : the stream ends without an end marker, at offset 6"},
        Refusal{"run_cut_short", "AB\x80\x05", "Bad stream : {in} : the stream ends without an end marker, at offset 2"},
        Refusal{"count_of_one", Bytes("AB\x80\x01" "C\x80\xff\x80\xff", 9),
                "Bad stream : {in} : 80 01 is no token, at offset 2"},
        Refusal{"count_of_253", Bytes("\x80\xfd" "C\x80\xff\x80\xff", 7),
                "Bad stream : {in} : 80 FD is no token, at offset 0"},
        Refusal{"broken_end_marker", Bytes("A\x80\xff\x41\xff", 5),
                "Bad stream : {in} : 80 FF is not followed by 80 FF, at offset 1"},
        Refusal{"bytes_after_the_end", Bytes("A\x80\xff\x80\xffZZ", 7),
                "Bad stream : {in} : 2 bytes after the end marker, at offset 5"},
        Refusal{"listing_with_junk", "\n.db #0x41,#0x80,#0xff,#0x80,#0xff\nnop\n",
                "Bad listing : {in} : line 3 holds no value"},
        Refusal{"listing_without_end", "\n 0x41, 0x42,",
                "Bad stream : {in} : the stream ends without an end marker, at offset 2"},
        Refusal{"listing_with_a_bad_token", "\n.db #0x80,#0xfe,#0x80,#0xff,#0x80,#0xff",
                "Bad stream : {in} : 80 FE is no token, at offset 0"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(Unpack, should_refuse_to_write_over_its_input)
{
    WriteFile(in, "AAAAAB");
    ASSERT_EQ(RunZorez({in, packed, "0", "3"}).exitCode, 0);
    const Bytes stream = ReadFile(packed);
    ASSERT_EQ(symlink("packed", (dir / "link").c_str()), 0);
    for (const std::string& same : {packed, dir / "link", dir / "./packed"}) {
        const RunResult r = RunUnpack({packed, same});
        EXPECT_EQ(r.exitCode, Failed);
        EXPECT_EQ(r.out, "ERROR! :: Output file is the input file : " + same + "\n");
        EXPECT_EQ(ReadFile(packed), stream);
    }
}

TEST_F(Unpack, should_refuse_a_missing_input_a_wrong_call_and_a_full_disk)
{
    WriteFile(out, "earlier");
    RunResult r = RunUnpack({dir / "missing", out});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, "ERROR! :: Cannot open File : " + (dir / "missing") + "\n");
    EXPECT_EQ(ReadFile(out), "earlier");

    r = RunUnpack({out});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << r.out;

    if (TestingWindowsBuild())
        return;  // there is no /dev/full
    WriteFile(in, std::string(5000, 'x') + "yz");
    ASSERT_EQ(RunZorez({in, packed, "0", "3"}).exitCode, 0);
    r = RunUnpack({packed, "/dev/full"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, "ERROR! :: Cannot write file : /dev/full : No space left on device\n");
}

}  // namespace

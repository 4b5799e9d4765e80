// SPDX-License-Identifier: Zlib
// The ZOR-EZ stream as the scanner and the binary writer produce it.
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "encoder.h"
#include "pack.h"
#include "sink.h"

namespace {

// Exercises packing in binary mode: a table of inputs with their exact expected streams, ranges
// that must be refused with no output, and 400 random ranges packed and unpacked again. A last
// test checks the globals that SetExportMode leaves behind. The mode is shared state, so the test
// that calls EncodeRange directly sets it beforehand, while the others hand it to Pack.
const int Binary = 3;

// The count must not be negative: the cast would turn it into a huge size.
Bytes Repeat(int count, char c) { return Bytes(static_cast<size_t>(count), c); }

struct StreamCase {
    const char* name;
    Bytes input;
    int32_t start, end;  // end -1: the input's length
    Bytes stream;
};
// GoogleTest finds this overload by argument type and prints the case's name in place of the
// struct's contents.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }


class StreamShould : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamShould, hold_exactly_these_bytes)
{
    const StreamCase& c = GetParam();
    // Any negative end becomes the input's length, not only -1: the case given as 100 to -7 runs
    // as 100 to 3, which is still empty because the start lies past the end.
    const int32_t end = c.end < 0 ? static_cast<int32_t>(c.input.size()) : c.end;
    EXPECT_EQ(Pack(c.input, Binary, c.start, end), c.stream);
}

// In these vectors 0x80 followed by a count of 2 to 251 and a byte is a run, and 0x80 followed by
// 0 is a single literal 0x80. 252 equal bytes therefore give a run of 251 and one literal. A run
// is measured to the end of the data, not of the range: "ABBBBBBC" from 0 to 2 still yields all
// six B's.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamShould,
    testing::Values(
        StreamCase{"empty_range", "", 0, -1, EndMarker},
        StreamCase{"start_past_end", "ABC", 3, 1, EndMarker},
        StreamCase{"start_equal_to_end", "ABC", 1, 1, EndMarker},
        StreamCase{"empty_with_offsets_outside", "ABC", 100, -7, EndMarker},
        StreamCase{"five_equal_bytes", "AAAAA", 0, -1, Hex({0x80, 5, 0x41}) + EndMarker},
        StreamCase{"three_literals", "ABC", 0, -1, "ABC" + EndMarker},
        StreamCase{"lone_marker_byte", Hex({0x80}), 0, -1, Hex({0x80, 0}) + EndMarker},
        StreamCase{"two_marker_bytes", Hex({0x80, 0x80}), 0, -1, Hex({0x80, 2, 0x80}) + EndMarker},
        StreamCase{"three_marker_bytes", Hex({0x80, 0x80, 0x80}), 0, -1, Hex({0x80, 3, 0x80}) + EndMarker},
        StreamCase{"marker_then_literal", Hex({0x80, 0x41}), 0, -1, Hex({0x80, 0, 0x41}) + EndMarker},
        StreamCase{"literal_then_marker_last", Hex({0x41, 0x80}), 0, -1, Hex({0x41, 0x80, 0}) + EndMarker},
        StreamCase{"pair_is_a_run", "AAB", 0, -1, Hex({0x80, 2, 0x41, 0x42}) + EndMarker},
        StreamCase{"pair_at_the_end", "ABB", 0, -1, Hex({0x41, 0x80, 2, 0x42}) + EndMarker},
        StreamCase{"two_literals", "AB", 0, -1, "AB" + EndMarker},
        StreamCase{"longest_run", Repeat(251, 'A') + "B", 0, -1, Hex({0x80, 251, 0x41, 0x42}) + EndMarker},
        StreamCase{"run_split_at_251", Repeat(300, 'A'), 0, -1,
                   Hex({0x80, 251, 0x41, 0x80, 49, 0x41}) + EndMarker},
        StreamCase{"one_byte_left_after_a_split", Repeat(252, 'A'), 0, -1,
                   Hex({0x80, 251, 0x41, 0x41}) + EndMarker},
        StreamCase{"run_of_128_marker_bytes", Repeat(128, '\x80') + "A", 0, -1,
                   Hex({0x80, 0x80, 0x80, 0x41}) + EndMarker},
        StreamCase{"marker_left_after_a_split", Repeat(252, '\x80'), 0, -1,
                   Hex({0x80, 251, 0x80, 0x80, 0}) + EndMarker},
        StreamCase{"range_inside_the_data", "ABCDEFG", 2, 5, "CDE" + EndMarker},
        StreamCase{"run_carried_past_the_end_offset", "ABBBBBBC", 0, 2,
                   Hex({0x41, 0x80, 6, 0x42}) + EndMarker},
        StreamCase{"run_measured_to_the_data_end", "XAAAA", 1, 2, Hex({0x80, 4, 0x41}) + EndMarker},
        StreamCase{"range_ending_on_a_lone_byte", "ABCC", 0, 3, "AB" + Hex({0x80, 2, 0x43}) + EndMarker},
        StreamCase{"zero_bytes", Repeat(3, '\0'), 0, -1, Hex({0x80, 3, 0}) + EndMarker}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(Scanner, should_refuse_a_range_reaching_outside_the_data_and_write_nothing)
{
    const unsigned char data[] = {'A', 'B', 'C'};
    // Each range is non-empty and reaches at least one byte outside the three; for the INT32_MIN
    // to INT32_MAX pair, end minus start would not fit in 32 bits.
    struct { int32_t start, end; } outside[] = {
        {-1, 3}, {0, 4}, {-1, 0}, {3, 4}, {INT32_MIN, INT32_MAX}, {2, INT32_MAX}};
    for (const auto& range : outside) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        SetExportMode(Binary);
        EXPECT_FALSE(EncodeRange(data, 3, range.start, range.end, out))
            << range.start << ".." << range.end;
        // The size and the buffer are dependable only after a flush or close, and the buffer is
        // the caller's to free.
        fclose(out);
        EXPECT_EQ(size, 0u);
        free(text);
    }
    EXPECT_TRUE(RangeInsideData(3, 0, 3));
    EXPECT_TRUE(RangeInsideData(0, 0, 0));
    // A start past the end makes an empty range, which counts as inside whatever its offsets.
    EXPECT_TRUE(RangeInsideData(3, 5, -5));
}


TEST(Stream, should_stand_for_the_range_and_what_a_run_carries_past_it)
{
    // The fixed seed gives the same sequence of random numbers on every run, so a failing round
    // can be repeated.
    std::mt19937 random(20261222);
    for (int round = 0; round < 400; ++round) {
        const Bytes data = RunRichInput(random, random() % 2000);
        const int32_t length = static_cast<int32_t>(data.size());
        const int32_t start = length ? static_cast<int32_t>(random() % (length + 1)) : 0;
        // The modulus is at least 1, even when start equals length, so end falls between start and
        // length and empty ranges occur too.
        const int32_t end = start + static_cast<int32_t>(random() % (length - start + 1));
        const Bytes stream = Pack(data, Binary, start, end);
        const Bytes unpacked = Unpack(stream);
        ASSERT_GE(unpacked.size(), static_cast<size_t>(end - start));
        // The worst case is a run of 251 that begins on the range's last byte and carries 250
        // bytes past it.
        ASSERT_LE(unpacked.size(), static_cast<size_t>(end - start) + 250);
        // substr stops at the end of the data, so a stream unpacking to more than the data holds
        // fails here on length.
        ASSERT_EQ(unpacked, data.substr(start, unpacked.size())) << "round " << round;
        // Greedy and never merged: no token could have swallowed more.
        if (unpacked.size() > static_cast<size_t>(end - start)) {
            // Only a run can pass the end, and it began inside the range, so its byte is also the
            // range's last.
            ASSERT_EQ(unpacked.back(), data[end - 1]);
        }
    }
}

TEST(ExportMode, should_keep_the_low_8_bits_and_fall_back_to_asm)
{
    // 257 is 0x101, whose low byte 1 selects format 1; -1 and INT32_MAX both have the low byte
    // 255, which is no format and falls back to 1.
    struct { int argument; unsigned char format; char prefix; } cases[] = {
        {1, 1, '#'}, {2, 2, ' '}, {3, 3, '#'}, {0, 1, '#'}, {4, 1, '#'}, {-1, 1, '#'},
        {257, 1, '#'}, {258, 2, ' '}, {259, 3, '#'}, {INT32_MAX, 1, '#'}};
    for (const auto& c : cases) {
        SetExportMode(c.argument);
        EXPECT_EQ(format, c.format) << c.argument;
        if (c.format != 3) {
            EXPECT_EQ(NumCar, c.prefix) << c.argument;
        }
        EXPECT_EQ(cpt, 0);
        EXPECT_EQ(flag, 0);
    }
}

}  // namespace

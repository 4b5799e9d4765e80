// SPDX-License-Identifier: Zlib
// The C depacker: what it refuses, that it stays inside its buffers, and
// that it gives back what the packer packed, in place too.
#include <cstring>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "pack.h"
#include "zorez_depack.h"

namespace {

// Runs zorez_depack_checked and zorez_depack over hand-made, packed and random streams.
// DepackChecked calls the checked one on heap buffers and returns its result, counts and output,
// which a table of cases and the random rounds compare with what they expect. The rounds that use
// zorez_depack first measure with a null destination, because it is given no capacity and needs a
// buffer already known to be large enough.
const int Binary = 3;


// Heap copies of exactly the size asked for, so that AddressSanitizer
// catches a read or write one byte past either.
std::unique_ptr<unsigned char[]> ExactCopy(const Bytes& bytes)
{
    std::unique_ptr<unsigned char[]> copy(new unsigned char[bytes.size() ? bytes.size() : 1]);
    memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

struct Checked {
    zorez_depack_result result;
    size_t read, written;
    Bytes data;
};

Checked DepackChecked(const Bytes& stream, size_t capacity)
{
    auto src = ExactCopy(stream);
    std::unique_ptr<unsigned char[]> dst(new unsigned char[capacity ? capacity : 1]);
    Checked c;
    c.result = zorez_depack_checked(src.get(), stream.size(), dst.get(), capacity, &c.read, &c.written);
    // The reported count decides how much is copied, so after a refusal data holds just the bytes
    // written before the decoder stopped.
    c.data.assign(reinterpret_cast<char*>(dst.get()), c.written);
    return c;
}

// The name becomes part of the test's name, so it must be unique in the table and use just
// letters, digits and underscores.
struct DecoderCase {
    const char* name;
    Bytes stream;
    size_t capacity;
    zorez_depack_result result;
    size_t read, written;
};

void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

class CheckedDecoderShould : public testing::TestWithParam<DecoderCase> {};

TEST_P(CheckedDecoderShould, give_this_result_and_these_counts)
{
    const DecoderCase& c = GetParam();
    const Checked got = DepackChecked(c.stream, c.capacity);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.read, c.read);
    EXPECT_EQ(got.written, c.written);
}

// After a refusal both counts stand at the start of the refused token: 0x41 0x80 0xFF gives 1 read
// and 1 written. A run is refused whole: with 1 byte written and room for 5, a run of 5 would need
// 6, so none of it counts. In unpack_every_token 1 + 2 + 3 bytes of tokens and 4 of end marker
// make 10 read, for 1 + 1 + 3 = 5 written.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckedDecoderShould,
    testing::Values(
        DecoderCase{"unpack_an_empty_stream", EndMarker, 0, ZOREZ_DEPACK_DONE, 4, 0},
        DecoderCase{"unpack_every_token", Hex({0x41, 0x80, 0, 0x80, 3, 0x80}) + EndMarker, 5,
                    ZOREZ_DEPACK_DONE, 10, 5},
        DecoderCase{"stop_at_the_end_marker", EndMarker + "junk", 0, ZOREZ_DEPACK_DONE, 4, 0},
        DecoderCase{"refuse_nothing_at_all", "", 10, ZOREZ_DEPACK_TRUNCATED, 0, 0},
        DecoderCase{"refuse_a_stream_without_end", "AB", 10, ZOREZ_DEPACK_TRUNCATED, 2, 2},
        DecoderCase{"refuse_a_lone_marker", Hex({0x41, 0x80}), 10, ZOREZ_DEPACK_TRUNCATED, 1, 1},
        DecoderCase{"refuse_a_run_without_value", Hex({0x80, 5}), 10, ZOREZ_DEPACK_TRUNCATED, 0, 0},
        DecoderCase{"refuse_half_an_end_marker", Hex({0x41, 0x80, 0xFF}), 10, ZOREZ_DEPACK_TRUNCATED, 1, 1},
        DecoderCase{"refuse_three_quarters_of_an_end_marker", Hex({0x80, 0xFF, 0x80}), 10,
                    ZOREZ_DEPACK_TRUNCATED, 0, 0},
        DecoderCase{"refuse_count_1", Hex({0x41, 0x80, 1, 0x41}) + EndMarker, 10,
                    ZOREZ_DEPACK_BAD_TOKEN, 1, 1},
        DecoderCase{"refuse_count_252", Hex({0x80, 252, 0x41}) + EndMarker, 300,
                    ZOREZ_DEPACK_BAD_TOKEN, 0, 0},
        DecoderCase{"refuse_count_254", Hex({0x80, 254, 0x41}) + EndMarker, 300,
                    ZOREZ_DEPACK_BAD_TOKEN, 0, 0},
        DecoderCase{"refuse_a_broken_end_marker", Hex({0x80, 0xFF, 0x80, 0xFE}), 10,
                    ZOREZ_DEPACK_BAD_TOKEN, 0, 0},
        DecoderCase{"refuse_a_run_too_long_for_the_room", Hex({0x41, 0x80, 5, 0x42}) + EndMarker, 5,
                    ZOREZ_DEPACK_OUTPUT_FULL, 1, 1},
        DecoderCase{"refuse_a_literal_with_no_room", Hex({0x41, 0x42}) + EndMarker, 1,
                    ZOREZ_DEPACK_OUTPUT_FULL, 1, 1},
        DecoderCase{"refuse_an_escape_with_no_room", Hex({0x80, 0}) + EndMarker, 0,
                    ZOREZ_DEPACK_OUTPUT_FULL, 0, 0}),
    [](const testing::TestParamInfo<DecoderCase>& info) { return info.param.name; });

// A capacity of 0 does not count as full when the destination is null. The run gives 251 bytes,
// the escape 1 and the literal 1, hence 253; a count of 252 is already refused in the table above.
TEST(CheckedDecoder, should_measure_without_writing_when_given_no_destination)
{
    const Bytes stream = Hex({0x80, 251, 0x41, 0x80, 0, 0x42}) + EndMarker;
    size_t read = 0, written = 0;
    EXPECT_EQ(zorez_depack_checked(reinterpret_cast<const unsigned char*>(stream.data()),
                                   stream.size(), nullptr, 0, &read, &written),
              ZOREZ_DEPACK_DONE);
    EXPECT_EQ(read, stream.size());
    EXPECT_EQ(written, 253u);
}


TEST(Depackers, should_give_back_the_range_and_what_a_run_carried_past_it)
{
    std::mt19937 random(3);
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        const Bytes data = RunRichInput(random, random() % 3000);
        const int32_t length = static_cast<int32_t>(data.size());
        const int32_t start = length ? static_cast<int32_t>(random() % length) : 0;
        // Both extremes can occur: with length 10 and start 4 the remainder is 0 to 6, so end goes
        // from 4, an empty range, to 10.
        const int32_t end = start + static_cast<int32_t>(random() % (length - start + 1));
        const Bytes stream = Pack(data, Binary, start, end);

        size_t read = 0, size = 0;
        const auto src = ExactCopy(stream);
        ASSERT_EQ(zorez_depack_checked(src.get(), stream.size(), nullptr, 0, &read, &size),
                  ZOREZ_DEPACK_DONE);
        const Checked checked = DepackChecked(stream, size);
        ASSERT_EQ(checked.result, ZOREZ_DEPACK_DONE);
        ASSERT_EQ(checked.read, stream.size());
        ASSERT_GE(checked.data.size(), static_cast<size_t>(end - start));
        // A run that crosses end is unpacked whole, so the output may be longer than the range;
        // the extra bytes must still be those that follow in data. substr stops at the end of
        // data, so output that goes past it fails as well.
        ASSERT_EQ(checked.data, data.substr(start, checked.data.size()));

        std::unique_ptr<unsigned char[]> dst(new unsigned char[size + 1]);
        const unsigned char* last = zorez_depack(src.get(), dst.get());
        ASSERT_EQ(static_cast<size_t>(last - dst.get()), size);
        ASSERT_EQ(Bytes(reinterpret_cast<char*>(dst.get()), size), checked.data);

        // One byte less room is refused, never overrun.
        if (size > 0) {
            ASSERT_EQ(DepackChecked(stream, size - 1).result, ZOREZ_DEPACK_OUTPUT_FULL);
        }
    }
}

TEST(CheckedDecoder, should_refuse_every_truncation_and_stay_inside_any_bytes)
{
    std::mt19937 random(5);
    const Bytes stream = Pack(RunRichInput(random, 2000), Binary);
    // Starts with nothing and stops one byte short of the whole stream, the one length that must
    // succeed.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        const Checked got = DepackChecked(stream.substr(0, cut), 1 << 16);
        ASSERT_NE(got.result, ZOREZ_DEPACK_DONE) << "cut at " << cut;
    }
    // Any bytes: the decoder ends, inside both buffers (AddressSanitizer
    // watches), with counts that make sense.
    for (int round = 0; round < 3000; ++round) {
        // Up to 63 bytes, with about a quarter forced to 0x80: evenly drawn bytes would hold the
        // token marker once in 256 and seldom test more than literals.
        Bytes junk;
        for (int n = random() % 64; n > 0; --n)
            junk += static_cast<char>(random() % 4 == 0 ? 0x80 : random());
        const size_t capacity = random() % 300;
        const Checked got = DepackChecked(junk, capacity);
        ASSERT_LE(got.read, junk.size());
        ASSERT_LE(got.written, capacity);
    }
}

}  // namespace

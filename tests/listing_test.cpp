// SPDX-License-Identifier: Zlib
// The ASM and C text listings: their exact text, and the layout rules
// over many generated inputs.
#include <random>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "listing.h"
#include "pack.h"
#include "sink.h"

namespace {

const int Asm = 1, C = 2, Binary = 3;

// The listed form of the bytes from..to: "#0x00,#0x01" or " 0x00, 0x01".
std::string Values(int mode, int from, int to)
{
    std::ostringstream text;
    for (int v = from; v <= to; ++v) {
        char value[8];
        snprintf(value, sizeof value, "%c0x%02x", mode == Asm ? '#' : ' ', v);
        text << (v == from ? "" : ",") << value;
    }
    return text.str();
}

struct ListingCase {
    const char* name;
    Bytes input;
    int mode;
    std::string listing;
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }


class ListingShould : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingShould, read_exactly)
{
    EXPECT_EQ(Pack(GetParam().input, GetParam().mode), GetParam().listing);
}

const std::string AsmEnd = "#0x80,#0xff,#0x80,#0xff";
const std::string CEnd = " 0x80, 0xff, 0x80, 0xff";

INSTANTIATE_TEST_SUITE_P(
    Cases, ListingShould,
    testing::Values(
        ListingCase{"asm_empty", "", Asm, "\n.db " + AsmEnd},
        ListingCase{"c_empty", "", C, "\n" + CEnd},
        ListingCase{"asm_three_literals", "ABC", Asm, "\n.db #0x41,#0x42,#0x43," + AsmEnd},
        ListingCase{"c_three_literals", "ABC", C, "\n 0x41, 0x42, 0x43," + CEnd},
        ListingCase{"asm_one_run", "AAAAA", Asm, "\n.db #0x80,#0x05,#0x41," + AsmEnd},
        ListingCase{"asm_sixteen_literals", Counting(0, 15), Asm,
                    "\n.db " + Values(Asm, 0, 15) + "\n.db " + AsmEnd},
        ListingCase{"c_sixteen_literals", Counting(0, 15), C,
                    "\n" + Values(C, 0, 15) + ",\n" + CEnd},
        ListingCase{"asm_fifteen_literals_share_the_end_marker_line", Counting(0, 14), Asm,
                    "\n.db " + Values(Asm, 0, 14) + "," + AsmEnd},
        ListingCase{"asm_seventeen_literals", Counting(0, 16), Asm,
                    "\n.db " + Values(Asm, 0, 15) + "\n.db #0x10," + AsmEnd},
        ListingCase{"asm_run_split_after_its_count", Counting(0, 13) + "ZZZZ", Asm,
                    "\n.db " + Values(Asm, 0, 13) + ",#0x80,#0x04\n.db #0x5a," + AsmEnd},
        ListingCase{"c_run_split_after_its_marker", Counting(0, 14) + "ZZZZ", C,
                    "\n" + Values(C, 0, 14) + ", 0x80,\n 0x04, 0x5a," + CEnd},
        ListingCase{"asm_run_ending_a_line", Counting(0, 12) + "ZZZZ", Asm,
                    "\n.db " + Values(Asm, 0, 12) + ",#0x80,#0x04,#0x5a\n.db " + AsmEnd},
        ListingCase{"asm_escape_pair_makes_a_line_of_17", Counting(0, 14) + "\x80Q", Asm,
                    "\n.db " + Values(Asm, 0, 14) + ",#0x80,#0x00\n.db #0x51," + AsmEnd},
        ListingCase{"c_escape_pair_makes_a_line_of_17", Counting(0, 14) + "\x80Q", C,
                    "\n" + Values(C, 0, 14) + ", 0x80, 0x00,\n 0x51," + CEnd}),
    [](const testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The layout every listing keeps, whatever the input.
void ExpectLayout(const std::string& listing, int mode, const Bytes& stream)
{
    ASSERT_FALSE(listing.empty());
    EXPECT_EQ(listing[0], '\n');
    EXPECT_NE(listing.back(), '\n');
    EXPECT_EQ(listing.find('\r'), std::string::npos);
    EXPECT_EQ(ListedValues(listing, mode), stream);

    const std::vector<std::string> lines = Lines(listing.substr(1));
    size_t listed = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const bool last = n + 1 == lines.size();
        const std::string first = mode == Asm ? ".db #0x" : " 0x";
        ASSERT_EQ(line.compare(0, first.size(), first), 0) << line;
        const bool endsWithComma = line.back() == ',';
        EXPECT_EQ(endsWithComma, mode == C && !last) << line;
        const size_t values = ListedValues(line, mode).size();
        if (last) {
            EXPECT_GE(values, 4u) << line;
            EXPECT_LE(values, 19u) << line;
        } else if (values == 17) {
            // Only an escape pair whose marker was the 16th value.
            EXPECT_EQ(stream.substr(listed + 15, 2), Bytes("\x80\x00", 2)) << line;
        } else {
            EXPECT_EQ(values, 16u) << line;
        }
        listed += values;
    }
}

TEST(Listing, should_list_the_binary_stream_in_lines_of_sixteen)
{
    std::mt19937 random(8);
    std::uniform_int_distribution<int> shape(0, 9), byte(0, 255), length(1, 300);
    for (int round = 0; round < 300; ++round) {
        Bytes data;
        const size_t size = random() % 1500;
        while (data.size() < size) {
            const int s = shape(random);
            const char value = s < 2 ? '\x80' : static_cast<char>(byte(random));
            data.append(s < 5 ? 1 : static_cast<size_t>(s < 8 ? 2 + s % 3 : length(random)), value);
        }
        const Bytes stream = Pack(data, Binary);
        for (int mode : {Asm, C}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " mode " << mode);
            ExpectLayout(Pack(data, mode), mode, stream);
            if (HasFatalFailure())
                return;
        }
    }
}

// The writers hand their text on in blocks of 1 MiB: listings several
// times that size, of literals and of runs, keep every rule across them.
TEST(Listing, should_keep_the_layout_in_listings_far_larger_than_a_block_of_text)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const size_t size : {size_t{700001}, size_t{1500007}}) {
        // stretches of random bytes between stretches rich in runs
        Bytes data;
        while (data.size() < size) {
            for (int k = 0; k < 4096; ++k)
                data += static_cast<char>(byte(random));
            data += RunRichInput(random, 4096);
        }
        data.resize(size);
        const Bytes stream = Pack(data, Binary);
        for (int mode : {Asm, C}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " mode " << mode);
            const Bytes listing = Pack(data, mode);
            EXPECT_GT(listing.size(), size_t{2} << 20);
            ExpectLayout(listing, mode, stream);
        }
    }
}

// What the writers' two building blocks put into a fresh listing of
// `mode` when `cpt` stands at `values` before them.
std::string Written(int mode, signed char values, void (*write)(FILE*))
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    SetExportMode(mode);
    cpt = values;
    write(out);
    FlushListing(out);
    fclose(out);
    std::string written(text, size);
    free(text);
    return written;
}

struct LineCheckCase {
    const char* name;
    int mode;
    signed char values;  // cpt before the check
    bool written;        // flag before the check
    std::string text;    // what it writes
    signed char after;   // cpt after it
};
void PrintTo(const LineCheckCase& c, std::ostream* os) { *os << c.name; }

class LineCheckShould : public testing::TestWithParam<LineCheckCase> {};

// The check between the values of a run token: a line break when nothing
// is on the line yet or it is full, else nothing.
TEST_P(LineCheckShould, break_the_line_only_when_it_is_empty_or_full)
{
    const LineCheckCase& c = GetParam();
    static bool written;
    written = c.written;
    EXPECT_EQ(Written(c.mode, c.values, [](FILE* out) { flag = written; checkline(out); }), c.text);
    EXPECT_EQ(cpt, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineCheckShould,
    testing::Values(LineCheckCase{"asm_empty_line", Asm, 0, false, "\n.db ", 0},
                    LineCheckCase{"c_nothing_written_yet_has_no_comma", C, 0, false, "\n", 0},
                    LineCheckCase{"c_after_a_full_line_has_its_comma", C, 16, true, ",\n", 0},
                    LineCheckCase{"asm_full_line", Asm, 16, true, "\n.db ", 0},
                    LineCheckCase{"asm_one_value_on_the_line", Asm, 1, true, "", 1},
                    LineCheckCase{"c_fifteen_values_on_the_line", C, 15, true, "", 15}),
    [](const testing::TestParamInfo<LineCheckCase>& info) { return info.param.name; });

// A value is "0x" and two lowercase digits of its low 8 bits, the first
// four characters of "0x%02x ": no prefix, no blank, no separator.
TEST(Listing, should_write_a_value_as_0x_and_two_lowercase_digits_of_its_low_byte)
{
    static int value;
    for (const int mode : {Asm, C}) {
        for (const auto& c : std::vector<std::pair<int, std::string>>{
                 {0x00, "0x00"}, {0x0a, "0x0a"}, {0xff, "0xff"}, {0x1ab, "0xab"}, {-1, "0xff"}}) {
            value = c.first;
            EXPECT_EQ(Written(mode, 3, [](FILE* out) { WriteToFileASM(value, out); }), c.second)
                << "mode " << mode << " value " << c.first;
            EXPECT_EQ(flag, 1);
            EXPECT_EQ(cpt, 3) << "the line counter belongs to the token writers";
        }
    }
}

}  // namespace

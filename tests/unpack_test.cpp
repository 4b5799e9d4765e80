// SPDX-License-Identifier: Zlib
// zorez-unpack on real files: every form zorez writes comes back as the
// packed bytes, whatever its line ends and from a pipe too, malformed
// input is refused with the place of the fault, the printed margin is
// enough to unpack in place, and a stream that expands far beyond the
// memory the program may have still unpacks whole.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "inputs.h"
#include "support.h"
#include "zorez_depack.h"

namespace {

// `count` runs of 251 bytes, run i of the value i % 256, without an end
// marker; RunsUnpacked gives the bytes they stand for.
Bytes Runs(size_t count)
{
    Bytes stream;
    for (size_t i = 0; i < count; ++i)
        stream += Bytes("\x80\xfb", 2) + static_cast<char>(i);
    return stream;
}

Bytes RunsUnpacked(size_t count)
{
    Bytes data;
    for (size_t i = 0; i < count; ++i)
        data.append(251, static_cast<char>(i));
    return data;
}

// Every LF in `text` replaced by `lineEnd`.
Bytes WithLineEnds(const Bytes& text, const std::string& lineEnd)
{
    Bytes result;
    for (char c : text)
        result += c == '\n' ? lineEnd : std::string(1, c);
    return result;
}

// The report of a run that unpacked `packed` (its form and size) into
// `out` (its size), as docs/zorez-unpack.md and its manual page show it.
std::string Report(const std::string& packed, const std::string& form, size_t packedSize,
                   const std::string& out, size_t size, long margin)
{
    return "Unpacked " + packed + " (" + form + ", " + std::to_string(packedSize) + " bytes) into " +
           out + " : " + std::to_string(size) + " bytes\nIn-place margin: " +
           std::to_string(margin) + " bytes\n";
}

// Runs zorez-unpack with the packed file coming through a pipe, as
// `cat packed | zorez-unpack /dev/stdin out`.
// The program is the one RunUnpack runs.
RunResult RunUnpackFromPipe(const std::string& packed, const std::string& out)
{
    return RunProgram(
        {"/bin/sh", "-c", "cat \"$1\" | \"$0\" /dev/stdin \"$2\"", UnpackProgram(), packed, out});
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
        const Bytes data = RunRichInput(random, random() % 5000);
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
    EXPECT_EQ(r.out, Report(packed, "binary stream", 8, out, 6, 4));
    EXPECT_EQ(ReadFile(out), "AAAAAB");
}

TEST_F(Unpack, should_print_a_margin_that_unpacks_in_place)
{
    std::mt19937 random(23);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Every tenth is long enough to be read and written in many blocks.
        const Bytes data = RunRichInput(random, round % 10 == 0 ? 400000 : random() % 4000);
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

// Inputs whose in-place margin is tight: with one byte less, a run's
// bytes land on stream bytes not yet read, and the bytes written there
// differ from them, so what comes out is wrong.
struct TightMargin {
    const char* name;
    Bytes data;
};

void PrintTo(const TightMargin& c, std::ostream* os) { *os << c.name; }

class UnpackInPlace : public testing::TestWithParam<TightMargin> {
protected:
    TempDir dir;
    std::string in = dir / "in.bin", packed = dir / "packed", out = dir / "out.bin";
};

// Unpacks `stream` in place: at the end of an area of `size` bytes plus
// `margin`, whose start is where the bytes go. Returns false where the
// stream does not fit, the decoder refuses what it then reads, or the
// bytes are not `expected`.
bool UnpacksInPlace(const Bytes& stream, const Bytes& expected, size_t margin)
{
    if (stream.size() > expected.size() + margin)
        return false;
    std::vector<unsigned char> area(expected.size() + margin);
    unsigned char* const packedAt = area.data() + area.size() - stream.size();
    memcpy(packedAt, stream.data(), stream.size());
    size_t read = 0, written = 0;
    return zorez_depack_checked(packedAt, stream.size(), area.data(), expected.size(), &read, &written) ==
               ZOREZ_DEPACK_DONE &&
           written == expected.size() && Bytes(reinterpret_cast<char*>(area.data()), written) == expected;
}

TEST_P(UnpackInPlace, should_need_every_byte_of_the_printed_margin)
{
    WriteFile(in, GetParam().data);
    ASSERT_EQ(RunZorez({in, packed, "0", "3"}).exitCode, 0);
    const RunResult r = RunUnpack({packed, out});
    const long margin = PrintedMargin(r.out);
    ASSERT_GE(margin, 4) << r.out;
    const Bytes stream = ReadFile(packed);
    EXPECT_TRUE(UnpacksInPlace(stream, GetParam().data, static_cast<size_t>(margin)));
    EXPECT_FALSE(UnpacksInPlace(stream, GetParam().data, static_cast<size_t>(margin) - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackInPlace,
    testing::Values(
        TightMargin{"literals_only", "ABCDEFGH"},
        TightMargin{"a_long_run_then_a_literal", Bytes(251, 'A') + "B"},
        TightMargin{"runs_then_literals", Bytes(300, 'A') + "XYZ" + Bytes(40, 'C') + "QRSTU"},
        TightMargin{"a_run_then_an_escaped_marker", Bytes(251, 'A') + "\x80" + "B"},
        TightMargin{"literals_then_a_run", "ABCDEFGH" + Bytes(200, 'Z') + "end"}),
    testing::PrintToStringParamName());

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
        Refusal{"one_byte_after_the_end", Bytes("A\x80\xff\x80\xffZ", 6),
                "Bad stream : {in} : 1 byte after the end marker, at offset 5"},
        Refusal{"bad_token_after_blocks_of_output", Runs(1000) + "\x80\xfd" "C" + EndMarker,
                "Bad stream : {in} : 80 FD is no token, at offset 3000"},
        Refusal{"no_end_marker_after_blocks_of_input", Runs(30000),
                "Bad stream : {in} : the stream ends without an end marker, at offset 90000"},
        Refusal{"broken_end_marker_across_blocks_of_input", Bytes(65534, 'A') + "\x80\xff\x41\xff",
                "Bad stream : {in} : 80 FF is not followed by 80 FF, at offset 65534"},
        Refusal{"listing_with_junk", "\n.db #0x41,#0x80,#0xff,#0x80,#0xff\nnop\n",
                "Bad listing : {in} : line 3, column 1 holds no value"},
        Refusal{"crlf_listing_with_junk", "\r\n.db #0x41,#0x80,#0xff,#0x80,#0xff\r\n  nop\r\n",
                "Bad listing : {in} : line 3, column 3 holds no value"},
        Refusal{"cr_listing_with_junk", "\r 0x41,\r 0x42,\r\r 0x4g",
                "Bad listing : {in} : line 5, column 2 holds no value"},
        Refusal{"listing_without_end", "\n 0x41, 0x42,",
                "Bad stream : {in} : the stream ends without an end marker, at line 2, column 13"},
        Refusal{"crlf_listing_cut_inside_a_run", "\r\n 0x41, 0x80,\r\n 0x05",
                "Bad stream : {in} : the stream ends without an end marker, at line 2, column 8"},
        Refusal{"listing_with_a_bad_token", "\n.db #0x80,#0xfe,#0x80,#0xff,#0x80,#0xff",
                "Bad stream : {in} : 80 FE is no token, at line 2, column 5"},
        Refusal{"crlf_listing_with_a_bad_token", "\r\n 0x41, 0x42,\r\n 0x80, 0xfd, 0x80, 0xff, 0x80, 0xff",
                "Bad stream : {in} : 80 FD is no token, at line 3, column 2"},
        Refusal{"crlf_listing_with_values_after_the_end", "\r\n 0x80, 0xff, 0x80, 0xff,\r\n\t0x41, 0x42",
                "Bad stream : {in} : 2 bytes after the end marker, at line 3, column 2"}),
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

// Text with no two equal bytes side by side and no 0x80: zorez packs it
// into literals only, so its stream is four bytes longer and the margin 4.
Bytes LiteralsOnly(const std::string& start, size_t size)
{
    Bytes text = start;
    for (size_t i = 0; text.size() < size; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

struct Form {
    const char* name;
    Bytes data;            // what zorez packs
    const char* mode;      // its export mode
    std::string lineEnd;   // what each LF of a listing becomes
    bool throughPipe;      // read as /dev/stdin from a pipe
    std::string form;      // as the report names it
};

void PrintTo(const Form& c, std::ostream* os) { *os << c.name; }

class UnpackForm : public testing::TestWithParam<Form> {};

// A listing is text that opens with a line break of any kind; a stream,
// even one that opens with a line break and holds text for long, is not.
TEST_P(UnpackForm, should_tell_a_listing_from_a_stream_whatever_its_line_ends)
{
    const Form& c = GetParam();
    if (c.throughPipe && TestingWindowsBuild())
        GTEST_SKIP() << "not on Windows: /dev/stdin is POSIX";
    TempDir dir;
    const std::string in = dir / "in.bin", packed = dir / "packed", out = dir / "out.bin";
    WriteFile(in, c.data);
    ASSERT_EQ(RunZorez({in, packed, "0", c.mode}).exitCode, 0);
    WriteFile(packed, WithLineEnds(ReadFile(packed), c.lineEnd));
    const RunResult r = c.throughPipe ? RunUnpackFromPipe(packed, out) : RunUnpack({packed, out});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, Report(c.throughPipe ? "/dev/stdin" : packed, c.form, c.data.size() + 4, out,
                            c.data.size(), 4));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(out), c.data);
}

const Bytes Sentence = LiteralsOnly("\nThe quick brown fox jumps over a lazy dog.\n", 100);
// Longer than what is looked at first in an input that cannot go back.
const Bytes LongText = LiteralsOnly("\n", 70000);

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackForm,
    testing::Values(
        Form{"asm_listing_with_lf", Sentence, "1", "\n", false, "ASM listing"},
        Form{"asm_listing_with_crlf", Sentence, "1", "\r\n", false, "ASM listing"},
        Form{"c_listing_with_crlf", Sentence, "2", "\r\n", false, "C listing"},
        Form{"c_listing_with_cr", Sentence, "2", "\r", false, "C listing"},
        Form{"crlf_listing_longer_than_the_look_ahead", LongText, "2", "\r\n", false, "C listing"},
        Form{"stream_opening_with_lf", Sentence, "3", "\n", false, "binary stream"},
        Form{"stream_opening_with_crlf", "\r" + Sentence, "3", "\n", false, "binary stream"},
        Form{"stream_of_text_longer_than_the_look_ahead", LongText, "3", "\n", false, "binary stream"},
        Form{"crlf_asm_listing_through_a_pipe", Sentence, "1", "\r\n", true, "ASM listing"},
        Form{"cr_c_listing_through_a_pipe", LongText, "2", "\r", true, "C listing"},
        Form{"stream_opening_with_lf_through_a_pipe", Sentence, "3", "\n", true, "binary stream"}),
    [](const testing::TestParamInfo<Form>& info) { return info.param.name; });

TEST(UnpackFromPipe, should_take_a_pipe_for_a_listing_when_its_first_64_KiB_are_text)
{
    if (TestingWindowsBuild())
        GTEST_SKIP() << "not on Windows: /dev/stdin is POSIX";
    TempDir dir;
    const std::string in = dir / "in.bin", packed = dir / "packed", out = dir / "out.bin";
    WriteFile(in, LongText);
    ASSERT_EQ(RunZorez({in, packed, "0", "3"}).exitCode, 0);
    WriteFile(out, "earlier");
    const RunResult r = RunUnpackFromPipe(packed, out);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, "ERROR! :: Bad listing : /dev/stdin : line 2, column 1 holds no value\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(out), "earlier");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out.bin", "packed"}));
}

struct Pressure {
    const char* name;
    rlim_t fileSizeLimit;  // RLIM_INFINITY: the output completes
};

void PrintTo(const Pressure& c, std::ostream* os) { *os << c.name; }

class UnpackUnderPressure : public testing::TestWithParam<Pressure> {};

// 128 MiB unpacked from a stream of 1.6 MB, with 32 MiB of address space:
// only an output written as it is decoded fits.
TEST_P(UnpackUnderPressure, should_unpack_far_more_than_its_address_space_or_fail_cleanly)
{
#ifdef ZOREZ_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve far more address space than the limit allows";
#endif
    if (TestingWindowsBuild())
        GTEST_SKIP() << "not on Windows: an address-space limit leaves Wine no room to start";
    TempDir dir;
    const std::string packed = dir / "packed", out = dir / "out.bin";
    const size_t runs = (128u << 20) / 251;
    WriteFile(packed, Runs(runs) + EndMarker);
    WriteFile(out, "earlier");
    RunOptions limits;
    limits.addressSpaceLimit = 32u << 20;
    limits.fileSizeLimit = GetParam().fileSizeLimit;
    const RunResult r = RunUnpack({packed, out}, limits);
    EXPECT_EQ(r.err, "");
    if (GetParam().fileSizeLimit == RLIM_INFINITY) {
        // Runs only: each writes ahead of what it read, and the end marker,
        // read last, needs its 4 bytes.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, Report(packed, "binary stream", 3 * runs + 4, out, 251 * runs, 4));
        const Bytes unpacked = ReadFile(out);
        EXPECT_EQ(unpacked.size(), 251 * runs);
        EXPECT_TRUE(unpacked == RunsUnpacked(runs)) << "the output differs from the runs";
    } else {
        EXPECT_EQ(r.exitCode, Failed);
        EXPECT_EQ(r.out, "ERROR! :: Cannot write file : " + out + " : File too large\n");
        EXPECT_EQ(ReadFile(out), "earlier");
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"out.bin", "packed"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnpackUnderPressure,
                         testing::Values(Pressure{"whole_output", RLIM_INFINITY},
                                         Pressure{"output_beyond_the_file_size_limit", 1u << 20}),
                         [](const testing::TestParamInfo<Pressure>& info) { return info.param.name; });

}  // namespace

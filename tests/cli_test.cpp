// SPDX-License-Identifier: Zlib
// The built zorez's command line on real files: its arguments, the three
// forms, the report, and the refusals, with whole output files, whole
// console text and exit status, and what every refusal leaves untouched.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// Each test writes an input file, runs the built program through Run and compares exit status,
// console text and output bytes with exact values. ZorezReport builds the text expected of a
// successful run; Banner plus one message, or plus UsageRest, builds that of a refusal. Where a
// refusal could damage an existing output, the test first puts Earlier at `out` and reads it back
// afterwards; folder listings then show that no stray file was left. The parameterized suites run
// one body over a table of named cases, all on the same ZorezRuns base.
const std::string UsageRest =
    " <input file> <output file> <start offset> <export mode> "
    "<optional:end econding>\n"
    "- input file is the file name to compress\n"
    "- output file is the name of the compressed file\n"
    "- offset is the start byte where to start analysing input file\n"
    "- mode must be 1,2 or 3\n"
    "   1: ASM text format  2:C text Format  3:Binary format\n"
    "- end encoding determine where you want to stop encoding inside your original file\n"
    "   if not set, the encoding will stop at the end of the file\n"
    "\n";

// Adds nothing to ZorezRuns; it gives the plain TEST_F cases a suite name of their own, apart from
// the table suites.
class Zorez : public ZorezRuns {};

// Each table's cases are named, so that a failing case names itself.
template <typename Case>
void PrintCaseName(const Case& c, std::ostream* os)
{
    *os << c.name;
}

TEST_F(Zorez, should_write_the_asm_listing_and_report_its_size)
{
    WriteFile(in, "AAAAAB");
    const RunResult r = Run({in, out, "0", "1"});
    // Five A's become the marker 0x80, the count 5 and the value 0x41; the lone B stays a literal;
    // the last four values are the end marker. The size follows: 5 characters for the newline and
    // ".db ", eight values of 5 and seven commas, 5 + 40 + 7 = 52.
    const Bytes listing = "\n.db #0x80,#0x05,#0x41,#0x42,#0x80,#0xff,#0x80,#0xff";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), listing);
    EXPECT_EQ(r.out, ZorezReport(out, 6, "ASM  text", 52, 0, 6));
}

TEST_F(Zorez, should_write_the_c_listing_and_report_its_size)
{
    WriteFile(in, "ABC");
    const RunResult r = Run({in, out, "0", "2"});
    EXPECT_EQ(r.exitCode, 0);
    // The size reported is that of the text, not of the bytes it stands for: one newline, seven
    // values of 5 characters with their leading space and six commas, 1 + 35 + 6 = 42.
    EXPECT_EQ(ReadFile(out), "\n 0x41, 0x42, 0x43, 0x80, 0xff, 0x80, 0xff");
    EXPECT_EQ(r.out, ZorezReport(out, 3, "C  text", 42, 0, 3));
}

TEST_F(Zorez, should_write_the_binary_stream_and_report_both_sizes)
{
    WriteFile(in, "AAAAA");
    const RunResult r = Run({in, out, "0", "3"});
    EXPECT_EQ(r.exitCode, 0);
    // A run token of three bytes and the end marker of four make the 7 bytes reported.
    EXPECT_EQ(ReadFile(out), Bytes("\x80\x05\x41", 3) + EndMarker);
    EXPECT_EQ(r.out, ZorezReport(out, 5, "BIN ", 7, 0, 5));
}

TEST_F(Zorez, should_encode_only_the_range_between_the_offsets)
{
    WriteFile(in, "ABCDEFG");
    // The end offset is exclusive: 2 to 5 takes the bytes at 2, 3 and 4, which are CDE.
    const RunResult r = Run({in, out, "2", "3", "5"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), "CDE" + EndMarker);
    // The first 7 is the whole input, not the three bytes of the range; the second is the packed
    // size, 3 + 4. They are equal here by chance.
    EXPECT_EQ(r.out, ZorezReport(out, 7, "BIN ", 7, 2, 5));
}

TEST_F(Zorez, should_report_the_end_offset_given_even_when_a_run_crosses_it)
{
    WriteFile(in, "ABBBBBBC");
    const RunResult r = Run({in, out, "0", "3", "2"});
    // The end offset 2 falls inside the run of B's at 1 to 6, yet the run is packed whole, with
    // count 6. The literal is split before the B because a hex escape takes in every hex digit
    // that follows it.
    EXPECT_EQ(ReadFile(out), Bytes("A\x80\x06" "B", 4) + EndMarker);
    // The report repeats the 2 that was asked for, not the 7 where encoding really stopped.
    EXPECT_EQ(r.out, ZorezReport(out, 8, "BIN ", 8, 0, 2));
}

TEST_F(Zorez, should_pack_an_empty_input_to_the_end_marker_alone)
{
    WriteFile(in, "");
    const RunResult r = Run({in, out, "0", "3"});
    EXPECT_EQ(r.exitCode, 0);
    // Even with no data the stream has its end marker, so the smallest output is 4 bytes.
    EXPECT_EQ(ReadFile(out), EndMarker);
    EXPECT_EQ(r.out, ZorezReport(out, 0, "BIN ", 4, 0, 0));
}

// The offsets go in as command-line text; the two numbers are what the report must show for them,
// not clamped to the 6 bytes of input.
struct EmptyRange {
    const char* name;
    const char* start;
    const char* end;
    int reportedStart, reportedEnd;
};
// GoogleTest finds this overload by the argument's type, and PrintToStringParamName makes the
// test's name from what it prints. Case names must therefore be unique in their table and hold
// only letters, digits and underscores.
void PrintTo(const EmptyRange& c, std::ostream* os) { PrintCaseName(c, os); }

// ZorezRuns is already a test fixture, so only WithParamInterface is added; TestWithParam would
// bring in a second testing::Test base.
class ZorezEmptyRange : public ZorezRuns, public testing::WithParamInterface<EmptyRange> {};

TEST_P(ZorezEmptyRange, should_give_the_end_marker_alone)
{
    WriteFile(in, "ABCDEF");
    const EmptyRange& c = GetParam();
    const RunResult r = Run({in, out, c.start, "3", c.end});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), EndMarker);
    EXPECT_EQ(r.out, ZorezReport(out, 6, "BIN ", 4, c.reportedStart, c.reportedEnd));
}

// In each case the end is not above the start, and that is enough for an empty range, even with
// offsets outside the input: 100 to -3 succeeds on 6 bytes, while ZorezOutsideRange has 6 to 7
// refused.
INSTANTIATE_TEST_SUITE_P(Cases, ZorezEmptyRange,
                         testing::Values(EmptyRange{"both_at_the_start", "0", "0", 0, 0},
                                         EmptyRange{"end_before_start", "4", "0", 4, 0},
                                         EmptyRange{"both_at_the_end", "6", "6", 6, 6},
                                         EmptyRange{"start_past_the_end_end_negative", "100", "-3", 100, -3},
                                         EmptyRange{"both_negative", "-5", "-9", -5, -9}),
                         testing::PrintToStringParamName());

struct AtoiNumbers {
    const char* name;
    const char* start;
    const char* end;
    // The packed bytes without the end marker, which the test appends.
    Bytes stream;
    int reportedStart, reportedEnd;
};
void PrintTo(const AtoiNumbers& c, std::ostream* os) { PrintCaseName(c, os); }

class ZorezNumbers : public ZorezRuns, public testing::WithParamInterface<AtoiNumbers> {};

TEST_P(ZorezNumbers, should_be_read_as_atoi_does)
{
    WriteFile(in, "ABCDEFG");
    const AtoiNumbers& c = GetParam();
    const RunResult r = Run({in, out, c.start, "3", c.end});
    EXPECT_EQ(ReadFile(out), c.stream + EndMarker);
    // The 4 is the length of the end marker: CDE is reported as 7 bytes.
    EXPECT_EQ(r.out, ZorezReport(out, 7, "BIN ", static_cast<long>(c.stream.size() + 4), c.reportedStart,
                                 c.reportedEnd));
}

// Blanks and a sign may lead, and reading stops at the first character that is no digit: "5 bytes"
// gives 5, "1x5" gives 1, and "two", with no digits at all, gives 0 and not an error.
INSTANTIATE_TEST_SUITE_P(Cases, ZorezNumbers,
                         testing::Values(AtoiNumbers{"leading_blank_and_trailing_text", " 2", "5 bytes", "CDE", 2, 5},
                                         AtoiNumbers{"plus_sign_and_leading_tab", "+2", "\t5", "CDE", 2, 5},
                                         AtoiNumbers{"no_digits_is_zero", "two", "2", "AB", 0, 2},
                                         AtoiNumbers{"minus_zero_and_digits_then_letters", "-0", "1x5", "A", 0, 1}),
                         testing::PrintToStringParamName());

const Bytes AsmOfABC = "\n.db #0x41,#0x42,#0x43,#0x80,#0xff,#0x80,#0xff";
const Bytes COfABC = "\n 0x41, 0x42, 0x43, 0x80, 0xff, 0x80, 0xff";

struct ExportMode {
    const char* name;
    const char* mode;
    Bytes output;
    // The report's wording, compared to the letter: the double space in "ASM  text" and the
    // trailing one in "BIN " belong to it.
    const char* kind;
};
void PrintTo(const ExportMode& c, std::ostream* os) { PrintCaseName(c, os); }

class ZorezExportMode : public ZorezRuns, public testing::WithParamInterface<ExportMode> {};

TEST_P(ZorezExportMode, should_be_picked_by_its_low_8_bits_and_default_to_asm)
{
    WriteFile(in, "ABC");
    const ExportMode& c = GetParam();
    const RunResult r = Run({in, out, "0", c.mode});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), c.output);
    EXPECT_EQ(r.out, ZorezReport(out, 3, c.kind, static_cast<long>(c.output.size()), 0, 3));
}

// 257, 258 and 259 are 256 + 1, 2 and 3, so their low bytes pick the three forms. The low byte of
// -1 is 255, which is no known mode and falls to ASM; so does 99999999999, whose low byte is 255
// whether it is first clamped to the int range or simply cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZorezExportMode,
    testing::Values(ExportMode{"zero", "0", AsmOfABC, "ASM  text"}, ExportMode{"four", "4", AsmOfABC, "ASM  text"},
                    ExportMode{"no_digits", "abc", AsmOfABC, "ASM  text"},
                    ExportMode{"minus_one", "-1", AsmOfABC, "ASM  text"},
                    ExportMode{"257_is_1", "257", AsmOfABC, "ASM  text"},
                    ExportMode{"258_is_2", "258", COfABC, "C  text"},
                    ExportMode{"259_is_3", "259", "ABC" + EndMarker, "BIN "},
                    ExportMode{"beyond_int", "99999999999", AsmOfABC, "ASM  text"}),
    testing::PrintToStringParamName());

struct WrongCount {
    const char* name;
    std::vector<std::string> args;  // "in" and "out" stand for the fixture's paths
};
void PrintTo(const WrongCount& c, std::ostream* os) { PrintCaseName(c, os); }

class ZorezUsage : public ZorezRuns, public testing::WithParamInterface<WrongCount> {};

TEST_P(ZorezUsage, should_show_for_a_wrong_argument_count_and_touch_nothing)
{
    WriteFile(in, "AAAA");
    std::vector<std::string> args = GetParam().args;
    // The table cannot know the scratch folder's paths, so its placeholders are replaced here, in
    // a copy; other words pass as they are.
    for (std::string& arg : args)
        arg = arg == "in" ? in : arg == "out" ? out : arg;
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "Usage: " + ZorezNameSeen() + UsageRest);
    EXPECT_FALSE(FileExists(out));
}

// The program takes four arguments, or five with the end offset. Three and six are the nearest
// counts on either side.
INSTANTIATE_TEST_SUITE_P(Cases, ZorezUsage,
                         testing::Values(WrongCount{"none", {}}, WrongCount{"one", {"in"}},
                                         WrongCount{"three", {"in", "out", "0"}},
                                         WrongCount{"six", {"in", "out", "0", "3", "4", "extra"}}),
                         testing::PrintToStringParamName());

TEST_F(Zorez, should_refuse_a_missing_input_and_keep_the_earlier_output)
{
    WriteFile(out, Earlier);
    const std::string missing = dir / "missing.bin";
    const RunResult r = Run({missing, out, "0", "3"});
    EXPECT_EQ(r.exitCode, Failed);
    // "File" with a capital belongs to the messages about opening or reading the input; a failure
    // to open the output says "file".
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot open File : " + missing + "\n");
    EXPECT_EQ(ReadFile(out), Earlier);
    // The input was never written, so `out` must be the only entry: neither the missing file nor a
    // temporary one may appear.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

TEST_F(Zorez, should_not_create_the_output_when_the_input_is_missing)
{
    const RunResult r = Run({dir / "missing.bin", out, "0", "1"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_TRUE(dir.Entries().empty());
}

TEST_F(Zorez, should_refuse_an_output_it_cannot_create)
{
    WriteFile(in, "AB");
    // The parent folder does not exist, so the output cannot be created although the input is
    // good.
    const std::string unreachable = dir / "no-such-folder/out.asm";
    const RunResult r = Run({in, unreachable, "0", "1"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot open file : " + unreachable + "\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.bin"});
}

TEST_F(Zorez, should_refuse_a_read_only_output_as_a_plain_open_would)
{
    WriteFile(in, "AB");
    WriteFile(out, Earlier);
    // With the folder writable by all, the output's own mode 0444 is the only obstacle left. A
    // program that wrote a new file and renamed it over the old one would succeed here, and the
    // test would catch it.
    chmod(dir.path.c_str(), 0777);  // root writes anything: the run drops to nobody
    chmod(in.c_str(), 0644);
    chmod(out.c_str(), 0444);
    // Without access to the folder the run would fail for a reason other than the read-only file,
    // and prove nothing.
    if (geteuid() == 0 && !TestingWindowsBuild() && !ReachableByEveryone(dir.path))
        GTEST_SKIP() << "user nobody cannot reach the scratch folder " << dir.path;
    RunOptions notRoot;
    notRoot.asNobody = !TestingWindowsBuild();  // Windows knows no root
    ExpectRefused(Run({in, out, "0", "3"}, notRoot), "ERROR! :: Cannot open file : " + out + "\n",
                  "AB", {"in.bin", "out"});
}

TEST_F(Zorez, should_refuse_a_folder_as_input)
{
    WriteFile(out, Earlier);
    const std::string folder = dir / "folder";
    mkdir(folder.c_str(), 0755);
    const RunResult r = Run({folder, out, "0", "3"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot read File : " + folder + " : Is a directory\n");
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder", "out"}));
}

TEST_F(Zorez, should_refuse_an_input_too_large_for_its_offsets_before_allocating)
{
    WriteFile(out, Earlier);
    WriteFile(in, "");
    // 2147483648 is 2^31, one more than the largest 32-bit int, so this is the smallest size that
    // must be refused.
    ASSERT_EQ(truncate(in.c_str(), 2147483648L), 0);  // sparse: takes no disk
    RunOptions small;
    // Under this limit an attempt to allocate first would end in the allocation message, so the
    // expected text also proves the order of the two checks. Where the limit is lifted below, only
    // the text and the kept output are tested.
    small.addressSpaceLimit = 1024L << 20;  // a 2 GiB block could not be had
#ifdef ZOREZ_SANITIZED
    small.addressSpaceLimit = RLIM_INFINITY;  // the sanitizers reserve far more
#endif
    if (TestingWindowsBuild())
        small.addressSpaceLimit = RLIM_INFINITY;  // Wine reserves far more
    const RunResult r = Run({in, out, "0", "3"}, small);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Input file too large : " + in +
                         " : 2147483648 bytes, the limit is 2147483647\n");
    EXPECT_EQ(ReadFile(out), Earlier);
}

TEST_F(Zorez, should_report_an_allocation_failure_in_kilobytes)
{
#ifdef ZOREZ_SANITIZED
    GTEST_SKIP() << "the sanitizers need more address space than the limit allows";
#endif
    SKIP_ON_WINDOWS("an address-space limit leaves Wine no room to start");
    WriteFile(in, "");
    WriteFile(out, Earlier);
    // 600 MiB is under the 2^31 - 1 size limit but over the 256 MiB of address space set below, so
    // the run gets past the size check and fails at the allocation. The message counts 600 * 1024
    // = 614400 KB.
    ASSERT_EQ(truncate(in.c_str(), 600L << 20), 0);  // sparse
    RunOptions small;
    small.addressSpaceLimit = 256L << 20;
    const RunResult r = Run({in, out, "0", "3"}, small);
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Cannot allocate memory for the input file : 614400 KB\n");
    EXPECT_EQ(ReadFile(out), Earlier);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out"}));
}

struct SameFile {
    const char* name;
    const char* spelling;  // inside the fixture's folder
};
void PrintTo(const SameFile& c, std::ostream* os) { PrintCaseName(c, os); }

class ZorezSameFile : public ZorezRuns, public testing::WithParamInterface<SameFile> {};

// The refusal must rest on the identity of the file, not on its path: a hard link shares no text
// with "in.bin". The message still shows the path as it was given.
TEST_P(ZorezSameFile, should_refuse_an_output_that_is_the_input)
{
    const Bytes input = "AAAAAAAAAB";
    WriteFile(in, input);
    WriteFile(out, Earlier);
    // "sub/../in.bin" resolves only if the folder `sub` exists.
    mkdir((dir / "sub").c_str(), 0755);
    ASSERT_EQ(link(in.c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink("in.bin", (dir / "soft").c_str()), 0);
    const std::string same = dir / GetParam().spelling;
    const RunResult r = Run({in, same, "0", "3"});
    EXPECT_EQ(r.exitCode, Failed);
    EXPECT_EQ(r.out, Banner() + "ERROR! :: Output file is the input file : " + same + "\n");
    EXPECT_EQ(ReadFile(in), input);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"hard", "in.bin", "out", "soft", "sub"}));
}

INSTANTIATE_TEST_SUITE_P(Spellings, ZorezSameFile,
                         testing::Values(SameFile{"its_own_path", "in.bin"},
                                         SameFile{"through_a_parent_folder", "sub/../in.bin"},
                                         SameFile{"through_a_dot", "./in.bin"},
                                         SameFile{"a_hard_link", "hard"},
                                         SameFile{"a_symbolic_link", "soft"}),
                         testing::PrintToStringParamName());

// `shown` is the range as the message prints it, after the numbers are read, so it can differ from
// the arguments.
struct OutsideRange {
    const char* name;
    const char* start;
    const char* end;
    const char* shown;
};
void PrintTo(const OutsideRange& c, std::ostream* os) { PrintCaseName(c, os); }

class ZorezOutsideRange : public ZorezRuns, public testing::WithParamInterface<OutsideRange> {};

TEST_P(ZorezOutsideRange, should_be_refused)
{
    WriteFile(in, "ABCDEF");
    WriteFile(out, Earlier);
    const OutsideRange& c = GetParam();
    ExpectRefused(Run({in, out, c.start, "3", c.end}),
                  std::string("ERROR! :: Range ") + c.shown + " lies outside the input file : " + in +
                      " (6 bytes)\n",
                  "ABCDEF", {"in.bin", "out"});
}

// Here the end is above the start, so the range is not empty and must lie within 0 to 6. Numbers
// beyond int are clamped, not wrapped: 99999999999 is shown as 2147483647 and -99999999999 as
// -2147483648.
INSTANTIATE_TEST_SUITE_P(Cases, ZorezOutsideRange,
                         testing::Values(OutsideRange{"negative_start", "-1", "3", "-1 to 3"},
                                         OutsideRange{"end_past_the_input", "0", "7", "0 to 7"},
                                         OutsideRange{"from_the_end_past_it", "6", "7", "6 to 7"},
                                         OutsideRange{"end_beyond_int", "0", "99999999999", "0 to 2147483647"},
                                         OutsideRange{"start_below_int", "-99999999999", "2", "-2147483648 to 2"}),
                         testing::PrintToStringParamName());

TEST_F(Zorez, should_take_relative_paths_from_the_working_folder)
{
    WriteFile(in, "AAAAA");
    RunOptions here;
    // Both names are relative, so the listing at the end shows that the output landed in the run's
    // working folder.
    here.workingDirectory = dir.path;
    const RunResult r = Run({"in.bin", "out.bin", "0", "3"}, here);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "out.bin"), Bytes("\x80\x05\x41", 3) + EndMarker);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bin", "out.bin"}));
}

TEST_F(Zorez, should_take_long_and_non_ascii_paths)
{
    // Names in UTF-8, in a folder whose path is longer than Windows' old
    // limit of 260 characters.
    std::string folder = dir.path;
    // Each level adds a slash and 50 letters; six add 306 characters, past 260 however short the
    // scratch path is. mkdir makes one level at a time, hence the call in the loop.
    for (int level = 0; level < 6; ++level) {
        folder += "/" + std::string(50, static_cast<char>('a' + level));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    // The literals are split after \xa4 and \xa9 because the next letters, f and c, are hex digits
    // and would be read into the escape.
    const std::string input = folder + "/gr\xc3\xa4" "fik-\xe2\x82\xac.bin";
    const std::string output = folder + "/\xc3\xa9" "cran.asm";
    WriteFile(input, "AAAAAB");
    WriteFile(output, Earlier);
    const RunResult r = Run({input, output, "0", "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(output), "\n.db #0x80,#0x05,#0x41,#0x42,#0x80,#0xff,#0x80,#0xff");
    EXPECT_EQ(r.out, ZorezReport(output, 6, "ASM  text", 52, 0, 6));
}

}  // namespace

// SPDX-License-Identifier: Zlib
// zorez-asset run on real files: every file it makes must hold what zorez
// writes for the same range (the stream, the listings), what zorez-unpack
// says of the stream (the sizes and the margin), and the report zorez
// prints; a refused run must print its one line and make nothing; and no
// file name may break the sources made from it.
#include <algorithm>
#include <random>
#include <regex>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "inputs.h"
#include "support.h"

namespace {

// An input, and the range the asset is given of it.
struct Input {
    const char* name;
    Bytes (*make)();
    const char* start;  // as zorez-asset takes it; empty: left out
    const char* end;    // empty: left out
    const char* decimalStart;  // as zorez takes it
    const char* decimalEnd;    // empty: left out
};
void PrintTo(const Input& i, std::ostream* os) { *os << i.name; }

Bytes RunRich()
{
    std::mt19937 random(7);
    return RunRichInput(random, 3000);
}

// A long run, then lone 0x80 bytes: writing runs far ahead of reading,
// so unpacking in place needs a margin above the end marker's 4.
Bytes AheadThenBehind()
{
    Bytes bytes(240, '\x33');
    for (int i = 0; i < 90; ++i)
        bytes += "\x80" + Bytes(1, static_cast<char>(0x81 + i % 50));
    return bytes;
}

// A run from byte 90 to 139 that an END of 100 cuts into.
Bytes RunAcrossTheEnd()
{
    Bytes bytes;
    for (int i = 0; i < 90; ++i)
        bytes += static_cast<char>(i * 7 + 1);
    return bytes + Bytes(50, 'Z') + "tail";
}

Bytes Markers() { return Bytes(300, '\x80') + "\x80" "A" + Bytes(3, '\x80'); }

const Input Inputs[] = {
    {"run_rich_whole", RunRich, "", "", "0", ""},
    {"run_rich_in_hexadecimal_offsets", RunRich, "0x40", "0x9c4", "64", "2500"},
    {"run_past_the_end", RunAcrossTheEnd, "3", "100", "3", "100"},
    {"margin_above_four", AheadThenBehind, "", "", "0", ""},
    {"marker_bytes", Markers, "1", "", "1", ""},
    {"nothing_left_past_the_start", Markers, "307", "", "307", ""},
};

struct Form {
    const char* name;
    std::vector<const char*> made;  // the suffixes of what it makes
    const char* reported;           // the file of the report
    const char* mode;               // zorez's export mode for the report
    const char* argument = nullptr;     // the form as given, when it is not the name
    std::vector<std::string> syntaxes = {};  // the -s options given before
};
void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

const Form Forms[] = {
    {"c", {".c", ".h", ".log"}, ".c", "2"},
    {"asm", {".s", ".h", ".log"}, ".s", "1"},
    {"bin", {".zez", ".ca65.s", ".h", ".log"}, ".zez", "3"},
    {"all", {".c", ".s", ".zez", ".ca65.s", ".h", ".log"}, ".zez", "3"},
    // Several forms apart by commas: the files of each, once.
    {"c_and_bin", {".c", ".zez", ".ca65.s", ".h", ".log"}, ".zez", "3", "c,bin"},
    {"asm_and_c", {".c", ".s", ".h", ".log"}, ".c", "2", "asm,c"},
    {"every_form_by_name", {".c", ".s", ".zez", ".ca65.s", ".h", ".log"}, ".zez", "3", "bin,c,asm"},
    {"one_form_named_twice", {".s", ".h", ".log"}, ".s", "1", "asm,asm"},
    // The syntaxes choose the asm form's files among several forms as
    // with asm alone: the listing only when sdas is named.
    {"c_and_asm_for_acme", {".c", ".acme.a", ".h", ".log"}, ".c", "2", "c,asm", {"-s", "acme"}},
    {"asm_and_bin_for_sdas_and_acme", {".s", ".acme.a", ".zez", ".ca65.s", ".h", ".log"}, ".zez", "3", "asm,bin",
     {"-s", "sdas", "-s", "acme"}},
};

// What zorez writes for the input's range in `mode`, and what it prints.
struct Packed {
    Bytes file;
    std::string report;
};

Packed Pack(const Input& input, const std::string& folder, const char* mode, const std::string& output)
{
    RunOptions here;
    here.workingDirectory = folder;
    std::vector<std::string> args = {"in.bin", output, input.decimalStart, mode};
    if (*input.decimalEnd)
        args.push_back(input.decimalEnd);
    const RunResult run = RunZorez(args, here);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return {ReadFile(folder + "/" + output), run.out};
}

// The file less its first line, the comment that says what it is.
Bytes AfterFirstLine(const Bytes& file)
{
    const size_t end = file.find('\n');
    return end == Bytes::npos ? Bytes() : file.substr(end + 1);
}

class AssetFiles : public testing::TestWithParam<std::tuple<Input, Form>> {
protected:
    const Input& input = std::get<0>(GetParam());
    const Form& form = std::get<1>(GetParam());
};

TEST_P(AssetFiles, files_should_hold_what_zorez_and_zorez_unpack_give_for_the_range)
{
    TempDir made, reference;
    const Bytes data = input.make();
    WriteFile(made / "in.bin", data);
    WriteFile(reference / "in.bin", data);
    RunOptions here;
    here.workingDirectory = made.path;
    std::vector<std::string> args = form.syntaxes;
    for (const char* word : {"in.bin", "out", "a", form.argument ? form.argument : form.name})
        args.push_back(word);
    if (*input.start || *input.end)
        args.push_back(input.start);
    if (*input.end)
        args.push_back(input.end);
    const RunResult run = RunAsset(args, here);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "") << "a run that succeeds prints nothing";

    std::vector<std::string> expected;
    for (const char* suffix : form.made)
        expected.push_back(std::string("a") + suffix);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TempDir::Entries(made / "out"), expected);

    RunProgram({"/bin/mkdir", reference / "out"});
    const Packed stream = Pack(input, reference.path, "3", "out/a.zez");
    const auto makes = [&](const std::string& suffix) {
        return std::find(form.made.begin(), form.made.end(), suffix) != form.made.end();
    };
    if (makes(".zez")) {
        EXPECT_EQ(ReadFile(made / "out/a.zez"), stream.file);
        EXPECT_EQ(AfterFirstLine(ReadFile(made / "out/a.ca65.s")),
                  "        .export         _a, _a_end\n        .segment        \"RODATA\"\n_a:\n"
                  "        .incbin         \"a.zez\"\n_a_end:\n");
    }
    if (makes(".c")) {
        const Packed listing = Pack(input, reference.path, "2", "listing.c");
        EXPECT_EQ(AfterFirstLine(ReadFile(made / "out/a.c")), "const unsigned char a[] = {" + listing.file + "\n};\n");
    }
    if (makes(".s")) {
        const Packed listing = Pack(input, reference.path, "1", "listing.s");
        EXPECT_EQ(AfterFirstLine(ReadFile(made / "out/a.s")),
                  "        .area   _CODE\n_a::" + listing.file + "\n_a_end::\n");
    }

    // The header's figures, as zorez-unpack gives them for the stream.
    const RunResult unpacked = RunUnpack({reference / "out/a.zez", reference / "back.bin"});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(unpacked.out, m, std::regex(R"(\(binary stream, ([0-9]+) bytes\) into .* : ([0-9]+) bytes\nIn-place margin: ([0-9]+) bytes)")))
        << unpacked.out;
    const std::string header = ReadFile(made / "out/a.h");
    EXPECT_EQ(AfterFirstLine(header),
              "#ifndef ZOREZ_ASSET_A_H\n#define ZOREZ_ASSET_A_H\n\nextern const unsigned char a[];\n\n"
              "/* The packed bytes, end marker included. */\n#define A_SIZE " + m[1].str() + "\n"
              "/* The bytes a depacker writes. */\n#define A_UNPACKED_SIZE " + m[2].str() + "\n"
              "/* Unpacking in place: the packed data ends this many bytes past the\n"
              "   end of the unpacked area. */\n#define A_MARGIN " + m[3].str() + "\n\n#endif\n");

    // The log: zorez's console text for the run of the form's file, and
    // the margin.
    const std::string reported = std::string("out/a") + form.reported;
    const Packed report = std::string(form.mode) == "3" ? stream : Pack(input, reference.path, form.mode, reported);
    EXPECT_EQ(ReadFile(made / "out/a.log"), report.report + "In-place margin: " + m[3].str() + " bytes\n");

    // Every source opens with one line that names the input and the range.
    std::string range = std::string("from byte ") + input.decimalStart +
                        (*input.decimalEnd ? std::string(" to byte ") + input.decimalEnd : std::string(" to its end"));
    EXPECT_EQ(header.substr(0, header.find('\n')),
              "/* a: the ZOR-EZ stream packed by zorez from in.bin, " + range + ". Made by the build: do not edit. */");
}

INSTANTIATE_TEST_SUITE_P(Inputs, AssetFiles, testing::Combine(testing::ValuesIn(Inputs), testing::ValuesIn(Forms)),
                         [](const testing::TestParamInfo<std::tuple<Input, Form>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_as_" + std::get<1>(info.param).name;
                         });

// Each assembler's file of the asm form, as its assembler reads it. Alone,
// it gives exactly the stream's bytes; included by a program that puts
// the constants and the labels' distance after it as 16-bit words, the
// words are zorez-unpack's figures for the stream.
struct Syntax {
    const char* name;
    const char* made;   // the file made
    std::vector<const char*> tools;
    // Assembles `file` alone in `folder` into `output`; returns its bytes.
    Bytes (*alone)(const std::string& folder, const std::string& file, const std::string& output);
    // The program that includes `file`, ending with the words; empty: the
    // file has no constants (the header holds them).
    std::string (*including)(const std::string& file);
    // Assembles `source` into the bytes from the origin on.
    Bytes (*program)(const std::string& folder, const std::string& source);
    bool bigEndian;
};
void PrintTo(const Syntax& s, std::ostream* os) { *os << s.name; }

const char* const SyntaxHint =
    "apt-get install -y sdcc cc65 64tass acme dasm xa65 pasmo z80asm binutils-m68k-linux-gnu";
// The words' operands for the asset `a`.
std::string WordsOfA() { return "a_size, a_unpacked_size, a_margin, a_end - a_start"; }

Bytes Read(const std::string& folder, const std::string& output) { return ReadFile(folder + "/" + output); }

Bytes Tass(const std::string& folder, const std::string& source, const std::string& output)
{
    RunTool(folder, {FindTool("64tass"), "-q", "--no-warn", "-b", "-o", output, source});
    return Read(folder, output);
}
Bytes Acme(const std::string& folder, const std::string& source, const std::string& output)
{
    RunTool(folder, {FindTool("acme"), "--setpc", "0x1000", "-f", "plain", "-o", output, source});
    return Read(folder, output);
}
Bytes Dasm(const std::string& folder, const std::string& source, const std::string& output)
{
    RunTool(folder, {FindTool("dasm"), source, "-f3", "-o" + output});
    return Read(folder, output);
}
Bytes Xa(const std::string& folder, const std::string& source, const std::string& output)
{
    RunTool(folder, {FindTool("xa"), "-o", output, source});
    return Read(folder, output);
}
Bytes Pasmo(const std::string& folder, const std::string& source, const std::string& output)
{
    RunTool(folder, {FindTool("pasmo"), "--bin", source, output});
    return Read(folder, output);
}
Bytes Z80asm(const std::string& folder, const std::string& source, const std::string& output)
{
    RunTool(folder, {FindTool("z80asm"), "-o", output, source});
    return Read(folder, output);
}
Bytes Gas(const std::string& folder, const std::string& source, const std::string& output)
{
    RunTool(folder, {FindTool("m68k-linux-gnu-as"), "-m68000", "-o", output + ".o", source});
    RunTool(folder, {FindTool("m68k-linux-gnu-objcopy"), "-O", "binary", "-j", ".text", output + ".o", output});
    return Read(folder, output);
}
Bytes Sdas(const std::string& folder, const std::string& source, const std::string& output)
{
    RunTool(folder, {FindTool("sdasz80"), "-o", output + ".rel", source});
    RunTool(folder, {FindTool("sdldz80"), "-i", output + ".ihx", output + ".rel"});
    return ReadIntelHex(folder + "/" + output + ".ihx");
}
Bytes Ca65(const std::string& folder, const std::string& source, const std::string& output)
{
    WriteFile(folder + "/flat.cfg", "MEMORY {\n    M: start = $1000, size = $8000, type = ro, file = %O;\n}\n"
                                    "SEGMENTS {\n    RODATA: load = M, type = ro;\n}\n");
    RunTool(folder, {FindTool("ca65"), "-o", output + ".o", source});
    RunTool(folder, {FindTool("ld65"), "-C", "flat.cfg", "-o", output, output + ".o"});
    return Read(folder, output);
}

const Syntax Syntaxes[] = {
    {"sdas", "a.s", {"sdasz80", "sdldz80"}, Sdas, nullptr, nullptr, false},
    {"ca65", "a.ca65.s", {"ca65", "ld65"}, Ca65, nullptr, nullptr, false},
    {"64tass", "a.64tass.s", {"64tass"}, Tass,
     [](const std::string& file) { return "* = $1000\n        .include \"" + file + "\"\n        .word " + WordsOfA() + "\n"; },
     [](const std::string& folder, const std::string& source) { return Tass(folder, source, "program.bin"); }, false},
    {"acme", "a.acme.a", {"acme"}, Acme,
     [](const std::string& file) { return "* = $1000\n        !source \"" + file + "\"\n        !word " + WordsOfA() + "\n"; },
     [](const std::string& folder, const std::string& source) { return Acme(folder, source, "program.bin"); }, false},
    // dasm places nothing before an origin: alone is with the least
    // program that gives it one.
    {"dasm", "a.dasm.s", {"dasm"},
     [](const std::string& folder, const std::string& file, const std::string& output) {
         WriteFile(folder + "/alone.s", "        processor 6502\n        org $1000\n        include \"" + file + "\"\n");
         return Dasm(folder, "alone.s", output);
     },
     [](const std::string& file) {
         return "        processor 6502\n        org $1000\n        include \"" + file + "\"\n        .word " + WordsOfA() + "\n";
     },
     [](const std::string& folder, const std::string& source) { return Dasm(folder, source, "program.bin"); }, false},
    {"xa", "a.xa.s", {"xa"}, Xa,
     [](const std::string& file) { return "* = $1000\n#include \"" + file + "\"\n        .word " + WordsOfA() + "\n"; },
     [](const std::string& folder, const std::string& source) { return Xa(folder, source, "program.bin"); }, false},
    {"pasmo", "a.pasmo.z80", {"pasmo"}, Pasmo,
     [](const std::string& file) { return "        org 1000h\n        include \"" + file + "\"\n        defw " + WordsOfA() + "\n"; },
     [](const std::string& folder, const std::string& source) { return Pasmo(folder, source, "program.bin"); }, false},
    {"z80asm", "a.z80asm.z80", {"z80asm"}, Z80asm,
     [](const std::string& file) { return "        org 1000h\n        include \"" + file + "\"\n        defw " + WordsOfA() + "\n"; },
     [](const std::string& folder, const std::string& source) { return Z80asm(folder, source, "program.bin"); }, false},
    {"gas", "a.gas.s", {"m68k-linux-gnu-as", "m68k-linux-gnu-objcopy"}, Gas,
     [](const std::string& file) { return "        .include \"" + file + "\"\n        .word " + WordsOfA() + "\n"; },
     [](const std::string& folder, const std::string& source) { return Gas(folder, source, "program.bin"); }, true},
};

struct SyntaxInput {
    const char* name;
    Bytes (*make)();
};
void PrintTo(const SyntaxInput& i, std::ostream* os) { *os << i.name; }

const SyntaxInput SyntaxInputs[] = {
    {"empty", [] { return Bytes(); }},
    {"marker_bytes", Markers},
    {"run_rich", RunRich},
};

class AssetSyntax : public testing::TestWithParam<std::tuple<Syntax, SyntaxInput>> {
protected:
    const Syntax& syntax = std::get<0>(GetParam());
    const SyntaxInput& input = std::get<1>(GetParam());
};

TEST_P(AssetSyntax, file_should_give_the_streams_bytes_and_constants_the_unpackers_figures)
{
    SKIP_IF_MISSING(ToolsMissing(SyntaxHint, std::vector<std::string>(syntax.tools.begin(), syntax.tools.end())));
    TempDir dir;
    WriteFile(dir / "in.bin", input.make());
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult run = RunAsset({"-s", syntax.name, "in.bin", "out", "a", "asm"}, here);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(FileExists(dir / ("out/" + std::string(syntax.made))));

    ASSERT_EQ(RunZorez({dir / "in.bin", dir / "stream.zez", "0", "3"}).exitCode, 0);
    const Bytes stream = ReadFile(dir / "stream.zez");
    EXPECT_EQ(syntax.alone(dir / "out", syntax.made, "alone.bin"), stream);
    if (!syntax.including)
        return;

    const RunResult unpacked = RunUnpack({dir / "stream.zez", dir / "back.bin"});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(unpacked.out, m, std::regex(R"(\(binary stream, ([0-9]+) bytes\) into .* : ([0-9]+) bytes\nIn-place margin: ([0-9]+) bytes)")))
        << unpacked.out;
    WriteFile(dir / "out/program.s", syntax.including(syntax.made));
    const Bytes program = syntax.program(dir / "out", "program.s");
    ASSERT_EQ(program.size(), stream.size() + 8);
    EXPECT_EQ(program.substr(0, stream.size()), stream);
    std::vector<unsigned long> words;
    for (size_t i = stream.size(); i + 1 < program.size(); i += 2) {
        const unsigned char first = static_cast<unsigned char>(program[i]), second = static_cast<unsigned char>(program[i + 1]);
        words.push_back(syntax.bigEndian ? first * 256ul + second : second * 256ul + first);
    }
    const std::vector<unsigned long> figures = {std::stoul(m[1].str()), std::stoul(m[2].str()), std::stoul(m[3].str()),
                                                std::stoul(m[1].str())};
    EXPECT_EQ(words, figures) << "a_size, a_unpacked_size, a_margin and a_end - a_start";
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, AssetSyntax,
                         testing::Combine(testing::ValuesIn(Syntaxes), testing::ValuesIn(SyntaxInputs)),
                         [](const testing::TestParamInfo<std::tuple<Syntax, SyntaxInput>>& info) {
                             return "syntax_" + std::string(std::get<0>(info.param).name) + "_with_" +
                                    std::get<1>(info.param).name;
                         });

// An asset cut into parts in banks (-b 3 -p <split>): each part is a
// complete stream of at most SPLIT bytes, the longest stretch that fits,
// and unpacked one after another the parts give what the whole stream
// gives.
struct Split {
    const char* name;
    Bytes (*make)();
    long split;         // 0: the size of the asset's whole stream
    const char* start;  // decimal, as both programs take it; empty: left out
    const char* end;
};
void PrintTo(const Split& s, std::ostream* os) { *os << s.name; }

Bytes RandomBytes()
{
    std::mt19937 random(11);
    Bytes bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(random() & 0xff);
    return bytes;
}
// Runs of the longest token over and over: each cut falls inside one.
Bytes LongRuns() { return Bytes(10000, 'A') + Bytes(600, 'B'); }
// Five literals and a lone 0x80: with SPLIT 10 each cut falls before or
// after the marker's escape.
Bytes MarkersAtTheCuts()
{
    Bytes bytes;
    for (int i = 0; i < 40; ++i)
        bytes += "ABCDE\x80";
    return bytes + Bytes(5, '\x80');
}

const Split Splits[] = {
    {"random_bytes", RandomBytes, 700, "", ""},
    {"run_rich", RunRich, 100, "", ""},
    {"runs_crossing_the_cuts", LongRuns, 20, "", ""},
    {"marker_at_the_cuts", MarkersAtTheCuts, 10, "", ""},
    {"range_of_the_input", RunRich, 300, "64", "2500"},
    {"run_past_the_end", RunAcrossTheEnd, 30, "3", "100"},
    {"input_exactly_one_part", RunRich, 0, "", ""},
    {"empty_input", [] { return Bytes(); }, 16, "", ""},
};

// The value of `macro` in `header`, or -1 when it does not define it.
long Macro(const std::string& header, const std::string& macro)
{
    std::smatch m;
    if (!std::regex_search(header, m, std::regex("\n#define " + macro + " ([0-9]+)\n")))
        return -1;
    return std::stol(m[1].str());
}

// zorez-unpack's figures for a stream: packed, unpacked, margin.
std::vector<long> UnpackedFigures(const std::string& stream, const std::string& back)
{
    const RunResult unpacked = RunUnpack({stream, back});
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.out;
    std::smatch m;
    if (!std::regex_search(unpacked.out, m, std::regex(R"(\(binary stream, ([0-9]+) bytes\) into .* : ([0-9]+) bytes\nIn-place margin: ([0-9]+) bytes)"))) {
        ADD_FAILURE() << unpacked.out;
        return {};
    }
    return {std::stol(m[1].str()), std::stol(m[2].str()), std::stol(m[3].str())};
}

class AssetParts : public testing::TestWithParam<Split> {};

TEST_P(AssetParts, parts_should_be_the_longest_complete_streams_that_fit_and_give_the_range_back)
{
    const Split& c = GetParam();
    TempDir dir;
    const Bytes data = c.make();
    WriteFile(dir / "in.bin", data);
    RunOptions here;
    here.workingDirectory = dir.path;
    const long first = *c.start ? std::stol(c.start) : 0;
    std::vector<std::string> range = {*c.start ? c.start : "0", "3"};
    if (*c.end)
        range.push_back(c.end);
    // The whole range's stream, and what it unpacks into.
    std::vector<std::string> whole = {dir / "in.bin", dir / "whole.zez"};
    whole.insert(whole.end(), range.begin(), range.end());
    ASSERT_EQ(RunZorez(whole).exitCode, 0);
    const std::vector<long> wholeFigures = UnpackedFigures(dir / "whole.zez", dir / "whole.bin");
    const long split = c.split ? c.split : static_cast<long>(ReadFile(dir / "whole.zez").size());

    std::vector<std::string> args = {"-b", "3", "-p", std::to_string(split), "in.bin", "out", "a", "bin"};
    if (*c.start || *c.end)
        args.push_back(c.start);
    if (*c.end)
        args.push_back(c.end);
    std::vector<std::string> plan = args;
    plan.insert(plan.begin(), "-n");
    const RunResult planned = RunAsset(plan, here);
    ASSERT_EQ(planned.exitCode, 0) << planned.out;
    EXPECT_FALSE(FileExists(dir / "out")) << "-n writes nothing";
    const RunResult run = RunAsset(args, here);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "");

    const std::string header = ReadFile(dir / "out/a.h");
    const long parts = Macro(header, "A_PARTS");
    ASSERT_GE(parts, 1) << header;
    EXPECT_FALSE(FileExists(dir / ("out/a_" + std::to_string(parts) + ".zez")));
    EXPECT_EQ(Macro(header, "A_BANK"), 3);
    if (c.split == 0) {
        EXPECT_EQ(parts, 1) << "an asset whose stream is SPLIT bytes is one part";
    }
    Bytes joined, planLines;
    long at = first, packed = 0;
    std::string sizes, banks;
    for (long i = 0; i < parts; ++i) {
        const std::string part = "A_" + std::to_string(i), zez = dir / ("out/a_" + std::to_string(i) + ".zez");
        SCOPED_TRACE(part);
        const Bytes stream = ReadFile(zez);
        ASSERT_GE(stream.size(), 4u);
        EXPECT_EQ(stream.substr(stream.size() - 4), Bytes("\x80\xff\x80\xff", 4)) << "each part is a whole stream";
        EXPECT_LE(static_cast<long>(stream.size()), split);
        EXPECT_LE(stream.size(), 16384u) << "no part passes its bank's end";
        const std::vector<long> figures = UnpackedFigures(zez, dir / "back.bin");
        ASSERT_EQ(figures.size(), 3u);
        EXPECT_EQ(Macro(header, part + "_SIZE"), figures[0]);
        EXPECT_EQ(Macro(header, part + "_UNPACKED_SIZE"), figures[1]);
        EXPECT_EQ(Macro(header, part + "_MARGIN"), figures[2]);
        EXPECT_EQ(Macro(header, part + "_BANK"), 3 + i);
        joined += ReadFile(dir / "back.bin");
        packed += figures[0];
        sizes += (i ? ", " : " ") + std::to_string(figures[0]);
        banks += (i ? ", " : " ") + std::to_string(3 + i);
        const long end = at + figures[1];
        planLines += "a_" + std::to_string(i) + " " + std::to_string(at) + " " + std::to_string(i + 1 < parts ? end : (*c.end ? std::stol(c.end) : static_cast<long>(data.size()))) +
                     " " + std::to_string(figures[0]) + " " + std::to_string(figures[1]) + " " +
                     std::to_string(figures[2]) + "\n";
        if (i + 1 < parts) {
            // The part is zorez's stream of its stretch, its runs ending
            // there; one more byte would not fit.
            WriteFile(dir / "cut.bin", data.substr(0, end));
            ASSERT_EQ(RunZorez({dir / "cut.bin", dir / "cut.zez", std::to_string(at), "3"}).exitCode, 0);
            EXPECT_EQ(stream, ReadFile(dir / "cut.zez"));
            WriteFile(dir / "cut.bin", data.substr(0, end + 1));
            ASSERT_EQ(RunZorez({dir / "cut.bin", dir / "cut.zez", std::to_string(at), "3"}).exitCode, 0);
            EXPECT_GT(static_cast<long>(ReadFile(dir / "cut.zez").size()), split) << "one more byte at " << end;
        }
        at = end;
    }
    EXPECT_EQ(joined, ReadFile(dir / "whole.bin"));
    if (!*c.end) {
        EXPECT_EQ(joined, data.substr(static_cast<size_t>(first)));
    }
    EXPECT_EQ(Macro(header, "A_SIZE"), packed);
    EXPECT_EQ(Macro(header, "A_UNPACKED_SIZE"), static_cast<long>(wholeFigures.at(1)));
    EXPECT_NE(header.find("\n#define A_PART_SIZES {" + sizes + " }\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\n#define A_PART_BANKS {" + banks + " }\n"), std::string::npos) << header;
    EXPECT_EQ(planned.out, planLines);
}

INSTANTIATE_TEST_SUITE_P(Shapes, AssetParts, testing::ValuesIn(Splits),
                         [](const testing::TestParamInfo<Split>& info) { return info.param.name; });

// The parts' files as the real compilers and assemblers read them: the C
// array of part i in sdcc's area _CODE_<bank + i> for the Game Boy and the
// Z80 and in cc65's segment BANK<bank + i>, the asxxxx listing in that
// area, ca65's data in that segment (or the prefix given), of the part's
// size; and ld65 links each part at the start of its bank's area.
// A smaller cut removes the files of the parts that the asset's header
// listed before, and nothing past them: a file named like a later part is
// somebody else's (another asset's, say).
TEST(AssetParts, a_smaller_cut_should_remove_only_the_parts_the_asset_made_before)
{
    TempDir dir;
    RunOptions here;
    here.workingDirectory = dir.path;
    WriteFile(dir / "in.bin", ::RandomBytes(2000));
    RunProgram({"/bin/mkdir", dir / "out"});
    WriteFile(dir / "out/a_3.c", "mine\n");
    WriteFile(dir / "out/a_3.h", "mine\n");
    const auto cut = [&](const std::string& split) {
        const RunResult run = RunAsset({"-p", split, "in.bin", "out", "a", "all"}, here);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return Macro(ReadFile(dir / "out/a.h"), "A_PARTS");
    };
    ASSERT_EQ(cut("700"), 3);
    EXPECT_EQ(ReadFile(dir / "out/a_3.c"), "mine\n");
    ASSERT_EQ(cut("1500"), 2);
    for (const char* suffix : {".c", ".s", ".zez", ".ca65.s"})
        EXPECT_FALSE(FileExists(dir / (std::string("out/a_2") + suffix))) << suffix;
    EXPECT_TRUE(FileExists(dir / "out/a_1.c"));
    EXPECT_EQ(ReadFile(dir / "out/a_3.c"), "mine\n");
    EXPECT_EQ(ReadFile(dir / "out/a_3.h"), "mine\n");
}

TEST(AssetBanks, each_part_should_land_in_the_area_or_segment_of_its_bank)
{
    SKIP_UNLESS_TOOLS("apt-get install -y sdcc cc65", "sdcc", "sdasgb", "sdasz80", "cc65", "ca65", "od65", "ld65");
    TempDir dir;
    WriteFile(dir / "in.bin", RunRich());
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult run = RunAsset({"-b", "5", "-p", "60", "in.bin", "out", "a", "all"}, here);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string header = ReadFile(dir / "out/a.h");
    const long parts = Macro(header, "A_PARTS");
    ASSERT_GE(parts, 2) << header;
    // The size of `area` in an object of sdas, or -1.
    const auto areaSize = [](const std::string& object, const std::string& area) {
        std::smatch m;
        const std::string text = ReadFile(object);
        if (!std::regex_search(text, m, std::regex("\nA " + area + " size ([0-9A-F]+) ")))
            return -1l;
        return std::stol(m[1].str(), nullptr, 16);
    };
    for (long i = 0; i < parts; ++i) {
        const std::string part = "a_" + std::to_string(i), area = "_CODE_" + std::to_string(5 + i);
        SCOPED_TRACE(part);
        const long size = Macro(header, "A_" + std::to_string(i) + "_SIZE");
        for (const char* cpu : {"-msm83", "-mz80"}) {
            RunTool(dir / "out", {FindTool("sdcc"), cpu, "-c", part + ".c", "-o", part + ".rel"});
            EXPECT_EQ(areaSize(dir / ("out/" + part + ".rel"), area), size) << cpu;
            EXPECT_EQ(areaSize(dir / ("out/" + part + ".rel"), "_CODE"), 0) << cpu << ": nothing in the home bank";
        }
        // cc65 puts it in ca65's segment of the bank.
        RunTool(dir / "out", {FindTool("cc65"), "-t", "nes", "-O", part + ".c", "-o", part + ".cc65.s"});
        RunTool(dir / "out", {FindTool("ca65"), "-t", "nes", "-o", part + ".cc65.o", part + ".cc65.s"});
        EXPECT_TRUE(std::regex_search(RunTool(dir / "out", {FindTool("od65"), "--dump-segments", part + ".cc65.o"}),
                                      std::regex("Name: +\"BANK" + std::to_string(5 + i) +
                                                 "\"\n +Flags: +[0-9]+\n +Size: +" + std::to_string(size) + "\n")))
            << "cc65";
        for (const char* assembler : {"sdasgb", "sdasz80"}) {
            RunTool(dir / "out", {FindTool(assembler), "-o", part + ".s.rel", part + ".s"});
            EXPECT_EQ(areaSize(dir / ("out/" + part + ".s.rel"), area), size) << assembler;
        }
        RunTool(dir / "out", {FindTool("ca65"), "-o", part + ".o", part + ".ca65.s"});
        const std::string segments = RunTool(dir / "out", {FindTool("od65"), "--dump-segments", part + ".o"});
        EXPECT_TRUE(std::regex_search(segments, std::regex("Name: +\"BANK" + std::to_string(5 + i) +
                                                           "\"\n +Flags: +[0-9]+\n +Size: +" + std::to_string(size) + "\n")))
            << segments;
    }
    // Linked with a configuration of one 16 KiB memory area for each bank,
    // each part's segment starts its bank in the image, whole, as the map
    // says.
    std::string config = "MEMORY {\n", segmentLines = "SEGMENTS {\n";
    std::vector<std::string> link = {FindTool("ld65"), "-C", "banks.cfg", "-m", "banks.map", "-o", "banks.bin"};
    for (long i = 0; i < parts; ++i) {
        const std::string bank = std::to_string(5 + i);
        config += "    B" + bank + ": start = $8000, size = $4000, file = %O, fill = yes;\n";
        segmentLines += "    BANK" + bank + ": load = B" + bank + ", type = ro;\n";
        link.push_back("a_" + std::to_string(i) + ".o");
    }
    WriteFile(dir / "out/banks.cfg", config + "}\n" + segmentLines + "}\n");
    RunTool(dir / "out", link);
    const Bytes image = ReadFile(dir / "out/banks.bin"), map = ReadFile(dir / "out/banks.map");
    ASSERT_EQ(image.size(), static_cast<size_t>(parts) * 0x4000);
    for (long i = 0; i < parts; ++i) {
        const Bytes stream = ReadFile(dir / ("out/a_" + std::to_string(i) + ".zez"));
        EXPECT_EQ(image.substr(static_cast<size_t>(i) * 0x4000, stream.size()), stream) << "bank " << 5 + i;
        char row[64];
        snprintf(row, sizeof row, "BANK%ld +008000 +%06lX +%06lX ", 5 + i, 0x8000 + stream.size() - 1,
                 static_cast<unsigned long>(stream.size()));
        EXPECT_TRUE(std::regex_search(map, std::regex(row))) << row << " in\n" << map;
    }

    // One stream in a bank of its own, in a segment of the prefix given.
    const RunResult named = RunAsset({"-b", "9", "-g", "PRG", "in.bin", "one", "a", "bin"}, here);
    ASSERT_EQ(named.exitCode, 0) << named.out;
    EXPECT_EQ(Macro(ReadFile(dir / "one/a.h"), "A_BANK"), 9);
    RunTool(dir / "one", {FindTool("ca65"), "-o", "a.o", "a.ca65.s"});
    const std::string segments = RunTool(dir / "one", {FindTool("od65"), "--dump-segments", "a.o"});
    EXPECT_TRUE(std::regex_search(segments, std::regex("Name: +\"PRG9\"\n +Flags: +[0-9]+\n +Size: +" +
                                                       std::to_string(ReadFile(dir / "one/a.zez").size()) + "\n")))
        << segments;
}

// Each assembler's file of a part, assembled alone, gives that part's
// stream; the asset's own file holds only its constants, no byte.
TEST(AssetBanks, each_assemblers_part_file_should_give_the_parts_stream)
{
    TempDir dir;
    WriteFile(dir / "in.bin", RunRich());
    RunOptions here;
    here.workingDirectory = dir.path;
    int assembled = 0;
    for (const Syntax& syntax : Syntaxes) {
        if (!ToolsMissing(SyntaxHint, std::vector<std::string>(syntax.tools.begin(), syntax.tools.end())).empty() ||
            !syntax.including)
            continue;
        SCOPED_TRACE(syntax.name);
        const RunResult run = RunAsset({"-s", syntax.name, "-b", "2", "-p", "50", "in.bin", "out", "a", "asm"}, here);
        ASSERT_EQ(run.exitCode, 0) << run.out;
        const long parts = Macro(ReadFile(dir / "out/a.h"), "A_PARTS");
        ASSERT_GE(parts, 2);
        const std::string suffix = std::string(syntax.made).substr(1);
        ASSERT_EQ(RunAsset({"-b", "2", "-p", "50", "-s", "ca65", "in.bin", "ref", "a", "asm"}, here).exitCode, 0);
        for (long i = 0; i < parts; ++i) {
            EXPECT_EQ(syntax.alone(dir / "out", "a_" + std::to_string(i) + suffix, "alone.bin"),
                      ReadFile(dir / ("ref/a_" + std::to_string(i) + ".zez")));
            const Bytes file = ReadFile(dir / ("out/a_" + std::to_string(i) + suffix));
            EXPECT_NE(file.find("a_" + std::to_string(i) + "_bank"), std::string::npos);
        }
        const Bytes own = ReadFile(dir / ("out/a" + suffix));
        EXPECT_NE(own.find("a_parts"), std::string::npos);
        EXPECT_NE(own.find("a_bank"), std::string::npos);
        EXPECT_EQ(syntax.alone(dir / "out", "a" + suffix, "own.bin"), "");
        ++assembled;
    }
    if (!assembled)
        GTEST_SKIP() << "no assembler is installed; " << SyntaxHint;
}

// A run that must be refused with its line, making nothing and leaving an
// earlier header as it was.
struct Refusal {
    const char* name;
    std::vector<std::string> args;  // after the program's name
    const char* line;               // what it prints
};
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const char* const IdentifierAdvice =
    ": the asset's name names its array and its macros; name the asset with letters, digits and _, not starting "
    "with a digit\n";
const char* const OffsetAdvice = " is no offset: give a decimal or 0x hexadecimal number from -2147483648 to 2147483647\n";

const Refusal Refusals[] = {
    {"name_with_a_dash", {"in.bin", "out", "my-pic", "c"},
     "ERROR! :: my-pic is no C identifier, and it holds a character other than a letter, a digit or _"},
    {"name_starting_with_a_digit", {"in.bin", "out", "1up", "c"},
     "ERROR! :: 1up is no C identifier, and it starts with a digit"},
    {"name_that_is_a_keyword", {"in.bin", "out", "int", "c"}, "ERROR! :: int is no C identifier, and it is a C keyword"},
    {"empty_name", {"in.bin", "out", "", "c"}, "ERROR! ::  is no C identifier, and it is empty"},
    {"unknown_form", {"in.bin", "out", "a", "pdf"}, "ERROR! :: a: the form must be c, asm, bin or all, not pdf\n"},
    {"unknown_syntax", {"-s", "nasm", "in.bin", "out", "a", "asm"},
     "ERROR! :: a: the syntax must be sdas, ca65, 64tass, acme, dasm, xa, pasmo, z80asm or gas, not nasm\n"},
    {"unknown_syntax_after_a_known_one", {"-s", "acme", "-s", "ACME", "in.bin", "out", "a", "all"},
     "ERROR! :: a: the syntax must be sdas, ca65, 64tass, acme, dasm, xa, pasmo, z80asm or gas, not ACME\n"},
    {"syntax_with_the_c_form", {"-s", "acme", "in.bin", "out", "a", "c"},
     "ERROR! :: a: a syntax names the assembler of the asm form: give it with asm or all, not c\n"},
    {"syntax_with_the_c_and_bin_forms", {"-s", "acme", "in.bin", "out", "a", "c,bin"},
     "ERROR! :: a: a syntax names the assembler of the asm form: give it with asm or all, not c,bin\n"},
    {"unknown_form_among_several", {"in.bin", "out", "a", "c,pdf"},
     "ERROR! :: a: the form must be c, asm, bin or all, not c,pdf\n"},
    {"all_among_several_forms", {"in.bin", "out", "a", "c,all"},
     "ERROR! :: a: the form must be c, asm, bin or all, not c,all\n"},
    {"empty_form_after_a_comma", {"in.bin", "out", "a", "c,"},
     "ERROR! :: a: the form must be c, asm, bin or all, not c,\n"},
    {"forms_apart_by_a_space", {"in.bin", "out", "a", "c bin"},
     "ERROR! :: a: the form must be c, asm, bin or all, not c bin\n"},
    {"start_past_32_bits", {"in.bin", "out", "a", "c", "0x100000002"}, "ERROR! :: a: START 0x100000002"},
    {"end_with_a_suffix", {"in.bin", "out", "a", "c", "0", "100k"}, "ERROR! :: a: END 100k"},
    {"negative_hexadecimal", {"in.bin", "out", "a", "c", "-0x10"}, "ERROR! :: a: START -0x10"},
    {"end_at_the_start", {"in.bin", "out", "a", "bin", "16", "16"},
     "ERROR! :: a: END 16 is not past START 16, so the asset would hold no byte\n"},
    {"end_before_the_start", {"in.bin", "out", "a", "bin", "0x20", "16"},
     "ERROR! :: a: END 16 is not past START 0x20, so the asset would hold no byte\n"},
    {"end_of_zero_with_no_start", {"in.bin", "out", "a", "asm", "", "0"},
     "ERROR! :: a: END 0 is not past START 0, so the asset would hold no byte\n"},
    {"input_that_is_its_header", {"out/a.h", "out", "a", "c"},
     "ERROR! :: The input is one of the files made of asset a : out/a.h\n"},
    {"input_that_is_its_header_by_another_path", {"out/../out/a.h", "out/", "a", "all"},
     "ERROR! :: The input is one of the files made of asset a : out/a.h\n"},
    {"missing_input", {"missing.bin", "out", "a", "c"}, "ERROR! :: Cannot open File : missing.bin\n"},
    {"range_past_the_input", {"in.bin", "out", "a", "c", "0", "1000"},
     "ERROR! :: Range 0 to 1000 lies outside the input file : in.bin (10 bytes)\n"},
    {"asset_larger_than_its_bank", {"-b", "1", "-k", "12", "in.bin", "out", "a", "c"},
     "ERROR! :: a: its stream of 14 bytes does not fit in a bank of 12 bytes: give SPLIT to cut it into parts that "
     "each fit\n"},
    {"plan_of_an_asset_larger_than_its_bank", {"-n", "-b", "1", "-k", "12", "in.bin", "out", "a", "all"},
     "ERROR! :: a: its stream of 14 bytes does not fit in a bank of 12 bytes: give SPLIT to cut it into parts that "
     "each fit\n"},
    {"split_larger_than_the_bank", {"-b", "1", "-k", "12", "-p", "13", "in.bin", "out", "a", "bin"},
     "ERROR! :: a: SPLIT 13 is larger than the bank of 12 bytes, so a part could cross the bank's end\n"},
    {"split_larger_than_the_default_bank", {"-b", "1", "-p", "16385", "in.bin", "out", "a", "bin"},
     "ERROR! :: a: SPLIT 16385 is larger than the bank of 16384 bytes, so a part could cross the bank's end\n"},
    {"split_too_small_for_a_byte", {"-p", "4", "in.bin", "out", "a", "c"},
     "ERROR! :: a: SPLIT 4 is too small: the part from byte 0 packs into no fewer than 5 bytes, end marker "
     "included\n"},
    {"split_too_small_for_a_later_byte", {"-p", "5", "marker.bin", "out", "a", "c"},
     "ERROR! :: a: SPLIT 5 is too small: the part from byte 3 packs into no fewer than 6 bytes, end marker "
     "included\n"},
    {"split_smaller_than_the_end_marker", {"-b", "2", "-p", "3", "empty.bin", "out", "a", "c"},
     "ERROR! :: a: SPLIT 3 is too small: the part from byte 0 packs into no fewer than 4 bytes, end marker "
     "included\n"},
    {"split_of_no_size", {"-p", "0", "in.bin", "out", "a", "c"},
     "ERROR! :: a: SPLIT 0 is no size: give a decimal or 0x hexadecimal number of bytes from 1 to 2147483647\n"},
    {"bank_past_the_last", {"-b", "65536", "in.bin", "out", "a", "c"},
     "ERROR! :: a: BANK 65536 is no bank: give a decimal or 0x hexadecimal number from 0 to 65535\n"},
    {"bank_size_without_a_bank", {"-k", "8192", "in.bin", "out", "a", "c"},
     "ERROR! :: a: BANK_SIZE belongs to the asset's bank: give BANK too\n"},
    {"segment_without_a_bank", {"-g", "PRG", "in.bin", "out", "a", "bin"},
     "ERROR! :: a: SEGMENT belongs to the asset's bank: give BANK too\n"},
    {"segment_that_is_no_name", {"-b", "1", "-g", "PRG\"x", "in.bin", "out", "a", "bin"},
     "ERROR! :: a: SEGMENT PRG\"x is no segment prefix: give letters, digits and _\n"},
};

class AssetRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(AssetRefusal, run_should_print_its_refusal_and_make_nothing)
{
    const Refusal& refusal = GetParam();
    TempDir dir;
    WriteFile(dir / "in.bin", "0123456789");
    WriteFile(dir / "marker.bin", "abc\x80");
    WriteFile(dir / "empty.bin", "");
    RunProgram({"/bin/mkdir", dir / "out"});
    WriteFile(dir / "out/a.h", "earlier");
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult run = RunAsset(refusal.args, here);
    EXPECT_EQ(run.exitCode, 255);
    std::string line = refusal.line;
    if (line.back() != '\n') {
        const bool offset = line.find(": START ") != std::string::npos || line.find(": END ") != std::string::npos;
        line += offset ? OffsetAdvice : IdentifierAdvice;
    }
    EXPECT_EQ(run.out, line);
    EXPECT_EQ(TempDir::Entries(dir / "out"), std::vector<std::string>{"a.h"});
    EXPECT_EQ(ReadFile(dir / "out/a.h"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(Runs, AssetRefusal, testing::ValuesIn(Refusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Inputs named with what would end a comment or a line of the sources made
// from them, in a folder that ends with a star: the C compiler and the
// assemblers must take every file as made.
TEST(AssetNames, sources_should_build_whatever_the_input_is_named)
{
    SKIP_UNLESS_TOOLS("apt-get install -y gcc sdcc cc65", "cc", "sdasz80", "ca65");
    TempDir dir;
    const std::string folder = dir / "gfx*";
    RunProgram({"/bin/mkdir", folder});
    for (const char* file : {"line\nbreak*.bin", "star*", "*slash\\", "tab\tand \x7f\xc3\xa9.bin"}) {
        SCOPED_TRACE(testing::Message() << "input " << file);
        const std::string input = folder + "/" + file;
        WriteFile(input, "AAAAB\x80");
        const RunResult run = RunAsset({input, dir / "out", "a", "all"});
        ASSERT_EQ(run.exitCode, 0) << run.out;
        for (const char* made : {"a.c", "a.h", "a.s", "a.ca65.s"}) {
            const Bytes text = ReadFile(dir / (std::string("out/") + made));
            const size_t firstLine = text.find('\n');
            EXPECT_EQ(text.substr(0, firstLine).find_first_of("\t\r\x7f"), std::string::npos) << made;
            EXPECT_EQ(text.find_first_of("\x80\xc3"), std::string::npos) << made << ": bytes outside ASCII";
        }
        WriteFile(dir / "main.c", "#include \"a.h\"\nint main(void) { return a[A_SIZE - 1] == 0xff ? 0 : 1; }\n");
        RunTool(dir, {FindTool("cc"), "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-Iout", "main.c",
                      "out/a.c", "-o", "main"});
        EXPECT_EQ(RunProgram({dir / "main"}).exitCode, 0);
        RunTool(dir, {FindTool("sdasz80"), "-o", "out/a.rel", "out/a.s"});
        RunTool(dir / "out", {FindTool("ca65"), "-o", "a.o", "a.ca65.s"});
    }
}

// The same names for the file of every assembler: each reads its file,
// whose first line names the input, and gives the stream.
TEST(AssetNames, each_assemblers_file_should_assemble_whatever_the_input_is_named)
{
    TempDir dir;
    const std::string folder = dir / "gfx*";
    RunProgram({"/bin/mkdir", folder});
    int assembled = 0;
    for (const char* file : {"line\nbreak*.bin", "star*", "*slash\\", "semi;colon: x.bin", "tab\tand \x7f\xc3\xa9.bin"}) {
        const std::string input = folder + "/" + file;
        WriteFile(input, "AAAAB\x80");
        ASSERT_EQ(RunZorez({input, dir / "stream.zez", "0", "3"}).exitCode, 0);
        const Bytes stream = ReadFile(dir / "stream.zez");
        for (const Syntax& syntax : Syntaxes) {
            if (!ToolsMissing(SyntaxHint, std::vector<std::string>(syntax.tools.begin(), syntax.tools.end())).empty())
                continue;
            SCOPED_TRACE(testing::Message() << "input " << file << ", " << syntax.name);
            const RunResult run = RunAsset({"-s", syntax.name, input, dir / "out", "a", "asm"});
            ASSERT_EQ(run.exitCode, 0) << run.out;
            EXPECT_EQ(syntax.alone(dir / "out", syntax.made, "alone.bin"), stream);
            ++assembled;
        }
    }
    if (!assembled)
        GTEST_SKIP() << "no assembler is installed; " << SyntaxHint;
}

}  // namespace

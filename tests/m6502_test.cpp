// SPDX-License-Identifier: Zlib
// The depackers on the 6502, in the sim65 simulator: the C depacker built
// by cc65 and the ca65 routine must give back exactly what the host
// decoder gives, write nothing outside the destination and return its end,
// also when unpacking in place with the margin that zorez-unpack prints.
#include <sstream>

#include <gtest/gtest.h>

#include "corpus.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y cc65";

// Where the harness unpacks in the simulated 64 KiB. Each area starts 0xF3
// bytes into a page, so that stores cross a page within the first bytes
// and the stream and the destination sit at different offsets in theirs.
const unsigned Plain = 0x40F3;    // unpacked from the stream where it lies
const unsigned Checked = 0x60F3;  // the checked decoder's destination
const unsigned InPlace = 0x80F3;  // packed data at the end, unpacked over it
const unsigned InPlaceChecked = 0xA0F3;
const unsigned AreaSize = 0x1000;
const unsigned Guard = 16;  // bytes watched on either side of an area
const unsigned ProgramEnd = Plain - Guard;  // the harness's code and data lie below

// The bytes each window holds before a depacker runs, guards included.
unsigned char Pattern(size_t i) { return static_cast<unsigned char>(i * 7 + 0x5A); }

// One depacker call in the harness and the window of memory around it.
struct Call {
    unsigned area;
    bool inPlace;
    bool checked;   // zorez_depack_checked: result, read and written follow
};

class M6502 : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Packed packed;

    void SetUp() override
    {
        for (const char* tool : {"cc65", "ca65", "cl65", "sim65"})
            if (FindTool(tool).empty())
                GTEST_SKIP() << tool << " is not installed; " << InstallHint;
        packed = PackSample(dir, GetParam().data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(packed.expected.size() + packed.margin + Guard, AreaSize);
    }

    // Runs a tool in the folder; returns what it printed.
    std::string Tool(const std::vector<std::string>& argv)
    {
        RunOptions here;
        here.workingDirectory = dir.path;
        const RunResult r = RunProgram(argv, here);
        EXPECT_EQ(r.exitCode, 0) << argv[0] << ":\n" << r.out << r.err;
        return r.out + r.err;
    }

    unsigned WindowSize(const Call& call) const
    {
        return static_cast<unsigned>(packed.expected.size() + (call.inPlace ? packed.margin : 0));
    }

    // C source of main(): each call unpacks into its window, prefilled with
    // Pattern, and writes its results as 16-bit words to standard output,
    // then the window with its guards. `depack` is the trusting depacker's
    // name; `endPointer`, when set, a zero-page pointer it leaves the end in.
    std::string Harness(const std::string& declarations, const std::string& depack,
                        const std::vector<Call>& calls, const std::string& endPointer = "") const
    {
        std::ostringstream c;
        c << "#include <string.h>\n#include <unistd.h>\n" << declarations
          << "#define S " << packed.stream.size() << "u\n#define GUARD " << Guard << "u\n"
          << "static unsigned char *prepare(unsigned area, unsigned size)\n{\n"
          << "    unsigned char *p = (unsigned char *)(area - GUARD);\n    unsigned i;\n"
          << "    for (i = 0; i < size + 2 * GUARD; ++i)\n"
          << "        p[i] = (unsigned char)(i * 7 + 0x5A);\n    return p + GUARD;\n}\n"
          << "static void word(unsigned v) { write(1, &v, 2); }\n"
          << "static void show(unsigned area, unsigned size)\n"
          << "{\n    write(1, (unsigned char *)(area - GUARD), size + 2 * GUARD);\n}\n"
          << "int main(void)\n{\n    const unsigned char *from;\n    unsigned char *to;\n"
          << "    size_t read, written;\n"
          << "    if ((unsigned)(stream + S) > " << ProgramEnd << "u)\n        return 2;\n";
        for (const Call& call : calls) {
            const unsigned size = WindowSize(call);
            c << "    to = prepare(" << call.area << "u, " << size << "u);\n";
            if (call.inPlace)
                c << "    memcpy(to + " << size - packed.stream.size() << ", stream, S);\n"
                  << "    from = to + " << size - packed.stream.size() << ";\n";
            else
                c << "    from = stream;\n";
            if (call.checked)
                c << "    word(zorez_depack_checked(from, S, to, "
                  << (call.inPlace ? packed.expected.size() : AreaSize - Guard)
                  << "u, &read, &written));\n    word(read);\n    word(written);\n";
            else
                c << "    word((unsigned)" << depack << "(from, to));\n";
            if (!endPointer.empty() && !call.checked)
                c << "    word((unsigned)" << endPointer << ");\n";
            c << "    show(" << call.area << "u, " << size << "u);\n";
        }
        c << "    (void)read;\n    (void)written;\n    return 0;\n}\n";
        return c.str();
    }

    // Runs the program in sim65 and checks what each call left behind.
    void RunAndCheck(const std::string& program, const std::vector<Call>& calls, bool endPointer)
    {
        RunOptions here;
        here.workingDirectory = dir.path;
        const RunResult r = RunProgram({FindTool("sim65"), program}, here);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream out(r.out);
        auto take = [&](size_t n) {
            Bytes bytes(n, '\0');
            out.read(&bytes[0], static_cast<std::streamsize>(n));
            EXPECT_EQ(static_cast<size_t>(out.gcount()), n) << "the harness stopped short";
            return bytes;
        };
        auto word = [&] {
            const Bytes b = take(2);
            return static_cast<unsigned>(static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8);
        };
        const size_t n = packed.expected.size();
        for (const Call& call : calls) {
            SCOPED_TRACE(testing::Message() << "unpacking into 0x" << std::hex << call.area
                                            << (call.inPlace ? " in place" : "")
                                            << (call.checked ? " with the checked decoder" : ""));
            if (call.checked) {
                EXPECT_EQ(word(), 0u) << "ZOREZ_DEPACK_DONE";
                EXPECT_EQ(word(), packed.stream.size()) << "bytes read";
                EXPECT_EQ(word(), n) << "bytes written";
            } else {
                EXPECT_EQ(word(), call.area + n) << "the end returned";
                if (endPointer) {
                    EXPECT_EQ(word(), call.area + n) << "the end left in zorez_dst";
                }
            }
            const unsigned size = WindowSize(call);
            Bytes window;
            for (size_t i = 0; i < size + 2 * Guard; ++i)
                window += static_cast<char>(Pattern(i));
            window.replace(Guard, n, packed.expected);
            if (call.inPlace)
                window.replace(Guard + n, packed.margin, packed.stream.substr(packed.stream.size() - packed.margin));
            const Bytes seen = take(window.size());
            EXPECT_EQ(seen.substr(Guard, n), packed.expected) << "the bytes unpacked";
            EXPECT_EQ(seen, window) << "the bytes unpacked and those around them";
        }
    }
};

TEST_P(M6502, c_depacker_built_by_cc65_should_unpack_as_the_host_does)
{
    // cc65 and ca65 apart: cl65 would leave its temporary files beside the source.
    const std::string include = std::string("-I") + ZOREZ_DEPACK_C_DIR;
    const std::string warnings =
        Tool({FindTool("cc65"), "-t", "sim6502", "--standard", "c89", "-O", "-W", "error", include, "-o",
              "depack.s", std::string(ZOREZ_DEPACK_C_DIR) + "/zorez_depack.c"});
    EXPECT_EQ(warnings, "") << "cc65 should build the depacker without a word";
    Tool({FindTool("ca65"), "-t", "sim6502", "-o", "depack.o", "depack.s"});
    const std::vector<Call> calls = {
        {Plain, false, false}, {Checked, false, true}, {InPlace, true, false}, {InPlaceChecked, true, true}};
    WriteFile(dir / "main.c",
              Harness("#include \"zorez_depack.h\"\n"
                      "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n",
                      "zorez_depack", calls));
    Tool({FindTool("cl65"), "-t", "sim6502", "-O", "-W", "error", include, "-o", "main", "main.c", "depack.o"});
    RunAndCheck("main", calls, false);
}

TEST_P(M6502, routine_6502_should_unpack_as_the_host_does)
{
    // The stream comes in binary, as ca65 users take it: .incbin.
    WriteFile(dir / "stream.s",
              "        .importzp       zorez_dst\n        .export         _stream\n"
              "_end_pointer = zorez_dst\n        .exportzp       _end_pointer\n"
              "        .rodata\n_stream:\n        .incbin         \"stream.bin\"\n");
    const std::vector<Call> calls = {{Plain, false, false}, {InPlace, true, false}};
    WriteFile(dir / "main.c",
              Harness("extern const unsigned char stream[];\n"
                      "extern unsigned char *end_pointer;\n#pragma zpsym (\"end_pointer\")\n"
                      "unsigned char *__fastcall__ zorez_depack_6502(const unsigned char *src,\n"
                      "                                              unsigned char *dst);\n",
                      "zorez_depack_6502", calls, "end_pointer"));
    Tool({FindTool("ca65"), "-o", "depack.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack.s"});
    Tool({FindTool("ca65"), "-o", "entry.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_cc65.s"});
    Tool({FindTool("cl65"), "-t", "sim6502", "-O", "-W", "error", "-o", "main", "main.c", "stream.s", "entry.o",
          "depack.o"});
    RunAndCheck("main", calls, true);
}

INSTANTIATE_TEST_SUITE_P(Corpus, M6502, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

}  // namespace

// SPDX-License-Identifier: Zlib
// The depackers on the Z80 itself, in the sz80 simulator: the C depacker
// built by sdcc and the hand-written routine must give back exactly what
// the host decoder gives, also when unpacking in place with the margin
// that zorez-unpack prints.
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "corpus.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";

// Where the harnesses put things in the simulated 64 KiB.
const unsigned Results = 0x9FF0;  // end pointers, result codes, counts
const unsigned Plain = 0xA000;    // unpacked from the stream where it lies
const unsigned Checked = 0xB000;  // the checked decoder's destination
const unsigned InPlace = 0xC000;  // packed data at the end, unpacked over it
const unsigned InPlaceChecked = 0xD000;
const unsigned AreaSize = 0x1000;

// The simulated memory after a run, as far as it was dumped.
struct Machine {
    std::vector<int> memory = std::vector<int>(0x10000, -1);
    long ticks = -1;

    Bytes Read(unsigned address, size_t size) const
    {
        Bytes bytes;
        for (size_t i = 0; i < size; ++i) {
            const int b = memory.at(address + i);
            EXPECT_GE(b, 0) << "not dumped: " << address + i;
            bytes += static_cast<char>(b);
        }
        return bytes;
    }
    unsigned Word(unsigned address) const
    {
        const Bytes b = Read(address, 2);
        return static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8;
    }
};

class Z80 : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Bytes stream, expected;
    size_t margin = 0;

    void SetUp() override
    {
        for (const char* tool : {"sdcc", "sdasz80", "sdldz80", "sz80"})
            if (FindTool(tool).empty())
                GTEST_SKIP() << tool << " is not installed; " << InstallHint;
        const std::string in = dir / "in.bin";
        WriteFile(in, GetParam().data);
        ASSERT_EQ(RunZorez({in, dir / "stream.bin", "0", "3"}).exitCode, 0);
        ASSERT_EQ(RunZorez({in, dir / "listing.asm", "0", "1"}).exitCode, 0);
        ASSERT_EQ(RunZorez({in, dir / "listing.inc", "0", "2"}).exitCode, 0);
        const RunResult host = RunUnpack({dir / "stream.bin", dir / "host.bin"});
        ASSERT_EQ(host.exitCode, 0) << host.out;
        stream = ReadFile(dir / "stream.bin");
        expected = ReadFile(dir / "host.bin");
        margin = std::stoul(host.out.substr(host.out.find("margin: ") + 8));
        ASSERT_LE(expected.size() + margin, AreaSize);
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

    // Where the packed data starts when it ends `margin` bytes past an
    // area of the unpacked size.
    unsigned PackedAt(unsigned area) const
    {
        return area + static_cast<unsigned>(expected.size() + margin - stream.size());
    }

    // Runs the program until it halts, then dumps the result areas.
    Machine Simulate(const std::string& ihx)
    {
        std::ostringstream commands;
        commands << "run\n";
        auto dump = [&](unsigned from, size_t size) {
            const size_t lines = (size + 15) / 16;
            commands << "dump rom 0x" << std::hex << from << " 0x" << from + lines * 16 - 1 << " 16\n";
        };
        dump(Results, 16);
        for (unsigned area : {Plain, Checked, InPlace, InPlaceChecked})
            dump(area, expected.size() ? expected.size() : 1);
        commands << "quit\n";
        WriteFile(dir / "commands", commands.str());
        RunOptions here;
        here.workingDirectory = dir.path;
        const RunResult r = RunProgram({"/bin/sh", "-c", "sz80 -b " + ihx + " < commands"}, here);
        Machine machine;
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("Halted"), std::string::npos) << r.out;
        const std::regex line(R"(^0x([0-9a-f]{4,6}) +((?:[0-9a-f]{2} ){16}))");
        const std::regex ticks(R"(Simulated (\d+) ticks)");
        std::istringstream text(r.out);
        for (std::string l; std::getline(text, l);) {
            std::smatch m;
            if (std::regex_search(l, m, line)) {
                unsigned address = std::stoul(m[1], nullptr, 16);
                std::istringstream bytes(m[2]);
                for (std::string b; bytes >> b;)
                    machine.memory.at(address++) = std::stoi(b, nullptr, 16);
            } else if (std::regex_search(l, m, ticks)) {
                machine.ticks = std::stol(m[1]);
            }
        }
        return machine;
    }
};

TEST_P(Z80, c_depacker_built_by_sdcc_should_unpack_as_the_host_does)
{
    std::ostringstream c;
    c << std::hex << "#include <string.h>\n#include \"zorez_depack.h\"\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "#define AT(a) ((unsigned char *)0x" << 0 << " + (a))\n"
      << "static void word(unsigned a, unsigned v) { *(volatile unsigned *)a = v; }\n"
      << "void main(void)\n{\n    size_t read, written;\n    unsigned char r;\n"
      << "    word(0x" << Results << ", (unsigned)zorez_depack(stream, (unsigned char *)0x" << Plain << "));\n"
      << "    r = (unsigned char)zorez_depack_checked(stream, sizeof stream, (unsigned char *)0x" << Checked
      << ", 0x" << AreaSize << ", &read, &written);\n"
      << "    word(0x" << Results + 2 << ", r);\n    word(0x" << Results + 4 << ", read);\n"
      << "    word(0x" << Results + 6 << ", written);\n"
      << "    memcpy((unsigned char *)0x" << PackedAt(InPlace) << ", stream, sizeof stream);\n"
      << "    word(0x" << Results + 8 << ", (unsigned)zorez_depack((unsigned char *)0x" << PackedAt(InPlace)
      << ", (unsigned char *)0x" << InPlace << "));\n"
      << "    memcpy((unsigned char *)0x" << PackedAt(InPlaceChecked) << ", stream, sizeof stream);\n"
      << "    r = (unsigned char)zorez_depack_checked((unsigned char *)0x" << PackedAt(InPlaceChecked)
      << ", sizeof stream, (unsigned char *)0x" << InPlaceChecked << ", " << std::dec << expected.size()
      << ", &read, &written);\n"
      << "    word(0x" << std::hex << Results + 10 << ", r);\n}\n";
    WriteFile(dir / "main.c", c.str());
    const std::string include = std::string("-I") + ZOREZ_DEPACK_DIR;
    const std::string warnings = Tool({FindTool("sdcc"), "-mz80", "--std-c89", include, "-c",
                                       std::string(ZOREZ_DEPACK_DIR) + "/zorez_depack.c", "-o", "depack.rel"});
    EXPECT_EQ(warnings, "") << "sdcc should build the depacker without a word";
    Tool({FindTool("sdcc"), "-mz80", "--std-c89", include, "main.c", "depack.rel", "-o", "main.ihx"});
    const Machine m = Simulate("main.ihx");
    const size_t n = expected.size();
    EXPECT_EQ(m.Word(Results), Plain + n);
    EXPECT_EQ(m.Read(Plain, n), expected);
    EXPECT_EQ(m.Word(Results + 2), 0u) << "ZOREZ_DEPACK_DONE";
    EXPECT_EQ(m.Word(Results + 4), stream.size());
    EXPECT_EQ(m.Word(Results + 6), n);
    EXPECT_EQ(m.Read(Checked, n), expected);
    EXPECT_EQ(m.Word(Results + 8), InPlace + n);
    EXPECT_EQ(m.Read(InPlace, n), expected);
    EXPECT_EQ(m.Word(Results + 10), 0u);
    EXPECT_EQ(m.Read(InPlaceChecked, n), expected);
}

TEST_P(Z80, z80_routine_should_unpack_as_the_host_does)
{
    std::ostringstream s;
    s << std::hex << "        .globl  zorez_depack\n        .area   _CODE\n"
      << "        ld      sp, #0xfff0\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << Plain << "\n"
      << "        call    zorez_depack\n        ld      (0x" << Results << "), de\n"
      << "        ld      hl, #stream\n        ld      de, #0x" << PackedAt(InPlace) << "\n"
      << "        ld      bc, #0x" << stream.size() << "\n        ldir\n"
      << "        ld      hl, #0x" << PackedAt(InPlace) << "\n        ld      de, #0x" << InPlace << "\n"
      << "        call    zorez_depack\n        ld      (0x" << Results + 8 << "), de\n"
      << "        halt\nstream:\n        .include \"listing.asm\"\n";
    WriteFile(dir / "main.s", s.str());
    Tool({FindTool("sdasz80"), "-o", "depack.rel", std::string(ZOREZ_DEPACK_Z80_DIR) + "/zorez_depack.s"});
    Tool({FindTool("sdasz80"), "-o", "main.rel", "main.s"});
    Tool({FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "depack.rel"});
    const Machine m = Simulate("main.ihx");
    const size_t n = expected.size();
    EXPECT_EQ(m.Word(Results), Plain + n);
    EXPECT_EQ(m.Read(Plain, n), expected);
    EXPECT_EQ(m.Word(Results + 8), InPlace + n);
    EXPECT_EQ(m.Read(InPlace, n), expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Z80, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

}  // namespace

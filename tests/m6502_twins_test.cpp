// SPDX-License-Identifier: Zlib
// The 6502 routines' twins for 64tass, ACME, dasm and xa, as installed:
// each assembled by its own assembler inside a program that sets the
// zero-page pointers and takes the twin in with that assembler's include
// directive, as the twin's header says, must give the very bytes ca65
// makes of the routine at the same origin; and each assembler's RAM twin,
// so built, must unpack the corpus in sim65 as the host does, the bytes
// around the destination untouched.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y cc65 64tass acme dasm xa65";

std::string Staged6502()
{
    return std::string(ZOREZ_STAGE_DIR) + "/share/zorez/6502";
}

struct Assembler {
    const char* name;  // the folder of its twins
    const char* tool;
    const char* extension;
};

void PrintTo(const Assembler& a, std::ostream* os)
{
    *os << a.name;
}

const Assembler Assemblers[] = {
    {"64tass", "64tass", "asm"},
    {"acme", "acme", "asm"},
    {"dasm", "dasm", "asm"},
    {"xa", "xa", "a65"},
};

const unsigned Source = 0xF0, Destination = 0xF2;  // the pointers in the zero page

// The line of `a`'s include directive that takes in `file`.
std::string Include(const Assembler& a, const std::string& file)
{
    const std::string name = a.name;
    const char* directive = name == "64tass" ? "        .include" : name == "acme" ? "        !source"
                            : name == "dasm" ? "        include" : "#include";
    return std::string(directive) + " \"" + file + "\"\n";
}

// Assembles, with `a`, a program that sets the pointers, puts the origin
// at `origin`, then `head`, includes the twin of `routine`, then `tail`;
// returns the bytes.
Bytes AssembleTwin(const TempDir& dir, const Assembler& a, const std::string& routine, unsigned origin,
                   const std::string& head = "", const std::string& tail = "")
{
    const std::string twin = Staged6502() + "/" + a.name + "/" + routine + "." + a.extension;
    const std::string name = std::string(a.name) + "_" + routine;
    const std::string source = name + "." + a.extension, binary = name + ".bin";
    std::ostringstream s;
    const std::string pointers = "zorez_src = " + HexNumber(Source, "$") + "\nzorez_dst = " + HexNumber(Destination, "$") + "\n";
    if (std::string(a.name) == "dasm")
        s << "        processor 6502\n" << pointers << "        org " << HexNumber(origin, "$") << "\n";
    else
        s << pointers << "* = " << HexNumber(origin, "$") << "\n";
    s << head << Include(a, twin) << tail;
    WriteFile(dir / source, s.str());
    if (std::string(a.name) == "64tass")
        RunTool(dir, {FindTool(a.tool), "-q", "--no-warn", "-b", "-o", binary, source});
    else if (std::string(a.name) == "acme")
        RunTool(dir, {FindTool(a.tool), "-f", "plain", "-o", binary, source});
    else if (std::string(a.name) == "dasm")
        RunTool(dir, {FindTool(a.tool), source, "-f3", "-o" + binary});
    else
        RunTool(dir, {FindTool(a.tool), "-o", binary, source});
    return ReadFile(dir / binary);
}

// The bytes ca65 and ld65 make of the installed routine at `origin`, with
// the same pointers.
Bytes AssembleWithCa65(const TempDir& dir, const std::string& routine, unsigned origin)
{
    WriteFile(dir / "pointers.s", "        .exportzp       zorez_src, zorez_dst\nzorez_src = " + HexNumber(Source, "$") +
                                      "\nzorez_dst = " + HexNumber(Destination, "$") + "\n");
    WriteFile(dir / "flat.cfg",
              "MEMORY {\n    ROM: start = " + HexNumber(origin, "$") +
                  ", size = $1000, type = ro, file = %O;\n}\nSEGMENTS {\n    CODE: load = ROM, "
                  "type = ro;\n}\n");
    RunTool(dir, {FindTool("ca65"), "-o", "pointers.o", "pointers.s"});
    RunTool(dir, {FindTool("ca65"), "-o", routine + ".o", Staged6502() + "/" + routine + ".s"});
    RunTool(dir,
            {FindTool("ld65"), "-C", "flat.cfg", "-o", routine + ".ca65.bin", routine + ".o", "pointers.o"});
    return ReadFile(dir / (routine + ".ca65.bin"));
}

struct TwinCase {
    Assembler assembler;
    const char* routine;
};

void PrintTo(const TwinCase& c, std::ostream* os)
{
    *os << c.assembler.name << " " << c.routine;
}

class M6502Twins : public testing::TestWithParam<TwinCase> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "ld65", GetParam().assembler.tool);
    }
};

TEST_P(M6502Twins, twin_should_assemble_to_the_bytes_of_the_ca65_routine)
{
    const TwinCase& c = GetParam();
    for (unsigned origin : {0x0800u, 0xC0F7u}) {
        SCOPED_TRACE("origin " + HexNumber(origin, "$"));
        const Bytes ca65 = AssembleWithCa65(dir, c.routine, origin);
        const Bytes twin = AssembleTwin(dir, c.assembler, c.routine, origin);
        ASSERT_FALSE(HasFailure());
        EXPECT_FALSE(ca65.empty());
        EXPECT_EQ(Mismatch(twin, ca65), "");
    }
}

std::vector<TwinCase> TwinCases()
{
    std::vector<TwinCase> cases;
    for (const Assembler& a : Assemblers)
        for (const char* routine : {"zorez_depack", "zorez_depack_ppu", "zorez_depack_fast"})
            cases.push_back({a, routine});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Routines, M6502Twins, testing::ValuesIn(TwinCases()),
                         [](const testing::TestParamInfo<TwinCase>& info) {
                             return std::string(info.param.assembler.name) + "_" + info.param.routine;
                         });

// sim6502's layout with the twin's own memory at $8000, which MAIN,
// filled up to it, leads to in the file.
const std::string TwinLayout = R"(SYMBOLS {
    __EXEHDR__:    type = import;
    __STACKSIZE__: type = weak, value = $0400;
}
MEMORY {
    ZP:     file = "", start = $0000, size = $0100;
    HEADER: file = %O, start = $0000, size = $000C;
    MAIN:   file = %O, define = yes, start = $0200, size = $7E00, fill = yes;
    TWIN:   file = %O, start = $8000, size = $1000;
}
SEGMENTS {
    ZEROPAGE: load = ZP,     type = zp;
    EXEHDR:   load = HEADER, type = ro;
    STARTUP:  load = MAIN,   type = ro;
    LOWCODE:  load = MAIN,   type = ro,  optional = yes;
    ONCE:     load = MAIN,   type = ro,  optional = yes;
    CODE:     load = MAIN,   type = ro;
    RODATA:   load = MAIN,   type = ro;
    DATA:     load = MAIN,   type = rw;
    BSS:      load = MAIN,   type = bss, define = yes;
    TWIN:     load = TWIN,   type = ro;
}
FEATURES {
    CONDES: type = constructor, label = __CONSTRUCTOR_TABLE__, count = __CONSTRUCTOR_COUNT__, segment = ONCE;
    CONDES: type = destructor, label = __DESTRUCTOR_TABLE__, count = __DESTRUCTOR_COUNT__, segment = RODATA;
    CONDES: type = interruptor, label = __INTERRUPTOR_TABLE__, count = __INTERRUPTOR_COUNT__, segment = RODATA,
            import = __CALLIRQ__;
}
)";

// A sim65 program of ca65's that unpacks, with the routine at `entry`, the
// stream at the address `streamLow` and `streamHigh` load into a buffer of
// `n` bytes between two guards, and compares it with expected.bin: exit 0
// when all is right, 1 for a wrong end, 2 for wrong bytes, 3 for a guard
// written. stream.bin and expected.bin are taken in, twin.bin goes in
// segment TWIN.
std::string HostProgram(size_t n, const std::string& streamLow, const std::string& streamHigh,
                        const std::string& entry)
{
    std::ostringstream s;
    s << "        .export         _main\nzorez_src = " << HexNumber(Source, "$") << "\nzorez_dst = " << HexNumber(Destination, "$")
      << "\n"
      << "SIZE = " << n << "\nGUARD = 16\n        .code\n"
      << "_main:  ldx     #GUARD - 1\nguards: txa\n        eor     #$5a\n        sta     before,x\n"
      << "        sta     after,x\n        dex\n        bpl     guards\n"
      << "        lda     " << streamLow << "\n        sta     zorez_src\n        lda     " << streamHigh
      << "\n        sta     zorez_src+1\n"
      << "        lda     #<buffer\n        sta     zorez_dst\n        lda     #>buffer\n        sta     "
         "zorez_dst+1\n"
      << "        jsr     " << entry << "\n"
      << "        cmp     #<(buffer + SIZE)\n        bne     wrong_end\n        cpx     #>(buffer + SIZE)\n"
      << "        bne     wrong_end\n"
      << "        lda     #<buffer\n        sta     zorez_dst\n        lda     #>buffer\n        sta     "
         "zorez_dst+1\n"
      << "        lda     #<expected\n        sta     zorez_src\n        lda     #>expected\n        sta     "
         "zorez_src+1\n"
      << "        ldx     #>SIZE\n        ldy     #0\ncompare:\n        cpx     #0\n        bne     page\n"
      << "        cpy     #<SIZE\n        beq     compared\npage:   lda     (zorez_src),y\n"
      << "        cmp     (zorez_dst),y\n        bne     wrong_bytes\n        iny\n        bne     compare\n"
      << "        inc     zorez_src+1\n        inc     zorez_dst+1\n        dex\n        jmp     compare\n"
      << "compared:\n        ldx     #GUARD - 1\ncheck:  txa\n        eor     #$5a\n        cmp     "
         "before,x\n"
      << "        bne     wrong_guard\n        cmp     after,x\n        bne     wrong_guard\n        dex\n"
      << "        bpl     check\n        lda     #0\n        tax\n        rts\n"
      << "wrong_end:\n        lda     #1\n        ldx     #0\n        rts\n"
      << "wrong_bytes:\n        lda     #2\n        ldx     #0\n        rts\n"
      << "wrong_guard:\n        lda     #3\n        ldx     #0\n        rts\n"
      << "        .rodata\nstream: .incbin \"stream.bin\"\nexpected: .incbin \"expected.bin\"\n"
      << "        .bss\nbefore: .res   GUARD\nbuffer:\n"
      << (n ? "        .res   SIZE\n" : "") << "after:  .res   GUARD\n"
      << "        .segment \"TWIN\"\n        .incbin \"twin.bin\"\n";
    return s.str();
}

// The RAM twin, as each assembler builds it at $8000, in a sim65 program
// of ca65's that unpacks a sample between two guards and compares: exit 0
// when all is right, 1 for a wrong end, 2 for wrong bytes, 3 for a guard
// written.
class M6502TwinInSim65 : public testing::TestWithParam<std::tuple<Assembler, Sample>> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "cl65", "sim65", std::get<0>(GetParam()).tool);
    }
};

TEST_P(M6502TwinInSim65, ram_twin_should_unpack_as_the_host_does)
{
    const Assembler& a = std::get<0>(GetParam());
    const Packed packed = PackSample(dir, std::get<1>(GetParam()).data);
    ASSERT_FALSE(HasFailure());
    WriteFile(dir / "twin.bin", AssembleTwin(dir, a, "zorez_depack", 0x8000));
    WriteFile(dir / "expected.bin", packed.expected);
    WriteFile(dir / "twin.cfg", TwinLayout);
    WriteFile(dir / "main.s", HostProgram(packed.expected.size(), "#<stream", "#>stream", "$8000"));
    RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-C", "twin.cfg", "-o", "main", "main.s"});
    ASSERT_FALSE(HasFailure());
    const RunResult r = RunProgram({FindTool("sim65"), dir / "main"});
    EXPECT_EQ(r.exitCode, 0) << "1: wrong end, 2: wrong bytes, 3: a guard written\n" << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Corpus, M6502TwinInSim65,
                         testing::Combine(testing::ValuesIn(Assemblers), testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Assembler, Sample>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// An asset made for each assembler, included with its include directive
// in a program of that assembler's beside the RAM twin, unpacked in sim65
// as the host unpacks the sample; the asset's constants name its start
// and its sizes: $8400 holds a_start, a_unpacked_size and a_size, and the
// twin follows at $8406.
class M6502AssetInSim65 : public testing::TestWithParam<std::tuple<Assembler, Sample>> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "cl65", "sim65", std::get<0>(GetParam()).tool);
    }
};

// The layout above with the twin's memory at $8400: the runtime's stack
// of __STACKSIZE__ bytes lies above MAIN, at $8000 to $83FF, where sim65
// puts the program's arguments, and a twin with an asset is longer than
// what the stack leaves alone there.
std::string TwinAboveTheStack()
{
    const std::string twin = "    TWIN:   file = %O, start = $8000, size = $1000;\n";
    std::string layout = TwinLayout;
    const size_t at = layout.find(twin);
    if (at == std::string::npos)
        return "";
    return layout.replace(at, twin.size(),
                          "    STACK:  file = %O, start = $8000, size = $0400, fill = yes;\n"
                          "    TWIN:   file = %O, start = $8400, size = $1000;\n");
}

TEST_P(M6502AssetInSim65, asset_should_unpack_with_the_twin_of_its_assembler)
{
    const Assembler& a = std::get<0>(GetParam());
    const Bytes& data = std::get<1>(GetParam()).data;
    const Packed packed = PackSample(dir, data);
    ASSERT_FALSE(HasFailure());
    WriteFile(dir / "a.bin", data);
    const RunResult made = RunAsset({"-s", a.name, dir / "a.bin", dir.path, "a", "asm"});
    ASSERT_EQ(made.exitCode, 0) << made.out;
    const std::string asset = std::string("a.") + a.name + (std::string(a.name) == "acme" ? ".a" : ".s");
    const char* word = std::string(a.name) == "acme" ? "        !word   " : "        .word   ";
    const Bytes twin = AssembleTwin(dir, a, "zorez_depack", 0x8400,
                                    word + std::string("a_start, a_unpacked_size, a_size\n"), Include(a, asset));
    ASSERT_FALSE(HasFailure());
    ASSERT_GE(twin.size(), 6u);
    const auto word_at = [&](size_t i) {
        return static_cast<unsigned char>(twin[i]) + 256u * static_cast<unsigned char>(twin[i + 1]);
    };
    EXPECT_EQ(word_at(2), packed.expected.size()) << "a_unpacked_size";
    EXPECT_EQ(word_at(4), packed.stream.size()) << "a_size";
    ASSERT_GE(word_at(0), 0x8406u);
    EXPECT_EQ(twin.substr(word_at(0) - 0x8400), packed.stream) << "the stream, from a_start to the end";
    WriteFile(dir / "twin.bin", twin);
    WriteFile(dir / "expected.bin", packed.expected);
    const std::string layout = TwinAboveTheStack();
    ASSERT_FALSE(layout.empty());
    WriteFile(dir / "twin.cfg", layout);
    WriteFile(dir / "main.s", HostProgram(packed.expected.size(), "$8400", "$8401", "$8406"));
    RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-C", "twin.cfg", "-o", "main", "main.s"});
    ASSERT_FALSE(HasFailure());
    const RunResult r = RunProgram({FindTool("sim65"), dir / "main"});
    EXPECT_EQ(r.exitCode, 0) << "1: wrong end, 2: wrong bytes, 3: a guard written\n" << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Corpus, M6502AssetInSim65,
                         testing::Combine(testing::ValuesIn(Assemblers), testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Assembler, Sample>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace

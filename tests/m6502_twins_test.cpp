// SPDX-License-Identifier: Zlib
// The 6502 routines' twins for 64tass, ACME, dasm and xa, as installed:
// each assembled by its own assembler inside a program that sets the
// zero-page pointers (or the resumable forms' block) and takes the twin
// in with that assembler's include directive, as the twin's header says,
// must give the very bytes ca65 makes of the routine at the same origin,
// as many as the twin's header says; each assembler's RAM twin, so built,
// must unpack the corpus in sim65 as the host does, the bytes around the
// destination untouched; and each assembler's resumable RAM twin must
// unpack every token shape so, a budget a call, each call writing what
// its budget allows and saying done in the call that writes the last byte.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "doc_figures.h"
#include "step_cases.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y cc65 64tass acme dasm xa65";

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
const unsigned Block = 0xE0;                        // the resumable forms' 6 bytes in the zero page

// Every routine that has twins; the resumable forms take the block
// zorez_step, the others the pointers.
struct Routine {
    const char* name;
    bool resumable;
};

const Routine Routines[] = {
    {"zorez_depack", false},      {"zorez_depack_fast", false},     {"zorez_depack_ppu", false},
    {"zorez_depack_ppu_fast", false},
    {"zorez_depack_step", true},  {"zorez_depack_ppu_step", true},
};

// The lines that set what `routine` takes in the zero page, in the syntax
// that ca65 and the four twins' assemblers share.
std::string ZeroPage(const std::string& routine)
{
    for (const Routine& r : Routines)
        if (routine == r.name && r.resumable)
            return "zorez_step = " + HexNumber(Block, "$") + "\n";
    return "zorez_src = " + HexNumber(Source, "$") + "\nzorez_dst = " + HexNumber(Destination, "$") + "\n";
}

// The path of `routine`'s twin for `a`, as installed.
std::string TwinPath(const Assembler& a, const std::string& routine)
{
    return std::string(ZOREZ_DEPACK_6502_DIR) + "/" + a.name + "/" + routine + "." + a.extension;
}

// The line of `a`'s include directive that takes in `file`.
std::string Include(const Assembler& a, const std::string& file)
{
    const std::string name = a.name;
    const char* directive = name == "64tass" ? "        .include" : name == "acme" ? "        !source"
                            : name == "dasm" ? "        include" : "#include";
    return std::string(directive) + " \"" + file + "\"\n";
}

// Assembles, with `a`, a program that sets the pointers (or the block),
// puts the origin at `origin`, then `head`, includes the twin of
// `routine`, then `tail`; returns the bytes.
Bytes AssembleTwin(const TempDir& dir, const Assembler& a, const std::string& routine, unsigned origin,
                   const std::string& head = "", const std::string& tail = "")
{
    const std::string twin = TwinPath(a, routine);
    const std::string name = std::string(a.name) + "_" + routine;
    const std::string source = name + "." + a.extension, binary = name + ".bin";
    std::ostringstream s;
    const std::string pointers = ZeroPage(routine);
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
// the same pointers (or block).
Bytes AssembleWithCa65(const TempDir& dir, const std::string& routine, unsigned origin)
{
    const std::string zeroPage = ZeroPage(routine);
    const std::string names = zeroPage.find("zorez_step") != std::string::npos ? "zorez_step" : "zorez_src, zorez_dst";
    WriteFile(dir / "pointers.s", "        .exportzp       " + names + "\n" + zeroPage);
    WriteFile(dir / "flat.cfg",
              "MEMORY {\n    ROM: start = " + HexNumber(origin, "$") +
                  ", size = $1000, type = ro, file = %O;\n}\nSEGMENTS {\n    CODE: load = ROM, "
                  "type = ro;\n}\n");
    RunTool(dir, {FindTool("ca65"), "-o", "pointers.o", "pointers.s"});
    RunTool(dir, {FindTool("ca65"), "-o", routine + ".o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + routine + ".s"});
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
    size_t size = 0;
    for (unsigned origin : {0x0800u, 0xC0F7u}) {
        SCOPED_TRACE("origin " + HexNumber(origin, "$"));
        const Bytes ca65 = AssembleWithCa65(dir, c.routine, origin);
        const Bytes twin = AssembleTwin(dir, c.assembler, c.routine, origin);
        ASSERT_FALSE(HasFailure());
        EXPECT_FALSE(ca65.empty());
        EXPECT_EQ(Mismatch(twin, ca65), "");
        size = ca65.size();
    }
    // The twin's header gives the routine's size, and every size it gives
    // for the twin or the routine is that one.
    const std::string path = TwinPath(c.assembler, c.routine);
    const std::string file = path.substr(path.rfind('/') + 1);
    int stated = 0;
    for (const SizeStatement& s : SizeStatements(path)) {
        if (s.subject != file && s.subject != c.routine)
            continue;
        ++stated;
        EXPECT_EQ(s.bytes, size) << file << " says: " << s.text.substr(0, 160);
    }
    EXPECT_GE(stated, 1) << file << " should give the routine's size";
}

std::vector<TwinCase> TwinCases()
{
    std::vector<TwinCase> cases;
    for (const Assembler& a : Assemblers)
        for (const Routine& r : Routines)
            cases.push_back({a, r.name});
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

// What a host program's exit code says.
const char* const ExitCodes = "1: wrong end, 2: wrong bytes, 3: a guard written, 4: a call wrote more or less "
                              "than its budget allows, 5: a call returned wrongly\n";

// A sim65 program of ca65's that unpacks, with `unpack`, the stream into
// a buffer of `n` bytes between two guards, and compares it with
// expected.bin: exit 0 when all is right, 1 for a wrong end, 2 for wrong
// bytes, 3 for a guard written (and `unpack` may exit with 4 or 5).
// stream.bin and expected.bin are taken in, twin.bin goes in segment
// TWIN. `unpack` is code that ends with A/X (low/high) one past the last
// byte written.
std::string HostProgram(size_t n, const std::string& unpack)
{
    std::ostringstream s;
    s << "        .export         _main\nzorez_src = " << HexNumber(Source, "$") << "\nzorez_dst = " << HexNumber(Destination, "$")
      << "\nzorez_step = " << HexNumber(Block, "$") << "\n"
      << "SIZE = " << n << "\nGUARD = 16\n        .code\n"
      << "_main:  ldx     #GUARD - 1\nguards: txa\n        eor     #$5a\n        sta     before,x\n"
      << "        sta     after,x\n        dex\n        bpl     guards\n"
      << unpack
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
      << "wrong_count:\n        lda     #4\n        ldx     #0\n        rts\n"
      << "wrong_return:\n        lda     #5\n        ldx     #0\n        rts\n"
      << "        .rodata\nstream: .incbin \"stream.bin\"\nexpected: .incbin \"expected.bin\"\n"
      << "        .bss\nbefore: .res   GUARD\nbuffer:\n"
      << (n ? "        .res   SIZE\n" : "") << "after:  .res   GUARD\n"
      << "        .segment \"TWIN\"\n        .incbin \"twin.bin\"\n";
    return s.str();
}

// Code that unpacks, with the routine at `entry`, the stream at the
// address `streamLow` and `streamHigh` load.
std::string CallRoutine(const std::string& streamLow, const std::string& streamHigh, const std::string& entry)
{
    return "        lda     " + streamLow + "\n        sta     zorez_src\n        lda     " + streamHigh +
           "\n        sta     zorez_src+1\n"
           "        lda     #<buffer\n        sta     zorez_dst\n        lda     #>buffer\n        sta     "
           "zorez_dst+1\n"
           "        jsr     " +
           entry + "\n";
}

// Code that unpacks the stream with the resumable routine at `entry`,
// its block at zorez_step, calling it with `budgets` in turn until it
// says done and once more: after each call the bytes written so far must
// be those the budgets allow (4 when not), and it must return A = 1 with
// carry set for done, A = 0 with carry clear otherwise, and X = 0, done
// exactly when the budgets reach the output's size (5 when not).
std::string CallSteps(const std::string& entry, const std::vector<unsigned>& budgets)
{
    std::ostringstream s;
    s << "        lda     #<stream\n        sta     zorez_step\n        lda     #>stream\n        sta     zorez_step+1\n"
      << "        lda     #<buffer\n        sta     zorez_step+2\n        lda     #>buffer\n        sta     "
         "zorez_step+3\n"
      << "        lda     #0\n        sta     zorez_step+4\n        sta     total\n        sta     total+1\n"
      << "        sta     index\n        sta     over\n        jmp     call\n"
      << "count_bad:\n        jmp     wrong_count\nreturn_bad:\n        jmp     wrong_return\n"
      << "call:   ldx     index\n        lda     budgets,x\n        sta     budget\n"
      << "        jsr     " << entry << "\n"
      << "        sta     said\n        stx     said_x\n        lda     #0\n        rol     a\n"
      << "        cmp     said            ; A as the carry\n        bne     return_bad\n"
      << "        lda     said_x\n        bne     return_bad\n"
      << "        lda     total\n        clc\n        adc     budget\n        sta     total\n"
      << "        bcc     :+\n        inc     total+1\n"
      << ":       lda     total           ; carry set: the budgets reach SIZE\n        cmp     #<SIZE\n"
      << "        lda     total+1\n        sbc     #>SIZE\n        lda     #0\n        rol     a\n"
      << "        cmp     said\n        bne     return_bad\n"
      << "        lda     zorez_step+2    ; the bytes written so far\n        sec\n        sbc     #<buffer\n"
      << "        tax\n        lda     zorez_step+3\n        sbc     #>buffer\n"
      << "        ldy     said\n        bne     reached\n"
      << "        cmp     total+1\n        bne     count_bad\n        cpx     total\n        bne     count_bad\n"
      << "        beq     next\n"
      << "reached:\n        cmp     #>SIZE\n        bne     count_bad\n        cpx     #<SIZE\n"
      << "        bne     count_bad\n        lda     over\n        bne     stepped ; the call after done\n"
      << "        inc     over\n"
      << "next:   inc     index\n        lda     index\n        cmp     #" << budgets.size() << "\n"
      << "        bne     :+\n        lda     #0\n        sta     index\n:       jmp     call\n"
      << "stepped:\n        lda     zorez_step+2\n        ldx     zorez_step+3\n"
      << "        .rodata\nbudgets:\n";
    for (unsigned b : budgets)
        s << "        .byte   " << b << "\n";
    s << "        .bss\ntotal:  .res    2\nbudget: .res    1\nsaid:   .res    1\nsaid_x: .res    1\n"
      << "index:  .res    1\nover:   .res    1\n        .code\n";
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
    WriteFile(dir / "main.s", HostProgram(packed.expected.size(), CallRoutine("#<stream", "#>stream", "$8000")));
    RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-C", "twin.cfg", "-o", "main", "main.s"});
    ASSERT_FALSE(HasFailure());
    const RunResult r = RunProgram({FindTool("sim65"), dir / "main"});
    EXPECT_EQ(r.exitCode, 0) << ExitCodes << r.out << r.err;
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
    WriteFile(dir / "main.s", HostProgram(packed.expected.size(), CallRoutine("$8400", "$8401", "$8406")));
    RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-C", "twin.cfg", "-o", "main", "main.s"});
    ASSERT_FALSE(HasFailure());
    const RunResult r = RunProgram({FindTool("sim65"), dir / "main"});
    EXPECT_EQ(r.exitCode, 0) << ExitCodes << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Corpus, M6502AssetInSim65,
                         testing::Combine(testing::ValuesIn(Assemblers), testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Assembler, Sample>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });


// A few of the step tests' schedules: budgets of 1, 7 and 255, 0 and 1 in
// turn, and a random mix.
std::vector<Schedule> TwinSchedules()
{
    std::vector<Schedule> few;
    for (const Schedule& s : Schedules(false))
        for (const char* name : {"budget_1", "budget_7", "budget_255", "budgets_0_and_1", "random_budgets_0"})
            if (s.name == name)
                few.push_back(s);
    return few;
}

// The resumable RAM twin, as each assembler builds it at $8400 with its
// block at zorez_step, in a sim65 program of ca65's that unpacks a token
// shape with a schedule of budgets between two guards, checks each call,
// and compares.
class M6502StepTwinInSim65 : public testing::TestWithParam<std::tuple<Assembler, Sample, Schedule>> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "cl65", "sim65", std::get<0>(GetParam()).tool);
    }
};

TEST_P(M6502StepTwinInSim65, step_twin_should_unpack_as_the_host_does_a_budget_a_call)
{
    const Assembler& a = std::get<0>(GetParam());
    const Packed packed = PackSample(dir, std::get<1>(GetParam()).data);
    ASSERT_FALSE(HasFailure());
    WriteFile(dir / "twin.bin", AssembleTwin(dir, a, "zorez_depack_step", 0x8400));
    WriteFile(dir / "expected.bin", packed.expected);
    const std::string layout = TwinAboveTheStack();
    ASSERT_FALSE(layout.empty());
    WriteFile(dir / "twin.cfg", layout);
    WriteFile(dir / "main.s",
              HostProgram(packed.expected.size(), CallSteps("$8400", std::get<2>(GetParam()).budgets)));
    RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-C", "twin.cfg", "-o", "main", "main.s"});
    ASSERT_FALSE(HasFailure());
    const RunResult r = RunProgram({FindTool("sim65"), dir / "main"});
    EXPECT_EQ(r.exitCode, 0) << ExitCodes << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Shapes, M6502StepTwinInSim65,
                         testing::Combine(testing::ValuesIn(Assemblers), testing::ValuesIn(TokenShapes()),
                                          testing::ValuesIn(TwinSchedules())),
                         [](const testing::TestParamInfo<std::tuple<Assembler, Sample, Schedule>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                    "_" + std::get<2>(info.param).name;
                         });

}  // namespace

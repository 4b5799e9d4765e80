// SPDX-License-Identifier: Zlib
// The 6502 resumable depackers, as installed, in the sim65 simulator: the
// RAM step called from assembly with its block in the zero page, and
// through its cc65 C entry with the state in C memory, gives back exactly
// what the host decoder gives for every sample and every schedule of
// budgets, in place too, writes exactly the bytes each budget allows,
// returns done in the step the end rule names, and changes nothing beside
// its destination and its state. Both routines and their C entries take
// the cycles and the bytes their headers give, and no call of the PPU
// step costs more than the bound its header gives for a vertical blank.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

#include "corpus.h"
#include "step_cases.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y cc65";

// The areas a harness unpacks into, 0xF3 bytes into a page so that stores
// cross a page early, and the zero-page block of the routine, between
// guards.
const unsigned Plain = 0x40F3;
const unsigned InPlace = 0x80F3;
const unsigned AreaSize = 0x1000;
const unsigned Guard = 16;
const unsigned ZeroPageBlock = 0xE0;

// One pass of a harness over a schedule: where it unpacks, and for the
// portable C depacker which begin it takes.
struct Pass {
    const char* name;
    unsigned address;
    bool inPlace;
    int begin;  // the C depacker's: 0 trusting, 1 through a sink, 2 checked, 3 checked through a sink
};

const std::vector<Pass> AreaPasses = {{"into its own area", Plain, false, 0}, {"in place", InPlace, true, 0}};
const std::vector<Pass> CDepackerPasses = {
    {"trusting", Plain, false, 0},           {"trusting, in place", InPlace, true, 0},
    {"through a sink", Plain, false, 1},     {"checked", Plain, false, 2},
    {"checked, in place", InPlace, true, 2}, {"checked, through a sink", Plain, false, 3},
};

// The step forms a harness calls: the 6502 routine from assembly with its
// block in the zero page, its C entry with the state in C memory, and the
// portable C depacker built by cc65.
enum class Form { Routine, CEntry, CDepacker };

class Step6502 : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Packed packed;
    std::vector<Schedule> schedules = Schedules(false);

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "cc65", "ca65", "cl65", "sim65");
        packed = PackSample(dir, GetParam().data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(packed.expected.size() + packed.margin + Guard, AreaSize);
    }

    size_t Steps(const Schedule& s) const
    {
        return DoneStep(s, packed.expected.size()) + 2;
    }

    static const std::vector<Pass>& Passes(Form form)
    {
        return form == Form::CDepacker ? CDepackerPasses : AreaPasses;
    }

    // C source of main(): it writes the state's size (a word), then for
    // each schedule and pass the window filled with Pattern, the state's
    // guards set, a begin, then the steps, each writing the bytes written
    // so far (a word) and whether it said done (a byte) to standard
    // output; then the window and the state's guards.
    std::string Harness(Form form) const
    {
        const size_t n = packed.expected.size();
        std::ostringstream c;
        c << "#include <string.h>\n#include <unistd.h>\n"
          << (form == Form::CDepacker ? "#include \"zorez_depack.h\"\n" : "#include \"zorez_6502.h\"\n")
          << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
          << "#define S " << packed.stream.size() << "u\n#define N " << n << "u\n#define M " << packed.margin
          << "u\n#define GUARD " << Guard << "u\n"
          << "#define BLOCK ((unsigned char *)" << ZeroPageBlock << "u)\n"
          << "static void word(unsigned v) { write(1, &v, 2); }\n"
          << "static void prepare(unsigned char *p, unsigned size)\n{\n    unsigned i;\n"
          << "    for (i = 0; i < size + 2 * GUARD; ++i)\n        p[i] = (unsigned char)(i * 7 + 0x5A);\n}\n";
        switch (form) {
        case Form::Routine: c << "unsigned char __fastcall__ step_zp(unsigned char n);\n"; break;
        case Form::CEntry:
            c << "static struct { unsigned char before[GUARD]; zorez_depack_state_6502 state; "
                 "unsigned char after[GUARD]; } g;\n";
            break;
        case Form::CDepacker:
            c << "static struct { unsigned char before[GUARD]; zorez_depack_state state; "
                 "unsigned char after[GUARD]; } g;\n"
              << "static unsigned char *sunk;\n"
              << "static void sink(void *context, unsigned char byte)\n{\n    (void)context;\n    *sunk++ = "
                 "byte;\n}\n";
            break;
        }
        c << "static void run(const unsigned char *budgets, unsigned count, unsigned steps, unsigned area, "
             "unsigned char in_place, unsigned char begin)\n{\n"
          << "    unsigned char *to = (unsigned char *)area, *window = to - GUARD, done;\n"
          << "    const unsigned char *from = stream;\n    unsigned k, size = N + (in_place ? M : 0);\n"
          << "    prepare(window, size);\n"
          << "    if (in_place) {\n        memcpy(to + size - S, stream, S);\n        from = to + size - "
             "S;\n    }\n";
        switch (form) {
        case Form::Routine:
            c << "    (void)begin;\n    prepare(BLOCK - GUARD, 6);\n"
              << "    *(const unsigned char **)BLOCK = from;\n    *(unsigned char **)(BLOCK + 2) = to;\n"
              << "    BLOCK[4] = 0;\n";
            break;
        case Form::CEntry:
            c << "    (void)begin;\n    prepare((unsigned char *)&g, sizeof g.state);\n"
              << "    zorez_depack_begin_6502(&g.state, from, to);\n";
            break;
        case Form::CDepacker:
            c << "    prepare((unsigned char *)&g, sizeof g.state);\n    sunk = to;\n"
              << "    switch (begin) {\n"
              << "    case 0: zorez_depack_begin(&g.state, from, to); break;\n"
              << "    case 1: zorez_depack_begin_sink(&g.state, from, sink, 0); break;\n"
              << "    case 2: zorez_depack_begin_checked(&g.state, from, S, to, N); break;\n"
              << "    default: zorez_depack_begin_checked_sink(&g.state, from, S, sink, 0, N); break;\n"
              << "    }\n";
            break;
        }
        c << "    for (k = 0; k < steps; ++k) {\n";
        switch (form) {
        case Form::Routine:
            c << "        done = step_zp(budgets[k % count]);\n        word(*(unsigned *)(BLOCK + 2) - "
                 "area);\n";
            break;
        case Form::CEntry:
            c << "        done = zorez_depack_step_6502(&g.state, budgets[k % count]);\n"
                 "        word(g.state.dst - area);\n";
            break;
        case Form::CDepacker:
            c << "        done = zorez_depack_step(&g.state, budgets[k % count]) != 0;\n"
                 "        word(g.state.written);\n";
            break;
        }
        c << "        write(1, &done, 1);\n    }\n"
          << "    write(1, window, size + 2 * GUARD);\n"
          << (form == Form::Routine ? "    write(1, BLOCK - GUARD, GUARD);\n    write(1, BLOCK + 6, GUARD);\n"
                                    : "    write(1, g.before, GUARD);\n    write(1, g.after, GUARD);\n")
          << "}\n";
        for (size_t i = 0; i < schedules.size(); ++i) {
            c << "static const unsigned char budgets" << i << "[] = {";
            for (unsigned b : schedules[i].budgets)
                c << b << ",";
            c << "};\n";
        }
        c << "int main(void)\n{\n"
          << (form == Form::Routine ? "    word(6);\n" : "    word(sizeof g.state);\n");
        for (size_t i = 0; i < schedules.size(); ++i)
            for (const Pass& a : Passes(form))
                c << "    run(budgets" << i << ", sizeof budgets" << i << ", " << Steps(schedules[i]) << "u, "
                  << a.address << "u, " << a.inPlace << ", " << a.begin << ");\n";
        c << "    return 0;\n}\n";
        return c.str();
    }

    // Builds and runs the harness; checks every step, window and guard.
    void RunAndCheck(Form form)
    {
        WriteFile(dir / "main.c", Harness(form));
        const std::string ca65 = FindTool("ca65");
        std::vector<std::string> link = {FindTool("cl65"),
                                         "-t",
                                         "sim6502",
                                         "-O",
                                         "-W",
                                         "error",
                                         "-I",
                                         form == Form::CDepacker ? ZOREZ_DEPACK_C_DIR : std::string(ZOREZ_DEPACK_6502_DIR),
                                         "-o",
                                         "main",
                                         "main.c"};
        switch (form) {
        case Form::Routine: {
            RunTool(dir, {ca65, "-o", "step.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_step.s"});
            std::ostringstream zp;
            zp << "        .exportzp       zorez_step\n        .import         zorez_depack_step\n"
               << "        .export         _step_zp\nzorez_step = " << ZeroPageBlock << "\n        .code\n"
               << "_step_zp:\n        jmp     zorez_depack_step\n";
            WriteFile(dir / "zp.s", zp.str());
            link.insert(link.end(), {"step.o", "zp.s"});
            break;
        }
        case Form::CEntry:
            // Both C entries in one program: they share no symbol.
            RunTool(dir, {ca65, "-o", "step.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_step.s"});
            RunTool(dir, {ca65, "-o", "step_cc65.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_step_cc65.s"});
            RunTool(dir, {ca65, "-o", "ppu_step_cc65.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_ppu_step_cc65.s"});
            link.insert(link.end(), {"step.o", "step_cc65.o", "ppu_step_cc65.o"});
            break;
        case Form::CDepacker: {
            // cc65 and ca65 apart: cl65 would leave its files beside the source.
            const std::string warnings =
                RunTool(dir, {FindTool("cc65"), "-t", "sim6502", "--standard", "c89", "-O", "-W", "error",
                              std::string("-I") + ZOREZ_DEPACK_C_DIR, "-o", "depack.s",
                              std::string(ZOREZ_DEPACK_C_DIR) + "/zorez_depack.c"});
            EXPECT_EQ(warnings, "") << "cc65 should build the depacker without a word";
            RunTool(dir, {ca65, "-t", "sim6502", "-o", "depack.o", "depack.s"});
            link.push_back("depack.o");
            break;
        }
        }
        RunTool(dir, link);
        ASSERT_FALSE(HasFailure());
        RunOptions here;
        here.workingDirectory = dir.path;
        const RunResult r = RunProgram({FindTool("sim65"), "main"}, here);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        size_t at = 0;
        auto take = [&](size_t count) {
            if (at + count > r.out.size()) {
                ADD_FAILURE() << "the harness stopped short";
                return Bytes(count, '\0');
            }
            at += count;
            return r.out.substr(at - count, count);
        };
        const size_t n = packed.expected.size();
        const unsigned stateSize = Word(take(2), 0);
        if (form == Form::CEntry) {
            EXPECT_EQ(stateSize, 6u) << "the size of zorez_depack_state_6502, ZOREZ_DEPACK_STATE_6502_SIZE";
        }
        for (const Schedule& s : schedules) {
            for (const Pass& a : Passes(form)) {
                SCOPED_TRACE(testing::Message() << s.name << ", " << a.name);
                const size_t done = DoneStep(s, n);
                size_t total = 0;
                for (size_t k = 1; k <= Steps(s); ++k) {
                    const Bytes step = take(3);
                    total += Budget(s, k);
                    EXPECT_EQ(Word(step, 0), std::min(total, n)) << "bytes written after step " << k;
                    EXPECT_EQ(static_cast<int>(step[2]), k >= done ? 1 : 0)
                        << "what step " << k << " returned";
                }
                const size_t size = n + (a.inPlace ? packed.margin : 0);
                Bytes window;
                for (size_t i = 0; i < size + 2 * Guard; ++i)
                    window += static_cast<char>(Pattern(i));
                window.replace(Guard, n, packed.expected);
                if (a.inPlace)
                    window.replace(Guard + n, packed.margin,
                                   packed.stream.substr(packed.stream.size() - packed.margin));
                const Bytes seen = take(window.size());
                EXPECT_EQ(Mismatch(seen.substr(Guard, n), packed.expected), "") << "the bytes unpacked";
                EXPECT_EQ(Mismatch(seen, window), "") << "the bytes unpacked and those around them";
                Bytes guards;
                for (size_t i = 0; i < Guard; ++i)
                    guards += static_cast<char>(Pattern(i));
                for (size_t i = 0; i < Guard; ++i)
                    guards += static_cast<char>(Pattern(Guard + stateSize + i));
                EXPECT_EQ(Mismatch(take(2 * Guard), guards), "") << "the bytes beside the state";
                if (HasFailure())
                    return;
            }
        }
        EXPECT_EQ(at, r.out.size()) << "the harness wrote more";
    }
};

TEST_P(Step6502, ram_step_from_assembly_should_unpack_as_the_host_does_whatever_the_budgets)
{
    RunAndCheck(Form::Routine);
}

TEST_P(Step6502, ram_step_from_c_should_unpack_as_the_host_does_whatever_the_budgets)
{
    RunAndCheck(Form::CEntry);
}

TEST_P(Step6502, c_depacker_built_by_cc65_should_step_as_the_host_unpacks_whatever_the_budgets)
{
    RunAndCheck(Form::CDepacker);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Step6502, testing::ValuesIn(StepInputs()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The figures. A harness in assembly sets the block up, with the stream at
// $2100 (a page's start, above PPUDATA, which is plain memory in sim65),
// makes `calls` calls of the budgets given, and returns; a shape's cost is
// the difference between two runs.

const char* const Sim65Config = R"(SYMBOLS {
    __EXEHDR__:    type = import;
    __STACKSIZE__: type = weak, value = $0800;
}
MEMORY {
    ZP:     file = "", start = $0000, size = $0100;
    HEADER: file = %O, start = $0000, size = $000C;
    MAIN:   file = %O, define = yes, start = $0200, size = $F5F0;
}
SEGMENTS {
    ZEROPAGE: load = ZP,     type = zp;
    EXEHDR:   load = HEADER, type = ro;
    STARTUP:  load = MAIN,   type = ro;
    LOWCODE:  load = MAIN,   type = ro,  optional = yes;
    ONCE:     load = MAIN,   type = ro,  optional = yes;
    CODE:     load = MAIN,   type = ro,  start = $1000;
    RODATA:   load = MAIN,   type = ro;
    STREAM:   load = MAIN,   type = ro,  start = $2100;
    HARNESS:  load = MAIN,   type = ro,  start = $3000;
    DATA:     load = MAIN,   type = rw;
    BSS:      load = MAIN,   type = bss, define = yes;
}
FEATURES {
    CONDES: type = constructor, label = __CONSTRUCTOR_TABLE__, count = __CONSTRUCTOR_COUNT__, segment = ONCE;
    CONDES: type = destructor, label = __DESTRUCTOR_TABLE__, count = __DESTRUCTOR_COUNT__, segment = RODATA;
    CONDES: type = interruptor, label = __INTERRUPTOR_TABLE__, count = __INTERRUPTOR_COUNT__,
            segment = RODATA, import = __CALLIRQ__;
}
)";

// A routine's figures, as its header gives them: its bytes; a call of
// budget 0 that stops on a literal (idle); a call beside the tokens it
// writes (call), and each token's cost: a literal, a run of n (run +
// runByte * n), an escape; a call on a stream of only the end marker
// (empty); a run that a call leaves unfinished (cut) and its rest in the
// next call (rest), beside the call and the bytes written. A C entry's
// row gives what it adds to each call of its routine.
struct StepFigures {
    const char* name;
    const char* source;          // in share/zorez/6502/
    const StepFigures* routine;  // for a C entry, the routine it calls
    unsigned bytes;
    unsigned idle;
    unsigned call;
    unsigned literal;
    unsigned run;
    unsigned runByte;
    unsigned escape;
    unsigned empty;
    unsigned cut;
    unsigned rest;
};

void PrintTo(const StepFigures& f, std::ostream* os)
{
    *os << f.name;
}

// Runs a routine's calls in sim65 and counts their cycles.
class Sim65Steps : public testing::Test {
protected:
    TempDir dir;
    const StepFigures* figures = nullptr;

    // Builds the routine (and its C entry) of `f`.
    void Prepare(const StepFigures& f)
    {
        figures = &f;
        WriteFile(dir / "sim.cfg", Sim65Config);
        if (f.routine) {
            RunTool(dir, {FindTool("ca65"), "-o", "routine.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + f.routine->source});
            RunTool(dir, {FindTool("ca65"), "-o", "entry.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + f.source});
        } else {
            RunTool(dir, {FindTool("ca65"), "-o", "routine.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + f.source});
            WriteFile(dir / "zp.s",
                      "        .exportzp       zorez_step\n        .zeropage\nzorez_step: .res 6\n");
            RunTool(dir, {FindTool("ca65"), "-o", "zp.o", "zp.s"});
        }
    }

    bool Ppu() const
    {
        return std::string(figures->source).find("ppu") != std::string::npos;
    }

    // The cycles sim65 counts for the harness on `stream` with these
    // budgets, the calls made or not.
    long Cycles(const Bytes& stream, const std::vector<unsigned>& budgets, bool call = true,
                unsigned offset = 0)
    {
        const StepFigures& f = *figures;
        WriteFile(dir / "stream.bin", stream);
        const std::string routine = Ppu() ? "zorez_depack_ppu_step" : "zorez_depack_step";
        std::ostringstream s;
        s << "        .export         _main\n        .importzp       ptr1\n";
        if (f.routine)
            s << "        .import         _" << routine << "_6502, pushax\n";
        else
            s << "        .import         " << routine << "\n        .importzp       zorez_step\n";
        // The harness apart, so that the routine and the runtime's code
        // (popax) lie where they lie whatever its size.
        s << "        .segment \"HARNESS\"\n_main:\n";
        if (f.routine)
            s << "        lda     #<stream\n        sta     state\n        lda     #>stream\n        sta     "
                 "state+1\n"
              << "        lda     #$00\n        sta     state+2\n        lda     #$60\n        sta     "
                 "state+3\n"
              << "        lda     #0\n        sta     state+4\n";
        else
            s << "        lda     #<stream\n        sta     zorez_step\n        lda     #>stream\n"
              << "        sta     zorez_step+1\n        lda     #$00\n        sta     zorez_step+2\n"
              << "        lda     #$60\n        sta     zorez_step+3\n        lda     #0\n        sta     "
                 "zorez_step+4\n";
        for (unsigned b : budgets) {
            if (!call)
                continue;
            if (f.routine)
                s << "        lda     #<state\n        ldx     #>state\n        jsr     pushax\n";
            s << "        lda     #" << b << "\n        jsr     "
              << (f.routine ? "_" + routine + "_6502" : routine) << "\n";
        }
        s << "        lda     #0\n        tax\n        rts\n";
        // The state at a fixed place, so that the C entry's reads of it
        // cross no page whatever the harness's size.
        s << "        .segment \"STREAM\"\n"
          << (f.routine ? "state:  .res    6\n" : "") << "        .res    " << offset << "\n"
          << "stream: .incbin \"stream.bin\"\n";
        WriteFile(dir / "main.s", s.str());
        RunTool(dir, {FindTool("ca65"), "-o", "main.o", "main.s"});
        // The routine first, at the start of a page (CODE's), as the
        // figures are given: elsewhere a taken branch that crosses a page
        // costs a cycle more. The PPU's C entry holds its routine first.
        std::vector<std::string> link = {FindTool("ld65"), "-C", "sim.cfg", "-o", "main"};
        if (!f.routine || !Ppu())
            link.push_back("routine.o");
        if (f.routine)
            link.push_back("entry.o");
        link.insert(link.end(), {"main.o", f.routine ? "sim6502.lib" : "zp.o", "sim6502.lib"});
        RunTool(dir, link);
        RunOptions here;
        here.workingDirectory = dir.path;
        const RunResult r = RunProgram({FindTool("sim65"), "-c", "main"}, here);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string text = r.out + r.err;
        const size_t at = text.find(" cycles");
        if (at == std::string::npos) {
            ADD_FAILURE() << "sim65 gave no cycle count: " << text;
            return -1;
        }
        size_t from = at;
        while (from > 0 && isdigit(static_cast<unsigned char>(text[from - 1])))
            --from;
        return std::stol(text.substr(from, at - from));
    }

    // The cost of the calls: with them less without them; the stream
    // `offset` bytes into its page.
    long Cost(const Bytes& stream, const std::vector<unsigned>& budgets, unsigned offset = 0)
    {
        return Cycles(stream, budgets, true, offset) - Cycles(stream, budgets, false, offset);
    }
};

class StepCycles : public Sim65Steps, public testing::WithParamInterface<StepFigures> {
protected:
    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "ld65", "od65", "sim65");
        Prepare(GetParam());
    }
};

// Bytes that are all literals: no two neighbours equal, none 0x80.
Bytes Literals(size_t n)
{
    Bytes b;
    for (size_t i = 0; i < n; ++i)
        b += static_cast<char>('A' + i % 26);
    return b;
}

Bytes RunToken(unsigned n, char value)
{
    return Bytes{'\x80', static_cast<char>(n), value};
}

const Bytes End("\x80\xff\x80\xff", 4);

TEST_P(StepCycles, cycle_counts_and_size_should_be_those_its_header_gives)
{
    const StepFigures& f = GetParam();
    // A C entry adds its own cost to the routine's for each call.
    const StepFigures& shapes = f.routine ? *f.routine : f;
    const unsigned extra = f.routine ? f.call : 0, call = shapes.call + extra;
    const Bytes after = Literals(1) + End;  // each shape is followed by a literal: the call stops on it
    EXPECT_EQ(Cost(after, {0}), shapes.idle + extra) << "a call of budget 0 before a literal";
    ASSERT_FALSE(HasFailure());
    for (unsigned k : {1u, 2u, 10u, 20u}) {
        EXPECT_EQ(Cost(Literals(k + 1) + End, {k}), call + k * shapes.literal) << k << " literals";
    }
    for (unsigned n : {2u, 3u, 100u, 251u}) {
        EXPECT_EQ(Cost(RunToken(n, 'r') + after, {n}), call + shapes.run + n * shapes.runByte)
            << "a run of " << n;
    }
    EXPECT_EQ(Cost(Bytes("\x80\x00", 2) + after, {1}), call + shapes.escape) << "an escape";
    EXPECT_EQ(Cost(End, {0}), shapes.empty + extra) << "a stream of only the end marker";
    for (unsigned n : {1u, 40u}) {
        EXPECT_EQ(Cost(RunToken(100, 'r') + after, {n}), call + shapes.cut + n * shapes.runByte)
            << n << " bytes of a run of 100";
    }
    EXPECT_EQ(Cost(RunToken(100, 'r') + after, {40, 60}) - Cost(RunToken(100, 'r') + after, {40}),
              call + shapes.rest + 60 * shapes.runByte)
        << "the rest of the run, 60 bytes, in a second call";

    const RunResult sizes =
        RunProgram({FindTool("od65"), "--dump-segsize", dir / (f.routine ? "entry.o" : "routine.o")});
    const size_t at = sizes.out.find("CODE:");
    ASSERT_NE(at, std::string::npos) << sizes.out << sizes.err;
    EXPECT_EQ(std::stoul(sizes.out.substr(at + 5)), f.bytes) << "bytes of code";

    // The header says the same.
    const Bytes header = ReadFile(std::string(ZOREZ_DEPACK_6502_DIR) + "/" + f.source);
    auto says = [&](const std::string& text) {
        EXPECT_NE(header.find(text), std::string::npos) << f.source << " should say: " << text;
    };
    if (f.routine) {
        says("a step costs " + std::to_string(f.call) + " cycles more than the routine");
        return;
    }
    says("; " + std::to_string(f.bytes) + " bytes.");
    says("a call costs " + std::to_string(f.call) + " cycles");
    says("a literal " + std::to_string(f.literal) + " cycles");
    says("a run of n bytes " + std::to_string(f.run) + " + " + std::to_string(f.runByte) + " * n");
    says("an escaped 0x80 " + std::to_string(f.escape));
    says("a call of budget 0 that stops on a literal " + std::to_string(f.idle));
    says("a call on an empty stream " + std::to_string(f.empty));
    says("a run that a call leaves unfinished " + std::to_string(f.cut));
    says("its rest " + std::to_string(f.rest) + " in the next call");

    // The routines page's table of the target machines: a literal of a
    // stretch and a byte of a run of 251, to two decimals.
    auto twoDecimals = [](double v) {
        char text[32];
        snprintf(text, sizeof text, "%.2f", v);
        return std::string(text);
    };
    std::istringstream readme(ReadFile(ZOREZ_README));
    int rows = 0;
    for (std::string line; std::getline(readme, line);) {
        if (line.find(std::string("| `6502/") + f.source + "` |") == std::string::npos
            || line.find("| sim65 |") == std::string::npos)  // that table's rows end with the simulator
            continue;
        ++rows;
        EXPECT_NE(line.find("| " + std::to_string(f.bytes) + " bytes |"), std::string::npos) << line;
        EXPECT_NE(line.find("| " + twoDecimals(f.literal) + " cycles |"), std::string::npos) << line;
        EXPECT_NE(line.find("| " + twoDecimals((f.run + 251.0 * f.runByte) / 251) + " cycles |"),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(rows, 1) << "the routines page's table of the target machines";
}

const StepFigures RamStep = {"ram_step", "zorez_depack_step.s", nullptr, 209, 69, 67, 22, 117, 11, 64, 91, 81,
                             36};
const StepFigures PpuStep = {
    "ppu_step", "zorez_depack_ppu_step.s", nullptr, 259, 101, 99, 22, 70, 9, 46, 130, 70, 29};
// A C entry's row: the bytes it adds and the cycles it adds to each call.
const StepFigures Documented[] = {
    RamStep,
    PpuStep,
    {"ram_step_c_entry", "zorez_depack_step_cc65.s", &RamStep, 117, 0, 253, 0, 0, 0, 0, 0, 0, 0},
    {"ppu_step_c_entry", "zorez_depack_ppu_step_cc65.s", &PpuStep, 376, 0, 253, 0, 0, 0, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Sim65, StepCycles, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<StepFigures>& info) { return info.param.name; });

// The PPU step's bound for a vertical blank, as its header gives it: no
// call of budget N costs more than BoundFixed + BoundPerByte * N cycles,
// whatever the stream and wherever it lies in its page. Each call's cost
// is that of the first k calls less that of the first k - 1.
const unsigned BoundFixed = 207, BoundPerByte = 48;

class PpuStepBound : public Sim65Steps, public testing::WithParamInterface<Sample> {
protected:
    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "ld65", "od65", "sim65");
        Prepare(PpuStep);
    }
};

TEST_P(PpuStepBound, no_call_should_cost_more_than_the_bound_its_header_gives)
{
    const Packed packed = PackSample(dir, GetParam().data);
    ASSERT_FALSE(HasFailure());
    ASSERT_LE(packed.stream.size() + 0xF0, 0xF00u) << "the stream does not fit below the harness";
    for (unsigned offset : {0u, 0xF0u}) {
        const long base = Cycles(packed.stream, {}, false, offset);
        for (unsigned n : {1u, 2u, 3u, 7u, 32u, 45u}) {
            long before = 0;
            for (size_t k = 1; k <= 6; ++k) {
                const long total = Cycles(packed.stream, std::vector<unsigned>(k, n), true, offset) - base;
                ASSERT_FALSE(HasFailure());
                EXPECT_LE(total - before, static_cast<long>(BoundFixed + BoundPerByte * n))
                    << "call " << k << " of budget " << n << ", the stream " << offset
                    << " bytes into its page";
                before = total;
            }
        }
    }
    const Bytes header = ReadFile(std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_ppu_step.s");
    EXPECT_NE(header.find(std::to_string(BoundFixed) + " + " + std::to_string(BoundPerByte) + " * N cycles"),
              std::string::npos)
        << "the header should give the bound";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PpuStepBound, testing::ValuesIn(TokenShapes()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// The C entries in cc65's stock configurations of the 6502 machines: a C
// program that takes both resumable forms links with no zero page of its
// own, the routine's block being the runtime's ptr1 to ptr3.
class StepStockConfig : public testing::TestWithParam<const char*> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "cl65");
    }
};

TEST_P(StepStockConfig, c_program_should_link_with_both_step_entries)
{
    const std::string target = GetParam();
    WriteFile(dir / "main.c",
              "#include \"zorez_6502.h\"\n"
              "static const unsigned char stream[] = {0x41, 0x80, 0x05, 0x42, 0x80, 0xFF, 0x80, 0xFF};\n"
              "static unsigned char buffer[6];\n"
              "static volatile unsigned char nes;  /* PPUDATA is the NES's alone */\n"
              "int main(void)\n{\n    zorez_depack_state_6502 ram, ppu;\n"
              "    zorez_depack_begin_6502(&ram, stream, buffer);\n"
              "    zorez_depack_ppu_begin_6502(&ppu, stream, 0x2000u);\n"
              "    if (nes)\n        zorez_depack_ppu_step_6502(&ppu, 6);\n"
              "    return zorez_depack_step_6502(&ram, 6) && buffer[5] == 0x42 ? 0 : 1;\n}\n");
    const std::string ca65 = FindTool("ca65");
    RunTool(dir, {ca65, "-t", target, "-o", "step.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_step.s"});
    RunTool(dir, {ca65, "-t", target, "-o", "step_cc65.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_step_cc65.s"});
    RunTool(dir,
            {ca65, "-t", target, "-o", "ppu_step_cc65.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/zorez_depack_ppu_step_cc65.s"});
    const std::string linked =
        RunTool(dir, {FindTool("cl65"), "-t", target, "-O", "-W", "error", "-I", std::string(ZOREZ_DEPACK_6502_DIR), "-Ln",
                      "main.lbl", "-o", "main", "main.c", "step.o", "step_cc65.o", "ppu_step_cc65.o"});
    EXPECT_EQ(linked.find("overflows"), std::string::npos) << linked;
    ASSERT_TRUE(FileExists(dir / "main")) << linked;
    std::istringstream labels(ReadFile(dir / "main.lbl"));
    std::string al, address, name, ptr1, block;
    while (labels >> al >> address >> name) {
        if (name == ".ptr1")
            ptr1 = address;
        if (name == ".zorez_step")
            block = address;
    }
    EXPECT_FALSE(ptr1.empty()) << "ptr1 is not in the label file";
    EXPECT_EQ(block, ptr1) << "zorez_step is the runtime's ptr1";
}

INSTANTIATE_TEST_SUITE_P(Machines, StepStockConfig, testing::Values("c64", "nes", "apple2", "atari", "pce"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace

// SPDX-License-Identifier: Zlib
// The portable C depacker's resumable form built by sdcc for the Z80, as
// installed, in the sz80 simulator: for every sample and token shape and
// every schedule of budgets (16-bit ones too), each begin (into RAM, in
// place, through a sink, checked) must write exactly what its budgets
// allow, say done in the step the end rule names and not before, give
// back what the one-shot form gives there, and leave the bytes around
// its destination and its state as they were. The harness checks each
// step as it goes and leaves a result for each pass: 0, or what broke.
#include <sstream>

#include <gtest/gtest.h>

#include "corpus.h"
#include "step_cases.h"
#include "support.h"
#include "sz80.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";

// Where the harness puts things in the simulated 64 KiB.
const unsigned Results = 0x9E00;    // the one-shot's length, then a word for each pass
const unsigned Reference = 0xA000;  // the one-shot form's output
const unsigned Plain = 0xB010;      // a pass's destination
const unsigned InPlace = 0xC010;    // the same, the stream at its end
const unsigned AreaSize = 0x0FE0;
const unsigned Guard = 16;

struct Begin {
    const char* name;
    bool inPlace;
    int begin;  // 0 trusting, 1 through a sink, 2 checked, 3 checked through a sink
};

const Begin Begins[] = {
    {"trusting", false, 0}, {"trusting, in place", true, 0}, {"through a sink", false, 1},
    {"checked", false, 2},  {"checked, in place", true, 2},  {"checked, through a sink", false, 3},
};

// What a pass's word says.
std::string Outcome(unsigned code)
{
    switch (code) {
    case 0: return "passed";
    case 0xFFF0: return "no done in 60000 steps";
    case 0xFFF1: return "the bytes differ from the one-shot form's";
    case 0xFFF2: return "a guard byte beside the destination changed";
    case 0xFFF3: return "a guard byte beside the state changed";
    case 0xFFF4: return "a step after done wrote or did not say done";
    default: return "step " + std::to_string(code) + " wrote other than its budget or said done wrongly";
    }
}

class StepZ80 : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Packed packed;
    std::vector<Schedule> schedules = Schedules(true);

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "sdcc", "sdasz80", "sdldz80", "sz80");
        packed = PackSample(dir, GetParam().data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(packed.expected.size() + packed.margin + Guard, AreaSize);
    }

    std::string Harness() const
    {
        std::ostringstream c;
        c << "#include <string.h>\n#include \"zorez_depack.h\"\n"
          << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
          << "#define S (sizeof stream)\n#define N " << packed.expected.size() << "u\n#define M "
          << packed.margin << "u\n#define GUARD " << Guard << "u\n"
          << "#define RESULTS ((unsigned *)" << Results << "u)\n"
          << "#define REFERENCE ((unsigned char *)" << Reference << "u)\n"
          << R"(static struct { unsigned char before[GUARD]; zorez_depack_state state; unsigned char after[GUARD]; } g;
static unsigned char *sunk;
static void sink(void *context, unsigned char byte)
{
    (void)context;
    *sunk++ = byte;
}
static void fill(unsigned char *p, unsigned from, unsigned size)
{
    unsigned i;
    for (i = 0; i < size; ++i)
        p[i] = (unsigned char)((from + i) * 7 + 0x5A);
}
static int intact(const unsigned char *p, unsigned from, unsigned size)
{
    unsigned i;
    for (i = 0; i < size; ++i)
        if (p[i] != (unsigned char)((from + i) * 7 + 0x5A))
            return 0;
    return 1;
}
static unsigned run(const unsigned *budgets, unsigned count, unsigned char *area, unsigned char in_place,
                    unsigned char begin)
{
    unsigned char *window = area - GUARD;
    const unsigned char *from = stream;
    unsigned size = N + (in_place ? M : 0), k = 0, before, n, want;
    int done;
    fill(window, 0, size + 2 * GUARD);
    if (in_place) {
        memcpy(area + size - S, stream, S);
        from = area + size - S;
    }
    fill((unsigned char *)&g, 0, sizeof g);
    sunk = area;
    switch (begin) {
    case 0: zorez_depack_begin(&g.state, from, area); break;
    case 1: zorez_depack_begin_sink(&g.state, from, sink, 0); break;
    case 2: zorez_depack_begin_checked(&g.state, from, S, area, N); break;
    default: zorez_depack_begin_checked_sink(&g.state, from, S, sink, 0, N); break;
    }
    do {
        n = budgets[k % count];
        ++k;
        before = g.state.written;
        done = zorez_depack_step(&g.state, n) != 0;
        want = N - before < n ? N : before + n;
        if (g.state.written != want || done != (g.state.written == N))
            return k;
        if (k > 60000u)
            return 0xFFF0;
    } while (!done);
    if (!zorez_depack_step(&g.state, 0) || !zorez_depack_step(&g.state, 65535u) || g.state.written != N)
        return 0xFFF4;
    if (memcmp(area, REFERENCE, N) != 0)
        return 0xFFF1;
    if (!intact(window, 0, GUARD) || !intact(area + size, GUARD + size, GUARD))
        return 0xFFF2;
    if (!intact(g.before, 0, GUARD) || !intact(g.after, GUARD + sizeof g.state, GUARD))
        return 0xFFF3;
    return 0;
}
)";
        for (size_t i = 0; i < schedules.size(); ++i) {
            c << "static const unsigned budgets" << i << "[] = {";
            for (unsigned b : schedules[i].budgets)
                c << b << "u,";
            c << "};\n";
        }
        c << "void main(void)\n{\n    RESULTS[0] = (unsigned)(zorez_depack(stream, REFERENCE) - "
             "REFERENCE);\n";
        size_t k = 1;
        for (size_t i = 0; i < schedules.size(); ++i)
            for (const Begin& b : Begins)
                c << "    RESULTS[" << k++ << "] = run(budgets" << i << ", sizeof budgets" << i
                  << " / sizeof budgets" << i << "[0], (unsigned char *)" << (b.inPlace ? InPlace : Plain)
                  << "u, " << b.inPlace << ", " << b.begin << ");\n";
        c << "}\n";
        return c.str();
    }
};

TEST_P(StepZ80, c_depacker_built_by_sdcc_should_step_as_the_one_shot_form_unpacks_whatever_the_budgets)
{
    WriteFile(dir / "main.c", Harness());
    const std::string include = std::string("-I") + ZOREZ_DEPACK_C_DIR;
    const std::string warnings =
        RunTool(dir, {FindTool("sdcc"), "-mz80", "--std-c89", include, "-c",
                      std::string(ZOREZ_DEPACK_C_DIR) + "/zorez_depack.c", "-o", "depack.rel"});
    EXPECT_EQ(warnings, "") << "sdcc should build the depacker without a word";
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--std-c89", include, "main.c", "depack.rel", "-o", "main.ihx"});
    ASSERT_FALSE(HasFailure());
    const size_t passes = schedules.size() * (sizeof Begins / sizeof Begins[0]);
    const Machine m =
        RunInSimulator(dir, "main.ihx", {{Results, 2 * (passes + 1)}, {Reference, packed.expected.size()}});
    ASSERT_FALSE(HasFailure());
    const size_t n = packed.expected.size();
    EXPECT_EQ(m.Word(Results), n) << "the one-shot form's length";
    EXPECT_EQ(Mismatch(m.Read(Reference, n), packed.expected), "") << "the one-shot form's bytes";
    size_t k = 1;
    for (const Schedule& s : schedules)
        for (const Begin& b : Begins) {
            EXPECT_EQ(Outcome(m.Word(Results + 2 * k++)), "passed") << s.name << ", " << b.name;
        }
}

INSTANTIATE_TEST_SUITE_P(Inputs, StepZ80, testing::ValuesIn(StepInputs()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

}  // namespace

// SPDX-License-Identifier: Zlib
// The Game Boy routine on the SM83, in ucsim (sz80 -t LR35902): it must
// give back exactly what the host decoder gives, write nothing outside the
// destination and leave its end in DE, also when unpacking in place with
// the margin that zorez-unpack prints.
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "corpus.h"
#include "support.h"
#include "sz80.h"

namespace {

const char* const InstallHint = "apt-get install -y sdcc sdcc-ucsim";

// Where the harness puts things; the simulated LR35902 has RAM from 0xA000.
const unsigned Results = 0xA000;  // DE after each call
const unsigned Plain = 0xA100;    // unpacked from the stream where it lies
const unsigned InPlace = 0xB400;  // packed data at the end, unpacked over it
const unsigned AreaSize = 0x1000;
const unsigned Stack = 0xFE00;
const unsigned StreamAt = 0x1000;  // where the timing harness takes the stream
const unsigned Guard = 16;  // bytes watched on either side of an area

class SM83 : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Packed packed;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "sdasgb", "sdldgb", "sz80");
        packed = PackSample(dir, GetParam().data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(packed.expected.size() + packed.margin + 2 * Guard, AreaSize);
    }

    size_t WindowSize(bool inPlace) const
    {
        return packed.expected.size() + (inPlace ? packed.margin : 0) + 2 * Guard;
    }

    // Assembler that fills the window around `area` with Pattern; a label
    // of its own begins it, so that its local label is its own too.
    std::string Prepare(const std::string& label, unsigned area, bool inPlace) const
    {
        std::ostringstream s;
        s << label << ":\n        ld      hl, #" << area - Guard << "\n        ld      bc, #" << WindowSize(inPlace) << "\n"
          << "        ld      a, #0x5a\n"
          << "1$:     ld      (hl+), a\n        add     a, #7\n        ld      e, a\n"
          << "        dec     bc\n        ld      a, b\n        or      a, c\n        ld      a, e\n"
          << "        jr      nz, 1$\n";
        return s.str();
    }

    // Assembler that calls the routine, then keeps DE at `result`.
    static std::string Depack(const std::string& routine, const std::string& from, unsigned to, unsigned result)
    {
        std::ostringstream s;
        s << "        ld      hl, #" << from << "\n        ld      de, #" << to << "\n"
          << "        call    " << routine << "\n"
          << "        ld      hl, #" << result << "\n        ld      (hl), e\n        inc     hl\n"
          << "        ld      (hl), d\n";
        return s.str();
    }

    // The window around `area` as it must be after unpacking.
    Bytes ExpectedWindow(bool inPlace) const
    {
        const size_t n = packed.expected.size();
        Bytes window;
        for (size_t i = 0; i < WindowSize(inPlace); ++i)
            window += static_cast<char>(Pattern(i));
        window.replace(Guard, n, packed.expected);
        if (inPlace)
            window.replace(Guard + n, packed.margin, packed.stream.substr(packed.stream.size() - packed.margin));
        return window;
    }

    // Runs the program until it halts, then dumps the results and windows.
    Machine Simulate(const std::string& ihx)
    {
        return RunInSimulator(dir, ihx,
                              {{Results, 16}, {Plain - Guard, WindowSize(false)}, {InPlace - Guard, WindowSize(true)}},
                              GameBoyCpu);
    }

    // Unpacks the sample with `routine` (from the source of the same
    // name) apart and in place, and checks both outputs and their ends.
    void Check(const std::string& routine);
};

void SM83::Check(const std::string& routine)
{
    const size_t n = packed.expected.size(), size = packed.stream.size();
    const unsigned packedAt = static_cast<unsigned>(InPlace + n + packed.margin - size);
    std::ostringstream s;
    s << "        .globl  " << routine << "\n        .area   _CODE\n        ld      sp, #" << Stack << "\n"
      << Prepare("plain", Plain, false) << Depack(routine, "stream", Plain, Results)
      << Prepare("in_place", InPlace, true)
      << "        ld      hl, #stream\n        ld      de, #" << packedAt << "\n        ld      bc, #" << size
      << "\n2$:     ld      a, (hl+)\n        ld      (de), a\n        inc     de\n        dec     bc\n"
      << "        ld      a, b\n        or      a, c\n        jr      nz, 2$\n"
      << Depack(routine, std::to_string(packedAt), InPlace, Results + 2) << "        halt\n"
      << "stream:\n        .include \"listing.asm\"\n";
    WriteFile(dir / "main.s", s.str());
    RunTool(dir, {FindTool("sdasgb"), "-o", "depack.rel", std::string(ZOREZ_DEPACK_SM83_DIR) + "/" + routine + ".s"});
    RunTool(dir, {FindTool("sdasgb"), "-o", "main.rel", "main.s"});
    RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "depack.rel"});
    const Machine m = Simulate("main.ihx");
    EXPECT_EQ(m.Word(Results), Plain + n) << "DE after unpacking";
    EXPECT_EQ(m.Read(Plain, n), packed.expected);
    EXPECT_EQ(m.Read(Plain - Guard, WindowSize(false)), ExpectedWindow(false))
        << "the bytes unpacked and those around them";
    EXPECT_EQ(m.Word(Results + 2), InPlace + n) << "DE after unpacking in place";
    EXPECT_EQ(m.Read(InPlace, n), packed.expected);
    EXPECT_EQ(m.Read(InPlace - Guard, WindowSize(true)), ExpectedWindow(true))
        << "the bytes unpacked in place and those around them";
}

TEST_P(SM83, sm83_routine_should_unpack_as_the_host_does) { Check("zorez_depack"); }

INSTANTIATE_TEST_SUITE_P(Corpus, SM83, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// The fast routine in the same harness, on the corpus and on what its
// jump into the stores and its sixteen literal tests in a row make
// worth trying: runs of every length from 2 to 24 and from 245 to 251,
// runs of 0x80, an escape after 0 to 17 other literals and escapes around
// runs and before the end marker.
class SM83Fast : public SM83 {};

std::vector<Sample> FastSamples()
{
    std::vector<Sample> samples = Corpus();
    Bytes runs, markers, placed;
    for (size_t n = 2; n <= 24; ++n)
        runs += Bytes(n, static_cast<char>('A' + n % 2)) + "-";
    for (size_t n = 245; n <= 251; ++n)
        runs += Bytes(n, static_cast<char>('A' + n % 2));
    for (size_t n : {2, 6, 128, 251})
        markers += Bytes(n, '\x80') + "-";
    for (int k = 0; k <= 17; ++k) {
        for (int i = 0; i < k; ++i)
            placed += static_cast<char>(1 + (k + i) % 127);
        placed += "\x80";
    }
    samples.push_back({"runs_of_2_to_24_and_245_to_251", runs});
    samples.push_back({"marker_runs_of_2_6_128_and_251", markers});
    samples.push_back({"escapes_after_0_to_17_other_literals", placed});
    samples.push_back(
        {"escapes_around_runs_and_at_the_end", Bytes(9, 'r') + "\x80" + Bytes(3, 's') + "\x80\x80" + "tt\x80"});
    return samples;
}

TEST_P(SM83Fast, fast_routine_should_unpack_as_the_host_does) { Check("zorez_depack_fast"); }

INSTANTIATE_TEST_SUITE_P(Corpus, SM83Fast, testing::ValuesIn(FastSamples()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// The figures each routine's header gives, as sz80 -t LR35902 counts them
// (its ticks, not the SM83's clock cycles): the size of the object, the
// ticks a literal adds and a byte of a run of 251 adds, to two decimals;
// the small and the fast routine's headers say "<literal> a literal,
// <run byte> a byte of a run of 251".
struct Figures {
    const char* routine;  // the label called
    const char* source;
    size_t bytes;
    const char* perLiteral;
    const char* perRunByte;
    bool inThoseWords;
};

void PrintTo(const Figures& f, std::ostream* os) { *os << f.routine; }

const Figures Documented[] = {
    {"zorez_depack", "zorez_depack.s", 43, "30.00", "17.35", true},
    {"zorez_depack_vram", "zorez_depack_vram.s", 275, "39.00", "20.43", false},
    {"zorez_depack_vram_step", "zorez_depack_vram.s", 275, "68.41", "22.43", false},
    {"zorez_depack_fast", "zorez_depack_fast.s", 399, "25.75", "1.49", true},
};

class SM83Figures : public testing::TestWithParam<Figures> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "sdasgb", "sdldgb", "sz80");
    }

    // The ticks of a whole run that unpacks `data` with the routine in
    // the harness (harness/sm83/sz80.s, which the target benchmark times
    // with too), the stream placed at 0x1000; the resumable form is called
    // with N = 255 until it is done.
    long Ticks(const Bytes& data)
    {
        const Figures& f = GetParam();
        WriteFile(dir / "in.bin", data);
        const RunResult r = RunZorez({dir / "in.bin", dir / "stream.zez", "0", "3"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const bool step =
            std::string(f.routine) == "zorez_depack_vram_step" || std::string(f.routine) == "zorez_depack_step";
        WriteFile(dir / "main.s", std::string("        .include \"sm83/sz80.s\"\n        ") +
                                      (step ? "sz80_step_harness " : "sz80_harness ") + f.routine + "\n");
        RunTool(dir, {FindTool("sdasgb"), std::string("-I") + ZOREZ_HARNESS_DIR, "-o", "main.rel", "main.s"});
        RunTool(dir, {FindTool("sdldgb"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "depack.rel"});
        Bytes image = ReadIntelHex(dir / "main.ihx");
        const Bytes stream = ReadFile(dir / "stream.zez");
        EXPECT_LE(image.size(), StreamAt) << "the harness and the routine run into the stream";
        image.resize(StreamAt, '\0');
        WriteIntelHex(dir / "run.ihx", image + stream);
        const Machine m = RunInSimulator(dir, "run.ihx", {}, GameBoyCpu);
        return m.ticks;
    }
};

TEST_P(SM83Figures, routine_should_have_its_documented_size_and_speed)
{
    const Figures& f = GetParam();
    RunTool(dir, {FindTool("sdasgb"), "-o", "depack.rel", std::string(ZOREZ_DEPACK_SM83_DIR) + "/" + f.source});
    const Bytes object = ReadFile(dir / "depack.rel");
    const std::regex area(R"(A _CODE size ([0-9A-F]+) )");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(object, m, area)) << object;
    EXPECT_EQ(std::stoul(m[1], nullptr, 16), f.bytes) << "bytes";
    const long literals1 = Ticks(Letters(1000)), literals3 = Ticks(Letters(3000));
    const long runs1 = Ticks(RunsOf251(10)), runs3 = Ticks(RunsOf251(30));
    ASSERT_GT(literals1, 0);
    ASSERT_GT(runs1, 0);
    EXPECT_EQ(TwoDecimals((literals3 - literals1) / 2000.0), f.perLiteral) << "ticks for each literal";
    EXPECT_EQ(TwoDecimals((runs3 - runs1) / (20.0 * 251)), f.perRunByte) << "ticks for each byte of a run of 251";
    if (f.inThoseWords) {
        const std::string header = Prose(ReadFile(std::string(ZOREZ_DEPACK_SM83_DIR) + "/" + f.source));
        const std::string phrase = std::string(" ") + f.perLiteral + " a literal, " + f.perRunByte +
                                   " a byte of a run of 251.";
        EXPECT_NE(header.find(phrase), std::string::npos) << f.source << " should say:" << phrase;
    }
}

INSTANTIATE_TEST_SUITE_P(Documented, SM83Figures, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<Figures>& info) { return info.param.routine; });

}  // namespace

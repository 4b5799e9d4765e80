// SPDX-License-Identifier: Zlib
// The VDP routine's timing in the sz80 simulator, as installed: every
// write to an I/O port stops the simulation, which then tells the
// T-states since the stop before, so the gap between any two writes is
// counted exactly. The display-on entry must never write sooner than 29
// T-states after the write before, the blank entry never sooner than 12
// (OUT (C),A back to back), also against a caller that writes right
// before the call and right after it. Its figures (size, T-states a
// literal and a run byte) are measured as bench/targets/vdp.sh measures
// them; its Zilog-syntax twin must give the same machine code.
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "corpus.h"
#include "doc_figures.h"
#include "support.h"
#include "sz80.h"

namespace {

const std::string InstalledZ80 = std::string(ZOREZ_STAGE_DIR) + "/share/zorez/z80";
const std::string Routine = InstalledZ80 + "/zorez_depack_vram.s";

struct Entry {
    std::string label;
    long fewestTicksBetweenWrites;  // the floor it keeps
};
// 29: what the VDP needs in active display at 3.58 MHz.
const Entry Entries[] = {{"zorez_depack_vram", 29}, {"zorez_depack_vram_blank", 12}};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.label; }

// Links main.s in `dir` with the installed routine into main.ihx.
void Link(const TempDir& dir)
{
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Routine});
    RunTool(dir, {FindTool("sdasz80"), std::string("-I") + ZOREZ_HARNESS_DIR, "-o", "main.rel", "main.s"});
    RunTool(dir, {FindTool("sdldz80"), "-i", "main.ihx", "-b", "_CODE=0x0000", "main.rel", "routine.rel"});
}

// The harness (harness/z80/vram.s, which the target benchmark times with
// too): a program that writes to the port, calls the entry on the stream
// in listing.asm, writes to the port again and halts.
std::string Harness(const std::string& label)
{
    return "        .include \"z80/vram.s\"\n        vram_harness " + label + "\n";
}


class VramTiming : public testing::TestWithParam<std::tuple<Entry, Sample>> {
protected:
    TempDir dir;
};

TEST_P(VramTiming, writes_should_come_no_sooner_than_the_floor)
{
    SKIP_UNLESS_TOOLS("apt-get install -y sdcc sdcc-ucsim", "sdasz80", "sdldz80", "sz80");
    const Entry& entry = std::get<0>(GetParam());
    const Packed packed = PackSample(dir, std::get<1>(GetParam()).data);
    ASSERT_FALSE(HasFailure());
    WriteFile(dir / "main.s", Harness(entry.label));
    Link(dir);
    ASSERT_FALSE(HasFatalFailure());
    // The caller's two writes and the routine's between them.
    const std::vector<long> gaps = GapsBetweenWrites(dir, packed.expected.size() + 2);
    ASSERT_EQ(gaps.size(), packed.expected.size() + 1) << "writes to the port, less one";
    const auto fewest = std::min_element(gaps.begin(), gaps.end());
    EXPECT_GE(*fewest, entry.fewestTicksBetweenWrites)
        << "T-states before write " << fewest - gaps.begin() + 1 << " of " << gaps.size() + 1;
}

INSTANTIATE_TEST_SUITE_P(Corpus, VramTiming, testing::Combine(testing::ValuesIn(Entries), testing::ValuesIn(Corpus())),
                         [](const testing::TestParamInfo<std::tuple<Entry, Sample>>& info) {
                             return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

// The figures its header gives, as sz80 counts them: the size of the
// whole source (both entries), then for each entry the T-states for each
// literal and for each byte of a run of 251, from the difference between
// two streams that differ only in how many they hold.
struct Figures {
    std::string label;
    unsigned bytes;
    double perLiteral;
    double perRunByte;
};

void PrintTo(const Figures& f, std::ostream* os) { *os << f.label; }

const Figures Documented[] = {
    {"zorez_depack_vram", 214, 31.375, 29.31},
    {"zorez_depack_vram_blank", 214, 31.375, 13.51},
};

class VramFigures : public testing::TestWithParam<Figures> {
protected:
    TempDir dir;

    // T-states of the whole harness on the stream packed from `data`.
    long Ticks(const std::string& label, const Bytes& data)
    {
        PackSample(dir, data);
        WriteFile(dir / "main.s", Harness(label));
        Link(dir);
        return RunInSimulator(dir, "main.ihx", {}).ticks;
    }
};

TEST_P(VramFigures, header_figures_should_be_what_sz80_counts)
{
    SKIP_UNLESS_TOOLS("apt-get install -y sdcc sdcc-ucsim", "sdasz80", "sdldz80", "sz80");
    const Figures& f = GetParam();
    RunTool(dir, {FindTool("sdasz80"), "-o", "alone.rel", Routine});
    const Bytes rel = ReadFile(dir / "alone.rel");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(rel, m, std::regex(R"(A _CODE size ([0-9A-F]+))")));
    EXPECT_EQ(std::stoul(m[1], nullptr, 16), f.bytes) << "bytes";
    const double perLiteral = (Ticks(f.label, Letters(3000)) - Ticks(f.label, Letters(1000))) / 2000.0;
    const double perRunByte = (Ticks(f.label, RunsOf251(30)) - Ticks(f.label, RunsOf251(10))) / (20.0 * 251);
    EXPECT_NEAR(perLiteral, f.perLiteral, 0.0005) << "T-states for each literal";
    EXPECT_NEAR(perRunByte, f.perRunByte, 0.005) << "T-states for each byte of a run of 251";
}

INSTANTIATE_TEST_SUITE_P(Header, VramFigures, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<Figures>& info) { return info.param.label; });

// Every size that a document states for the routine (by its source's or
// its twin's name, either entry's label or C name) is the one sz80's
// assembler measures above for the whole routine; its sources, the README
// and docs/routines.md state it.
TEST(VramDocumentedSize, every_document_should_state_the_measured_size)
{
    const unsigned long bytes = Documented[0].bytes;
    std::vector<MeasuredSize> names;
    for (const char* name : {"zorez_depack_vram.s", "zorez_depack_vram.asm", "zorez_depack_vram",
                             "zorez_depack_vram_blank", "zorez_depack_vram_z80", "zorez_depack_vram_blank_z80"})
        names.push_back({name, bytes});
    std::set<std::string> stating;
    for (const SizeCheck& c : SizeChecks(FigureDocuments(), "z80", names)) {
        EXPECT_EQ(c.stated.bytes, c.measured) << c.stated.document << " says: " << c.stated.text.substr(0, 160);
        stating.insert(c.stated.document.substr(c.stated.document.rfind('/') + 1));
    }
    for (const char* document : {"zorez_depack_vram.s", "zorez_depack_vram.asm", "README.md", "routines.md"})
        EXPECT_EQ(stating.count(document), 1u) << document << " should state the size";
}

// The tables of the routines in the README and docs/routines.md give the
// display-on entry's figures above.
TEST(VramDocumentedSize, tables_of_the_routines_should_give_the_display_on_entrys_figures)
{
    const Figures& f = Documented[0];
    auto shown = [](double figure) {
        std::ostringstream s;
        s << "| " << figure << " T-states";
        return s.str();
    };
    for (const std::string& document : TablesOfRoutines()) {
        const std::vector<std::string> rows = TableRowsNaming(document, "z80/zorez_depack_vram.s");
        EXPECT_EQ(rows.size(), 1u) << document;
        for (const std::string& row : rows) {
            EXPECT_NE(row.find(shown(f.perLiteral)), std::string::npos) << document << ": " << row;
            EXPECT_NE(row.find(shown(f.perRunByte)), std::string::npos) << document << ": " << row;
        }
    }
}

// The Zilog-syntax twin, as installed, with pasmo and with z80asm.
class VramTwin : public testing::TestWithParam<std::string> {
protected:
    TempDir dir;
};

TEST_P(VramTwin, twin_should_assemble_to_the_machine_code_sdasz80_makes_of_the_source)
{
    SKIP_UNLESS_TOOLS("apt-get install -y sdcc sdcc-ucsim", "sdasz80", "sdldz80", "sz80");
    const std::string assembler = GetParam();
    if (FindTool(assembler).empty())
        GTEST_SKIP() << assembler << " is not installed; apt-get install -y " << assembler;
    RunTool(dir, {FindTool("sdasz80"), "-o", "routine.rel", Routine});
    RunTool(dir, {FindTool("sdldz80"), "-i", "routine.ihx", "-b", "_CODE=0x0000", "routine.rel"});
    const Bytes fromSource = ReadIntelHex(dir / "routine.ihx");
    ASSERT_FALSE(fromSource.empty());
    const std::string twin = InstalledZ80 + "/zorez_depack_vram.asm";
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = assembler == "pasmo" ? RunProgram({FindTool("pasmo"), "--bin", twin, "twin.bin"}, here)
                                             : RunProgram({FindTool("z80asm"), "-o", "twin.bin", twin}, here);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out + r.err, "") << assembler << " should assemble the twin without a word";
    EXPECT_EQ(ReadFile(dir / "twin.bin"), fromSource);
}

INSTANTIATE_TEST_SUITE_P(Assemblers, VramTwin, testing::Values(std::string("pasmo"), std::string("z80asm")),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

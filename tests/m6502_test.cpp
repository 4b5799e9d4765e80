// SPDX-License-Identifier: Zlib
// The depackers on the 6502, as installed: in the sim65 simulator, the C
// depacker built by cc65 and the ca65 routine must give back exactly what
// the host decoder gives, write nothing outside the destination and return
// its end, also when unpacking in place with the margin that zorez-unpack
// prints; the routine does the same on the PC Engine (HuC6280) and the
// SNES (65816) under libretro cores, links into cc65 C programs in the
// stock configurations of the 6502 machines, assembles for each 6502
// family CPU, and takes the cycles its header gives.
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "corpus.h"
#include "doc_figures.h"
#include "support.h"

namespace {

const char* const InstallHint = "apt-get install -y cc65";

// A routine into RAM and its cc65 C entry, as installed.
struct RamRoutine {
    const char* label;   // the routine's entry
    const char* source;  // its source's name
    const char* entry;   // the C entry's source
    const char* c;       // the C entry's name
};

const RamRoutine Small = {"zorez_depack", "zorez_depack.s", "zorez_depack_cc65.s", "zorez_depack_6502"};
const RamRoutine Fast = {"zorez_depack_fast", "zorez_depack_fast.s", "zorez_depack_fast_cc65.s",
                         "zorez_depack_fast_6502"};

std::string Installed(const char* name) { return std::string(ZOREZ_DEPACK_6502_DIR) + "/" + name; }
std::string Routine(const RamRoutine& r = Small) { return Installed(r.source); }
std::string CEntry(const RamRoutine& r = Small) { return Installed(r.entry); }

// The labels of ld65's label file (-Ln), by name without the leading dot.
std::map<std::string, unsigned> ReadLabels(const std::string& path)
{
    std::map<std::string, unsigned> labels;
    std::istringstream lines(ReadFile(path));
    std::string al, address, name;
    while (lines >> al >> address >> name)
        if (al == "al" && name.size() > 1)
            labels[name.substr(1)] = static_cast<unsigned>(std::stoul(address, nullptr, 16));
    if (labels.empty())
        ADD_FAILURE() << "no labels in " << path;
    return labels;
}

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

// One depacker call in the harness and the window of memory around it.
struct Call {
    unsigned area;
    bool inPlace;
    bool checked;   // zorez_depack_checked: result, read and written follow
};

// Where an assembly program may put the routine's two zero-page words.
struct Placement {
    const char* name;
    unsigned src;
    unsigned dst;
};

const Placement Placements[] = {
    {"apart, the stream's above", 0xF0, 0x80},
    {"apart, the destination's above", 0x80, 0xF0},
    {"the destination two bytes above the stream", 0x40, 0x42},
    {"the stream two bytes above the destination", 0x42, 0x40},
    {"side by side at the top of the zero page", 0xFC, 0xFE},
};

class M6502 : public testing::TestWithParam<Sample> {
protected:
    TempDir dir;
    Packed packed;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "cc65", "ca65", "cl65", "sim65");
        packed = PackSample(dir, GetParam().data);
        ASSERT_FALSE(HasFailure());
        ASSERT_LE(packed.expected.size() + packed.margin + Guard, AreaSize);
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
            const Bytes window = ExpectedWindow(call.inPlace);
            const Bytes seen = take(window.size());
            EXPECT_EQ(seen.substr(Guard, n), packed.expected) << "the bytes unpacked";
            EXPECT_EQ(seen, window) << "the bytes unpacked and those around them";
        }
    }

    // What a window holds, guards included, once a call has unpacked into
    // it: the bytes unpacked between the untouched pattern, and in place
    // the end of the stream that stuck out past the area.
    Bytes ExpectedWindow(bool inPlace) const
    {
        const size_t n = packed.expected.size();
        const size_t size = n + (inPlace ? packed.margin : 0);
        Bytes window;
        for (size_t i = 0; i < size + 2 * Guard; ++i)
            window += static_cast<char>(Pattern(i));
        window.replace(Guard, n, packed.expected);
        if (inPlace)
            window.replace(Guard + n, packed.margin, packed.stream.substr(packed.stream.size() - packed.margin));
        return window;
    }

    // The window as it is before a call: the pattern, and in place the
    // stream at the end of the area and past it by the margin.
    Bytes PreparedWindow(bool inPlace) const
    {
        const size_t size = packed.expected.size() + (inPlace ? packed.margin : 0);
        Bytes window;
        for (size_t i = 0; i < size + 2 * Guard; ++i)
            window += static_cast<char>(Pattern(i));
        if (inPlace)
            window.replace(Guard + size - packed.stream.size(), packed.stream.size(), packed.stream);
        return window;
    }

    // The routine through its C entry, as a C program calls it: from the
    // stream where it lies and in place, the end returned and left in
    // zorez_dst. The stream comes in binary, as ca65 users take it: .incbin.
    void UnpackThroughTheCEntry(const RamRoutine& r)
    {
        WriteFile(dir / "stream.s",
                  "        .importzp       zorez_dst\n        .export         _stream\n"
                  "_end_pointer = zorez_dst\n        .exportzp       _end_pointer\n"
                  "        .rodata\n_stream:\n        .incbin         \"stream.bin\"\n");
        const std::vector<Call> calls = {{Plain, false, false}, {InPlace, true, false}};
        WriteFile(dir / "main.c",
                  Harness("extern const unsigned char stream[];\n"
                          "extern unsigned char *end_pointer;\n#pragma zpsym (\"end_pointer\")\n"
                          "unsigned char *__fastcall__ " + std::string(r.c) +
                              "(const unsigned char *src, unsigned char *dst);\n",
                          r.c, calls, "end_pointer"));
        RunTool(dir, {FindTool("ca65"), "-o", "depack.o", Routine(r)});
        RunTool(dir, {FindTool("ca65"), "-o", "entry.o", CEntry(r)});
        RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-O", "-W", "error", "-o", "main", "main.c", "stream.s",
                      "entry.o", "depack.o"});
        RunAndCheck("main", calls, true);
    }

    // The routine alone, called from assembly that owns the two words,
    // wherever it places them; no C entry, so nothing else names them.
    void UnpackWithPlacedPointers(const RamRoutine& r)
    {
        WriteFile(dir / "stream.s",
                  "        .export         _stream\n        .rodata\n_stream:\n        .incbin         \"stream.bin\"\n");
        RunTool(dir, {FindTool("ca65"), "-o", "depack.o", Routine(r)});
        const std::vector<Call> calls = {{Plain, false, false}, {InPlace, true, false}};
        for (const Placement& placement : Placements) {
            SCOPED_TRACE(placement.name);
            std::ostringstream entry;
            entry << "        .exportzp       zorez_src, zorez_dst, _end_pointer\n"
                  << "        .import         " << r.label << ", popax\n        .export         _depack_placed\n"
                  << "zorez_src = " << placement.src << "\nzorez_dst = " << placement.dst << "\n"
                  << "_end_pointer = zorez_dst\n        .code\n_depack_placed:\n"
                  << "        sta     zorez_dst\n        stx     zorez_dst+1\n        jsr     popax\n"
                  << "        sta     zorez_src\n        stx     zorez_src+1\n        jmp     " << r.label << "\n";
            WriteFile(dir / "placed.s", entry.str());
            WriteFile(dir / "main.c",
                      Harness("extern const unsigned char stream[];\n"
                              "extern unsigned char *end_pointer;\n#pragma zpsym (\"end_pointer\")\n"
                              "unsigned char *__fastcall__ depack_placed(const unsigned char *src,\n"
                              "                                          unsigned char *dst);\n",
                              "depack_placed", calls, "end_pointer"));
            RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-O", "-W", "error", "-o", "main", "main.c", "stream.s",
                          "placed.s", "depack.o"});
            RunAndCheck("main", calls, true);
        }
    }

    // The routine built for the HuC6280 in a cc65 C program on the PC
    // Engine, under its libretro core.
    void UnpackOnThePcEngine(const RamRoutine& r)
    {
        const std::string core = std::string(ZOREZ_LIBRETRO_DIR) + "/mednafen_pce_fast_libretro.so";
        if (!FileExists(core))
            GTEST_SKIP() << "no PC Engine core at " << core << "; apt-get install -y libretro-beetle-pce-fast";
        // A cc65 C program in the stock pce configuration (a cartridge of
        // 8 KiB); the windows lie in its RAM (6.75 KiB for the program), the
        // stream in its ROM.
        FitTo(3000);
        ASSERT_FALSE(HasFailure());
        const size_t n = packed.expected.size();
        std::ostringstream c;
        c << "#include <string.h>\n"
          << "unsigned char *__fastcall__ " << r.c << "(const unsigned char *src, unsigned char *dst);\n"
          << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
          << "unsigned char plain[" << PreparedWindow(false).size() << "];\n"
          << "unsigned char in_place[" << PreparedWindow(true).size() << "];\n"
          << "unsigned ends[2];\nunsigned char done;\n"
          << "static void prepare(unsigned char *window, unsigned size)\n{\n"
          << "    unsigned char value = 0x5A;\n    while (size-- > 0) {\n        *window++ = value;\n"
          << "        value += 7;\n    }\n}\n"
          << "void main(void)\n{\n"
          << "    prepare(plain, sizeof plain);\n    prepare(in_place, sizeof in_place);\n"
          << "    memcpy(in_place + " << Guard + n + packed.margin - packed.stream.size() << ", stream, sizeof stream);\n"
          << "    ends[0] = (unsigned)" << r.c << "(stream, plain + " << Guard << ");\n"
          << "    ends[1] = (unsigned)" << r.c << "(in_place + " << Guard + n + packed.margin - packed.stream.size()
          << ", in_place + " << Guard << ");\n"
          << "    done = 0xA5;\n    for (;;) {\n    }\n}\n";
        WriteFile(dir / "main.c", c.str());
        RunTool(dir, {FindTool("ca65"), "--cpu", "huc6280", "-o", "depack.o", Routine(r)});
        RunTool(dir, {FindTool("ca65"), "-t", "pce", "-o", "entry.o", CEntry(r)});
        RunTool(dir, {FindTool("cl65"), "-t", "pce", "-O", "-W", "error", "-Ln", "main.lbl", "-o", "main.pce", "main.c",
              "depack.o", "entry.o"});
        ASSERT_FALSE(HasFailure());
        // A second of the machine's time, well beyond what the program needs.
        RunTool(dir, {ZOREZ_LIBRETRO_RUN, core, dir / "main.pce", "60", dir / "ram.bin"});
        ASSERT_FALSE(HasFailure());
        // The RAM appears at 0x2000 (MPR1 = F8); the core gives it from there.
        const Bytes ram = ReadFile(dir / "ram.bin");
        std::map<std::string, unsigned> labels = ReadLabels(dir / "main.lbl");
        auto at = [&](const char* name) { return labels["_" + std::string(name)] - 0x2000u; };
        ASSERT_LT(at("done"), ram.size());
        ASSERT_EQ(static_cast<unsigned char>(ram[at("done")]), 0xA5) << "the program did not finish";
        auto word = [&](unsigned offset) {
            return static_cast<unsigned>(static_cast<unsigned char>(ram[offset]) |
                                         static_cast<unsigned char>(ram[offset + 1]) << 8);
        };
        EXPECT_EQ(word(at("ends")), labels["_plain"] + Guard + n) << "the end returned";
        EXPECT_EQ(word(at("ends") + 2), labels["_in_place"] + Guard + n) << "the end returned in place";
        CheckWindow(ram, at("plain"), false, "PC Engine");
        CheckWindow(ram, at("in_place"), true, "PC Engine");
}

    // The routine built for the 65816 in an assembly program on the SNES,
    // under its libretro core.
    void UnpackOnTheSnes(const RamRoutine& r)
    {
        const std::string core = std::string(ZOREZ_LIBRETRO_DIR) + "/bsnes_mercury_accuracy_libretro.so";
        if (!FileExists(core))
            GTEST_SKIP() << "no SNES core at " << core << "; apt-get install -y libretro-bsnes-mercury-accuracy";
        // A LoROM cartridge of 32 KiB whose program stays in the 65816's
        // emulation mode, as the CPU starts; the windows lie in the first 8 KiB
        // of work RAM, which is also the zero page and the stack.
        FitTo(3400);
        ASSERT_FALSE(HasFailure());
        const unsigned PlainWindow = 0x0200;
        const unsigned InPlaceWindow = PlainWindow + static_cast<unsigned>(PreparedWindow(false).size());
        ASSERT_LE(InPlaceWindow + PreparedWindow(true).size(), 0x1F00u) << "the sample does not fit the SNES";
        WriteFile(dir / "plain.bin", PreparedWindow(false));
        WriteFile(dir / "in_place.bin", PreparedWindow(true));
        WriteFile(dir / "snes.cfg",
                  "MEMORY {\n"
                  "    ZP:  start = $0000, size = $0100, type = rw;\n"
                  "    ROM: start = $8000, size = $8000, type = ro, file = %O, fill = yes, fillval = $00;\n"
                  "}\nSEGMENTS {\n"
                  "    CODE:    load = ROM, type = ro;\n"
                  "    RODATA:  load = ROM, type = ro;\n"
                  "    HEADER:  load = ROM, type = ro, start = $FFC0;\n"
                  "    VECTORS: load = ROM, type = ro, start = $FFE0;\n}\n");
        std::ostringstream a;
        a << "        .exportzp       zorez_src, zorez_dst\n        .import         " << r.label << "\n"
          << "zorez_src = $F0\nzorez_dst = $F2\nfrom = $E0\nto = $E2\ncount = $E4\n"
          << "ENDS = $1F00\nDONE = $1F04\nPLAIN = " << PlainWindow << "\nIN_PLACE = " << InPlaceWindow << "\n"
          << ".macro  copy    source, target, size\n"
          << "        lda     #<source\n        sta     from\n        lda     #>source\n        sta     from+1\n"
          << "        lda     #<target\n        sta     to\n        lda     #>target\n        sta     to+1\n"
          << "        lda     #<size\n        sta     count\n        lda     #>size\n        sta     count+1\n"
          << "        jsr     copy_bytes\n.endmacro\n"
          << ".macro  depack  source, target, result\n"
          << "        lda     #<(source)\n        sta     zorez_src\n        lda     #>(source)\n        sta     zorez_src+1\n"
          << "        lda     #<(target)\n        sta     zorez_dst\n        lda     #>(target)\n        sta     zorez_dst+1\n"
          << "        jsr     " << r.label << "\n        sta     result\n        stx     result+1\n.endmacro\n"
          << "        .code\nreset:  sei\n        ldx     #$FF\n        txs\n"
          << "        copy    plain_start, PLAIN, plain_size\n"
          << "        copy    in_place_start, IN_PLACE, in_place_size\n"
          << "        depack  stream, PLAIN + " << Guard << ", ENDS\n"
          << "        depack  IN_PLACE + " << Guard + packed.expected.size() + packed.margin - packed.stream.size()
          << ", IN_PLACE + " << Guard << ", ENDS + 2\n"
          << "        lda     #$A5\n        sta     DONE\nforever:\n        jmp     forever\n"
          << "copy_bytes:\n        ldy     #0\n@next:  lda     count\n        ora     count+1\n        beq     @done\n"
          << "        lda     (from),y\n        sta     (to),y\n        inc     from\n        bne     :+\n"
          << "        inc     from+1\n:       inc     to\n        bne     :+\n        inc     to+1\n"
          << ":       lda     count\n        bne     :+\n        dec     count+1\n:       dec     count\n"
          << "        jmp     @next\n@done:  rts\n"
          << "        .rodata\nstream:\n        .incbin \"stream.bin\"\n"
          << "plain_start:\n        .incbin \"plain.bin\"\nplain_size = * - plain_start\n"
          << "in_place_start:\n        .incbin \"in_place.bin\"\nin_place_size = * - in_place_start\n"
          << "        .segment \"HEADER\"\n        .byte   \"ZOREZ TEST           \"\n"
          << "        .byte   $20, $00, $05, $00, $01, $00, $00\n        .word   $FFFF, $0000\n"
          << "        .segment \"VECTORS\"\n        .word   0, 0, 0, 0, 0, 0, 0, 0\n"
          << "        .word   0, 0, 0, 0, 0, 0, reset, 0\n";
        WriteFile(dir / "main.s", a.str());
        RunTool(dir, {FindTool("ca65"), "--cpu", "65816", "-o", "depack.o", Routine(r)});
        RunTool(dir, {FindTool("ca65"), "--cpu", "65816", "-o", "main.o", "main.s"});
        RunTool(dir, {FindTool("ld65"), "-C", "snes.cfg", "-o", "main.sfc", "main.o", "depack.o"});
        ASSERT_FALSE(HasFailure());
        RunTool(dir, {ZOREZ_LIBRETRO_RUN, core, dir / "main.sfc", "20", dir / "ram.bin"});
        ASSERT_FALSE(HasFailure());
        const Bytes ram = ReadFile(dir / "ram.bin");
        ASSERT_GE(ram.size(), 0x2000u);
        ASSERT_EQ(static_cast<unsigned char>(ram[0x1F04]), 0xA5) << "the program did not finish";
        auto word = [&](unsigned offset) {
            return static_cast<unsigned>(static_cast<unsigned char>(ram[offset]) |
                                         static_cast<unsigned char>(ram[offset + 1]) << 8);
        };
        EXPECT_EQ(word(0x1F00), PlainWindow + Guard + packed.expected.size()) << "the end returned";
        EXPECT_EQ(word(0x1F02), InPlaceWindow + Guard + packed.expected.size()) << "the end returned in place";
        CheckWindow(ram, PlainWindow, false, "SNES");
        CheckWindow(ram, InPlaceWindow, true, "SNES");
}

    // Keeps to the sample's first `most` bytes, packed afresh, when the
    // machine's memory holds no more.
    void FitTo(size_t most)
    {
        if (packed.expected.size() > most)
            packed = PackSample(dir, GetParam().data.substr(0, most));
    }

    // Checks a window read back from a machine's memory.
    void CheckWindow(const Bytes& memory, unsigned offset, bool inPlace, const char* machine)
    {
        SCOPED_TRACE(testing::Message() << machine << (inPlace ? ", in place" : ""));
        const Bytes window = ExpectedWindow(inPlace);
        ASSERT_LE(offset + window.size(), memory.size()) << "the window lies outside the memory read back";
        const Bytes seen = memory.substr(offset, window.size());
        EXPECT_EQ(seen.substr(Guard, packed.expected.size()), packed.expected) << "the bytes unpacked";
        EXPECT_EQ(seen, window) << "the bytes unpacked and those around them";
    }
};

TEST_P(M6502, c_depacker_built_by_cc65_should_unpack_as_the_host_does)
{
    // cc65 and ca65 apart: cl65 would leave its temporary files beside the source.
    const std::string include = std::string("-I") + ZOREZ_DEPACK_C_DIR;
    const std::string warnings =
        RunTool(dir, {FindTool("cc65"), "-t", "sim6502", "--standard", "c89", "-O", "-W", "error", include, "-o",
              "depack.s", std::string(ZOREZ_DEPACK_C_DIR) + "/zorez_depack.c"});
    EXPECT_EQ(warnings, "") << "cc65 should build the depacker without a word";
    RunTool(dir, {FindTool("ca65"), "-t", "sim6502", "-o", "depack.o", "depack.s"});
    const std::vector<Call> calls = {
        {Plain, false, false}, {Checked, false, true}, {InPlace, true, false}, {InPlaceChecked, true, true}};
    WriteFile(dir / "main.c",
              Harness("#include \"zorez_depack.h\"\n"
                      "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n",
                      "zorez_depack", calls));
    RunTool(dir, {FindTool("cl65"), "-t", "sim6502", "-O", "-W", "error", include, "-o", "main", "main.c", "depack.o"});
    RunAndCheck("main", calls, false);
}

TEST_P(M6502, routine_6502_should_unpack_as_the_host_does) { UnpackThroughTheCEntry(Small); }

TEST_P(M6502, fast_routine_6502_should_unpack_as_the_host_does) { UnpackThroughTheCEntry(Fast); }

TEST_P(M6502, routine_6502_should_unpack_wherever_the_program_puts_its_pointers) { UnpackWithPlacedPointers(Small); }

TEST_P(M6502, fast_routine_6502_should_unpack_wherever_the_program_puts_its_pointers)
{
    UnpackWithPlacedPointers(Fast);
}

TEST_P(M6502, routine_built_for_the_huc6280_should_unpack_on_the_pc_engine) { UnpackOnThePcEngine(Small); }

TEST_P(M6502, fast_routine_built_for_the_huc6280_should_unpack_on_the_pc_engine) { UnpackOnThePcEngine(Fast); }

TEST_P(M6502, routine_built_for_the_65816_should_unpack_on_the_snes) { UnpackOnTheSnes(Small); }

TEST_P(M6502, fast_routine_built_for_the_65816_should_unpack_on_the_snes) { UnpackOnTheSnes(Fast); }

INSTANTIATE_TEST_SUITE_P(Corpus, M6502, testing::ValuesIn(Corpus()),
                         [](const testing::TestParamInfo<Sample>& info) { return info.param.name; });

// The routine's source assembles for each CPU of the family to the very
// code of the plain 6502, and reserves no zero page of its own.
class M6502Cpus : public testing::TestWithParam<const char*> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "ld65", "od65");
    }

    // A routine's code for a CPU, linked with its pointers at F0 and F2.
    Bytes Code(const std::string& cpu, const RamRoutine& r = Small)
    {
        const std::string object = std::string(r.label) + "_" + cpu + ".o";
        EXPECT_EQ(RunTool(dir, {FindTool("ca65"), "--cpu", cpu, "-o", object, Routine(r)}), "")
            << "ca65 --cpu " << cpu << " should assemble the routine without a word";
        EXPECT_EQ(SegmentSize(dir, object, "ZEROPAGE"), 0u) << "zero page reserved by the routine";
        WriteFile(dir / "pointers.s", "        .exportzp       zorez_src, zorez_dst\nzorez_src = $F0\nzorez_dst = $F2\n");
        WriteFile(dir / "flat.cfg",
                  "MEMORY {\n    ROM: start = $8000, size = $1000, type = ro, file = %O;\n}\n"
                  "SEGMENTS {\n    CODE: load = ROM, type = ro;\n}\n");
        RunTool(dir, {FindTool("ca65"), "--cpu", cpu, "-o", "pointers.o", "pointers.s"});
        const std::string code = std::string(r.label) + "_" + cpu + ".bin";
        RunTool(dir, {FindTool("ld65"), "-C", "flat.cfg", "-o", code, object, "pointers.o"});
        return ReadFile(dir / code);
    }
};

TEST_P(M6502Cpus, routine_should_assemble_to_the_6502_code)
{
    const std::string cpu = GetParam();
    const Bytes code = Code(cpu);
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(code.empty());
    if (cpu != "6502") {
        EXPECT_EQ(code, Code("6502")) << "the code built for the " << cpu << " differs from the 6502's";
    }
}

TEST_P(M6502Cpus, fast_routine_should_assemble_to_the_6502_code)
{
    const std::string cpu = GetParam();
    const Bytes code = Code(cpu, Fast);
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(code.empty());
    if (cpu != "6502") {
        EXPECT_EQ(code, Code("6502", Fast)) << "the code built for the " << cpu << " differs from the 6502's";
    }
}

INSTANTIATE_TEST_SUITE_P(Family, M6502Cpus, testing::Values("6502", "65c02", "huc6280", "65816"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string("cpu_") + info.param;
                         });

// A cc65 C program for a machine, linked with cc65's stock configuration
// for it, with the routine and the C entry built as the header says. For
// the machines that no free emulator here runs, the same program built
// for sim65 runs there too.
struct Machine {
    const char* target;
    bool alsoInSim65;
};

void PrintTo(const Machine& m, std::ostream* os) { *os << m.target; }

const Machine Machines[] = {
    {"c64", true}, {"nes", false}, {"apple2", true}, {"atari", false}, {"pce", false},
};

class M6502StockConfig : public testing::TestWithParam<Machine> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "cl65", "sim65");
    }

    // Builds main.c for `target` into `program` with routine `r`; returns
    // what cl65 printed.
    std::string Build(const std::string& target, const std::string& program, const RamRoutine& r)
    {
        const std::string routine = std::string(r.label) + "." + target + ".o";
        const std::string entry = std::string(r.label) + "_cc65." + target + ".o";
        RunTool(dir, {FindTool("ca65"), "-t", target, "-o", dir / routine, Routine(r)});
        RunTool(dir, {FindTool("ca65"), "-t", target, "-o", dir / entry, CEntry(r)});
        return RunTool(dir, {FindTool("cl65"), "-t", target, "-O", "-W", "error", "-Ln", program + ".lbl", "-o",
                             program, "main.c", routine, entry});
    }

    // A C program that unpacks a stream of every kind of token with `r`,
    // built for the machine and, where no emulator runs it, for sim65.
    void LinkAndRun(const RamRoutine& r);
};

void M6502StockConfig::LinkAndRun(const RamRoutine& r)
{
    const std::string target = GetParam().target;
    const std::vector<std::string> installed = TempDir::Entries(ZOREZ_DEPACK_6502_DIR);
    const Packed packed = PackSample(dir, "AAAAAB\x80\x80\x80xyz" + Bytes(40, '\0') + "\x80q" + Bytes(300, '\x80'));
    ASSERT_FALSE(HasFailure());
    // main returns 0 when the routine gave back every byte and its end.
    std::ostringstream c;
    c << "#include <string.h>\n"
      << "unsigned char *__fastcall__ " << r.c << "(const unsigned char *src, unsigned char *dst);\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "static const unsigned char expected[] = {";
    for (unsigned char b : packed.expected)
        c << unsigned(b) << ",";
    c << "};\nunsigned char buffer[sizeof expected];\n"
      << "int main(void)\n{\n    if (" << r.c << "(stream, buffer) != buffer + sizeof buffer)\n        return 1;\n"
      << "    return memcmp(buffer, expected, sizeof buffer) == 0 ? 0 : 2;\n}\n";
    WriteFile(dir / "main.c", c.str());
    const std::string linked = Build(target, "main", r);
    EXPECT_EQ(linked.find("overflows"), std::string::npos) << linked;
    ASSERT_TRUE(FileExists(dir / "main")) << linked;
    std::map<std::string, unsigned> labels = ReadLabels(dir / "main.lbl");
    for (const char* name : {"ptr1", "ptr2", "zorez_src", "zorez_dst"})
        ASSERT_EQ(labels.count(name), 1u) << name << " is not in the label file";
    EXPECT_EQ(labels["zorez_src"], labels["ptr1"]) << "zorez_src is the runtime's ptr1";
    EXPECT_EQ(labels["zorez_dst"], labels["ptr2"]) << "zorez_dst is the runtime's ptr2";
    if (GetParam().alsoInSim65) {
        Build("sim6502", "main.sim", r);
        const RunResult r = RunProgram({FindTool("sim65"), dir / "main.sim"});
        EXPECT_EQ(r.exitCode, 0) << "1: wrong end, 2: wrong bytes\n" << r.out << r.err;
    }
    EXPECT_EQ(TempDir::Entries(ZOREZ_DEPACK_6502_DIR), installed) << "the build wrote beside the installed sources";
}

TEST_P(M6502StockConfig, c_program_should_link_with_the_routine) { LinkAndRun(Small); }

TEST_P(M6502StockConfig, c_program_should_link_with_the_fast_routine) { LinkAndRun(Fast); }

INSTANTIATE_TEST_SUITE_P(Machines, M6502StockConfig, testing::ValuesIn(Machines),
                         [](const testing::TestParamInfo<Machine>& info) { return std::string(info.param.target); });

// A stretch of run lengths that cost alike: from `from` on (up to the
// next stretch), a run of n costs fixed + perByte * n, and perPass more
// for each pass through 32 stores where perPass is not 0.
struct RunCost {
    unsigned from;
    unsigned fixed;
    unsigned perByte;
    unsigned perPass;
};

// A routine's documented costs: a literal (and what each fourth in a row
// costs more), a literal read from the page after the one the stream
// starts in, a run of n (by its stretch of lengths) and an escaped 0x80,
// each beside a stream of only the end marker, and the cost of that
// stream itself, with the stream at the start of a page for the literals
// and in the middle of one for the other tokens, as sim65 counts them.
struct Costs {
    const char* routine;
    const char* source;
    unsigned bytes;
    unsigned literal;
    unsigned fourthLiteral;  // more for every fourth literal of a stretch
    unsigned literalAcrossPage;
    std::vector<RunCost> runs;  // by length, the first from 2
    unsigned escape;
    unsigned end;  // the call (JSR), the end marker and the return

    unsigned long Literals(unsigned k) const { return k * literal + k / 4 * fourthLiteral; }
    unsigned long Run(unsigned n) const
    {
        const RunCost* cost = &runs.front();
        for (const RunCost& c : runs)
            if (n >= c.from)
                cost = &c;
        return cost->fixed + n * cost->perByte + (n + 31) / 32 * cost->perPass;
    }
};

void PrintTo(const Costs& costs, std::ostream* os) { *os << costs.routine; }

const Costs SmallCosts = {"zorez_depack", "zorez_depack.s", 89, 20, 0, 21, {{2, 84, 11, 0}}, 55, 66};
const Costs Documented[] = {
    SmallCosts,
    {"zorez_depack_fast", "zorez_depack_fast.s", 642, 19, 1, 20,
     {{2, 72, 0, 0}, {3, 74, 0, 0}, {4, 81, 8, 0}, {33, 116, 8, 3}}, 53, 65},
};

// Times a routine in sim65 with the harness (harness/6502/depack.s, which
// the target benchmark times with too), calling the routine by its label.
class Sim65Timer {
public:
    Sim65Timer(const TempDir& dir, const Costs& routine) : dir_(dir), label_(routine.routine)
    {
        RunTool(dir_, {FindTool("ca65"), "-o", "routine.o", std::string(ZOREZ_DEPACK_6502_DIR) + "/" + routine.source});
        // ca65 takes the stream and the copy in from the folder it runs in.
        WriteFile(dir_ / "copy.inc", ReadFile(std::string(ZOREZ_HARNESS_DIR) + "/6502/copy.inc"));
        const std::string harness = ReadFile(std::string(ZOREZ_HARNESS_DIR) + "/6502/depack.s");
        WriteFile(dir_ / "depack.s", std::regex_replace(harness, std::regex("zorez_depack\n"), label_ + "\n"));
    }

    // The cycles of the harness that copies `stream` to `at` and, when
    // `call` is set, unpacks it to 6000.
    unsigned long Run(const Bytes& stream, bool call, unsigned at)
    {
        WriteFile(dir_ / "stream.bin", stream);
        std::vector<std::string> cl65 = {FindTool("cl65"), "-t", "sim6502", "-o", "main", "--asm-define",
                                         "STREAM=" + HexNumber(at, "$"), "--asm-define", "OUTPUT=$6000"};
        if (!call)
            cl65.insert(cl65.end(), {"--asm-define", "NOCALL"});
        cl65.insert(cl65.end(), {"depack.s", "routine.o"});
        RunTool(dir_, cl65);
        const RunResult r = RunProgram({FindTool("sim65"), "-c", dir_ / "main"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const size_t found = r.out.find(" cycles");
        if (found == std::string::npos) {
            ADD_FAILURE() << "no cycle count in: " << r.out;
            return 0;
        }
        return std::stoul(r.out.substr(r.out.rfind('\n', found) + 1));
    }

    // The cycles the routine takes over `tokens` followed by the end
    // marker, the stream at `at`.
    unsigned long Cost(const Bytes& tokens, unsigned at = 0x4000)
    {
        const Bytes stream = tokens + EndMarker;
        return Run(stream, true, at) - Run(stream, false, at);
    }

private:
    const TempDir& dir_;
    std::string label_;
};

class M6502Cycles : public testing::TestWithParam<Costs> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS(InstallHint, "ca65", "cl65", "od65", "sim65");
    }
};

Bytes RunToken(unsigned n) { return {'\x80', static_cast<char>(n), '\x41'}; }

TEST_P(M6502Cycles, routine_should_take_the_documented_cycles)
{
    const Costs& documented = GetParam();
    Sim65Timer timer(dir, documented);
    const unsigned long none = timer.Cost("");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(SegmentSize(dir, "routine.o", "CODE"), documented.bytes) << "bytes";
    EXPECT_EQ(none, documented.end) << "a stream of only the end marker";
    Bytes literals;
    for (unsigned k = 1; k <= 200; ++k) {
        literals += static_cast<char>(k % 127 + 1);
        if (k == 1 || k == 4 || k == 7 || k == 200) {
            EXPECT_EQ(timer.Cost(literals) - none, documented.Literals(k)) << k << " literals";
        }
    }
    // From 40F0 on, the literals after the first 16 are read from the next
    // page, and the end marker is in either case.
    EXPECT_EQ(timer.Cost(literals, 0x40F0) - timer.Cost(literals.substr(0, 100), 0x40F0),
              100 * documented.literalAcrossPage + (documented.Literals(200) - documented.Literals(100) - 100 * documented.literal))
        << "100 literals read from the next page";
    // The other tokens from 4080 on: no run takes a pointer back across a
    // page, and the end marker after it is read from the same page.
    const unsigned middle = 0x4080;
    const unsigned long noneInTheMiddle = timer.Cost("", middle);
    for (unsigned n : {2u, 3u, 4u, 8u, 11u, 12u, 31u, 32u, 33u, 64u, 65u, 100u, 251u})
        EXPECT_EQ(timer.Cost(RunToken(n), middle) - noneInTheMiddle, documented.Run(n)) << "a run of " << n;
    EXPECT_EQ(timer.Cost(Bytes("\x80\x00", 2), middle) - noneInTheMiddle, documented.escape) << "an escaped 0x80";
}

// The fast routine against zorez_depack, measured side by side: no run of
// any length, no stretch of literals and no escape costs more with it.
TEST(M6502FastCycles, no_token_should_cost_more_than_with_zorez_depack)
{
    SKIP_UNLESS_TOOLS(InstallHint, "ca65", "cl65", "sim65");
    TempDir fastDir, smallDir;
    Sim65Timer fast(fastDir, Documented[1]), small(smallDir, SmallCosts);
    const unsigned long fastNone = fast.Cost(""), smallNone = small.Cost("");
    ASSERT_FALSE(HasFailure());
    for (unsigned n = 2; n <= 251; n += n < 70 ? 1 : 9) {
        EXPECT_LE(fast.Cost(RunToken(n)) - fastNone, small.Cost(RunToken(n)) - smallNone) << "a run of " << n;
    }
    Bytes literals;
    for (unsigned k = 1; k <= 300; ++k) {
        literals += static_cast<char>(k % 127 + 1);
        if (k <= 9 || k % 61 == 0) {
            EXPECT_LE(fast.Cost(literals, 0x40F3) - fastNone, small.Cost(literals, 0x40F3) - smallNone)
                << k << " literals";
        }
    }
    EXPECT_LE(fast.Cost(Bytes("\x80\x00", 2)) - fastNone, small.Cost(Bytes("\x80\x00", 2)) - smallNone)
        << "an escaped 0x80";
}

INSTANTIATE_TEST_SUITE_P(Routines, M6502Cycles, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<Costs>& info) { return std::string(info.param.routine); });

// Every size that a document states for the routine (by its source's name,
// its twins' or its label) is the one od65 measures above; its source, the
// README and docs/routines.md state it.
class M6502DocumentedSize : public testing::TestWithParam<Costs> {};

TEST_P(M6502DocumentedSize, every_document_should_state_the_measured_size)
{
    const Costs& documented = GetParam();
    std::set<std::string> stating;
    for (const SizeCheck& c : SizeChecks(FigureDocuments(), "6502",
                                         {{documented.source, documented.bytes},
                                          {documented.routine, documented.bytes},
                                          // the twins for ACME, xa and dasm: the very same bytes
                                          {std::string(documented.routine) + ".a", documented.bytes},
                                          {std::string(documented.routine) + ".a65", documented.bytes},
                                          {std::string(documented.routine) + ".asm", documented.bytes}})) {
        EXPECT_EQ(c.stated.bytes, c.measured) << c.stated.document << " says: " << c.stated.text.substr(0, 160);
        stating.insert(c.stated.document.substr(c.stated.document.rfind('/') + 1));
    }
    for (const char* document : {documented.source, "README.md", "routines.md"})
        EXPECT_EQ(stating.count(document), 1u) << document << " should state the size";
}

// The tables of the routines in the README and docs/routines.md give the
// fast routine's cycles for a literal on a stretch and for each byte of a
// run of 251, as counted above.
TEST(M6502DocumentedFigures, tables_of_the_routines_should_give_the_fast_routines_cycles)
{
    const Costs& fast = Documented[1];
    char figures[64];
    std::snprintf(figures, sizeof figures, "| %.2f cycles | %.2f cycles |", fast.Literals(4) / 4.0,
                  fast.Run(251) / 251.0);
    for (const std::string& document : TablesOfRoutines()) {
        const std::vector<std::string> rows = TableRowsNaming(document, std::string("6502/") + fast.source);
        EXPECT_EQ(rows.size(), 1u) << document;
        for (const std::string& row : rows)
            EXPECT_NE(row.find(figures), std::string::npos) << document << ": " << row << "\nshould give " << figures;
    }
}

INSTANTIATE_TEST_SUITE_P(Routines, M6502DocumentedSize, testing::ValuesIn(Documented),
                         [](const testing::TestParamInfo<Costs>& info) { return std::string(info.param.routine); });

}  // namespace

// SPDX-License-Identifier: Zlib
// The installed MSX start-up file for C cartridges, msx_crt0.s, as its
// header says to build with it, on an MSX1 and an MSX2 of openMSX with
// C-BIOS: a 32 KiB cartridge whose C program reads a table that lies past
// 0x8000 (page 2, which the start-up switches to the cartridge's slot),
// finds its initialised variables set and its others 0, and unpacks a
// stream with the installed Z80 routine; it leaves what it found in RAM.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "openmsx.h"
#include "support.h"

namespace {

const std::string Share = std::string(ZOREZ_STAGE_DIR) + "/share/zorez/z80";
// This lies in RAM well above 0xC000, where the link below puts the program's variables, so the
// report and the variables do not overlap.
const unsigned Report = 0xE000;  // what main() leaves: see the program
// From the code's start at 0x4010 to 0x8000 there are 16368 bytes, so a table of 20000 crosses
// that boundary wherever the linker puts it.
const size_t TableSize = 20000;

// The parameter is the name of the openMSX machine to run on.
class MsxCrt0 : public testing::TestWithParam<const char*> {
protected:
    TempDir dir;

    void SetUp() override
    {
        SKIP_UNLESS_TOOLS("apt-get install -y sdcc", "sdasz80", "sdcc");
        SKIP_IF_MISSING(OpenMsxMissing());
    }
};

// The expected bytes are compiled into the cartridge, so the Z80 program compares for itself and
// leaves eight report bytes, which the host checks at the end.
TEST_P(MsxCrt0, c_cartridge_of_32_kib_should_start_with_its_variables_and_page_2_set)
{
    const Packed packed = PackSample(dir, "AAAAAB\x80\x80xyz" + Bytes(300, 'q') + Letters(40));
    ASSERT_FALSE(HasFailure());
    std::ostringstream c;
    c << "#include \"zorez_depack_z80.h\"\n"
      << "static const unsigned char stream[] = {\n#include \"listing.inc\"\n};\n"
      << "static const unsigned char expected[] = {";
    // Without the conversion to unsigned the stream would print each byte as a character, not as a
    // number.
    for (unsigned char b : packed.expected)
        c << unsigned(b) << ",";
    c << "};\n"
      << "/* A table that the linker puts after the code, past 0x8000. */\n"
      << "static const unsigned char table[" << TableSize << "] = {";
    unsigned sum = 0;
    for (size_t i = 0; i < TableSize; ++i) {
        // Adding i / 256 makes neighbouring blocks of 256 bytes differ, as i * 37 alone repeats
        // after 256. For i = 300 this is 11100 + 1 = 11101, and its low byte is 93.
        const unsigned v = (i * 37 + i / 256) & 0xFF;
        // The sum is cut to 16 bits because sdcc's unsigned int wraps there on the Z80.
        sum = (sum + v) & 0xFFFF;
        c << v << (i % 32 == 31 ? ",\n" : ",");
    }
    // The variable initialised is not const, so its 0x5a has to be set in RAM by the start-up. The
    // bytes of zeroed are ORed together, so a single nonzero one shows. The write to port 0x2e
    // comes last, once the report is complete.
    c << "};\n"
      << "static unsigned char initialised = 0x5a;\n"
      << "static unsigned char zeroed[8];\n"
      << "static unsigned char buffer[sizeof expected];\n"
      << "__sfr __at 0x2e done;\n"
      << "void main(void)\n{\n"
      << "    volatile unsigned char *report = (volatile unsigned char *)" << Report << ";\n"
      << "    unsigned sum = 0, i;\n"
      << "    for (i = 0; i < sizeof table; ++i)\n        sum += table[i];\n"
      << "    report[0] = sum & 0xff;\n    report[1] = sum >> 8;\n"
      << "    report[2] = initialised;\n"
      << "    report[3] = 0;\n    for (i = 0; i < sizeof zeroed; ++i)\n        report[3] |= zeroed[i];\n"
      << "    report[4] = zorez_depack_z80(stream, buffer) == buffer + sizeof buffer;\n"
      << "    report[5] = 1;\n    for (i = 0; i < sizeof buffer; ++i)\n"
      << "        if (buffer[i] != expected[i])\n            report[5] = 0;\n"
      << "    report[6] = (unsigned)table >> 8;\n    report[7] = ((unsigned)table + sizeof table) >> 8;\n"
      << "    done = 0;\n}\n";
    WriteFile(dir / "main.c", c.str());
    RunTool(dir, {FindTool("sdasz80"), "-o", "msx_crt0.rel", Share + "/msx_crt0.s"});
    RunTool(dir, {FindTool("sdasz80"), "-o", "zorez_depack.rel", Share + "/zorez_depack.s"});
    RunTool(dir, {FindTool("sdcc"), "-mz80", "-I" + Share, "-c", "main.c"});
    // The option --no-std-crt0 keeps sdcc's own start-up out, and the installed one is named first
    // so that its areas lead the link. Code starts at 0x4010, leaving the 16 bytes from 0x4000 to
    // the cartridge header; data goes to RAM at 0xC000.
    RunTool(dir, {FindTool("sdcc"), "-mz80", "--no-std-crt0", "--code-loc", "0x4010", "--data-loc", "0xc000",
                  "msx_crt0.rel", "main.rel", "zorez_depack.rel", "-o", "main.ihx"});
    ASSERT_FALSE(HasFailure());
    WriteFile(dir / "cart.rom", MsxRomFromIntelHex(dir / "main.ihx", 0x8000));
    ASSERT_FALSE(HasFailure());
    MsxCartridge cartridge;
    cartridge.rom = dir / "cart.rom";
    cartridge.reads = {{"memory", Report, 8}};
    cartridge.seconds = 20;
    const MsxOutcome outcome = RunOnMsx(dir, {cartridge}, GetParam()).at(0);
    ASSERT_TRUE(outcome.done) << "main() never said it was done";
    const Bytes& report = outcome.blocks.at(0);
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended where char is
    // signed.
    auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(report.at(i))); };
    // Byte 7 is the high byte of the table's end: a table at 0x4200 would end at 0x9020 and give
    // 0x90.
    ASSERT_GE(byte(7), 0x80u) << "the table should reach past 0x8000 for the test to mean anything";
    EXPECT_EQ(byte(0) | byte(1) << 8, sum) << "the table read through page 2";
    EXPECT_EQ(byte(2), 0x5Au) << "a variable with an initializer";
    EXPECT_EQ(byte(3), 0u) << "variables without one";
    EXPECT_EQ(byte(4), 1u) << "the end zorez_depack_z80 returned";
    EXPECT_EQ(byte(5), 1u) << "the bytes it unpacked";
}

INSTANTIATE_TEST_SUITE_P(Machines, MsxCrt0, testing::Values("C-BIOS_MSX1", "C-BIOS_MSX2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so C-BIOS_MSX1 becomes C_BIOS_MSX1.
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

}  // namespace

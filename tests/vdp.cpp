// SPDX-License-Identifier: Zlib
#include "vdp.h"

#include <sstream>

#include <gtest/gtest.h>

#include "mame.h"
#include "openmsx.h"

namespace {

// These counts size the value tables below and set how many pairs VdpSetupSource emits, so a table
// and its count must change together.
const unsigned RegisterCount = 8, Mode4RegisterCount = 11;
const double MsxSeconds = 30;  // for a program to say it is done, the C-BIOS logo included
const int Sg1000Frames = 1200;

// Graphics II: name table 0x1800, colours 0x2000, patterns 0x0000,
// sprite attributes 0x1B00, sprite patterns 0x3800, 16 KiB, interrupts
// off; register 1 bit 6 turns the display on.
unsigned Register(unsigned r, bool displayOn)
{
    // Table addresses come out of the values: register 2 holds 0x06, times 0x400 is 0x1800;
    // register 5 holds 0x36, times 0x80 is 0x1B00. In register 3 bit 7 picks 0x2000 and the set
    // bits below it are an address mask.
    const unsigned values[RegisterCount] = {0x02, displayOn ? 0xC2u : 0x82u, 0x06, 0xFF, 0x03, 0x36, 0x07, 0xF4};
    return values[r];
}

// Mode 4: name table 0x3800, sprite attributes 0x3F00, sprite patterns
// 0x0000, no line interrupts, no scrolling; register 1 bit 6 turns the
// display on.
unsigned Mode4Register(unsigned r, bool displayOn)
{
    const unsigned values[Mode4RegisterCount] = {0x04, displayOn ? 0xC0u : 0x80u, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFB, 0x00, 0x00, 0x00, 0xFF};
    return values[r];
}

// Compared as strings, because == on the two char pointers would compare addresses, which can
// differ for equal names.
bool IsMsx(const VdpMachine& machine) { return std::string(machine.name) == Msx.name; }

// The cartridge in openMSX, VRAM and the RAM from the flag on read back.
VdpRun RunOnOpenMsx(const TempDir& dir, const Bytes& rom, double seconds, const std::string& screenshot)
{
    WriteFile(dir / "cart.rom", rom);
    MsxCartridge cartridge;
    cartridge.rom = dir / "cart.rom";
    // The order matters: blocks.at(0) below is VRAM and blocks.at(1) is RAM.
    cartridge.reads = {{"VRAM", 0, VramSize}, {"memory", Msx.doneAddress, 16}};
    cartridge.seconds = seconds;
    cartridge.screenshot = screenshot;
    const MsxOutcome outcome = RunOnMsx(dir, {cartridge}).at(0);
    VdpRun run;
    if (!outcome.done) {
        run.log = screenshot.empty() ? "no word of the program within " + std::to_string(seconds) + " emulated seconds"
                                     : "no screenshot after " + std::to_string(seconds) + " emulated seconds";
        // `done` stays false, both memories stay empty and tooFast keeps its -1, so a failed run
        // cannot pass for one with no fast accesses.
        return run;
    }
    run.done = true;
    run.vram = outcome.blocks.at(0);
    run.ram = outcome.blocks.at(1);
    run.tooFast = outcome.tooFastVramAccesses;
    return run;
}

}  // namespace

void PrintTo(const VdpMachine& m, std::ostream* os) { *os << m.name; }

std::string EmulatorMissing(const VdpMachine& machine)
{
    return IsMsx(machine) ? OpenMsxMissing() : MameMissing(machine.name);
}

VdpRun RunCartridge(const TempDir& dir, const VdpMachine& machine, const Bytes& rom)
{
    if (IsMsx(machine))
        return RunOnOpenMsx(dir, rom, MsxSeconds, "");
    // MAME takes a cartridge by the file's extension.
    const std::string name = machine.mode4 ? (std::string(machine.name) == GameGear.name ? "cart.gg" : "cart.sms") : "cart.sg";
    WriteFile(dir / name, rom);
    std::ostringstream lua;
    const char* cpu = machine.mode4 ? ":maincpu" : ":z80";
    const char* vdp = machine.mode4 ? "zorez_space(':sms_vdp', 'videoram')" : "zorez_space(':tms9918a', 'vram')";
    // The script polls the flag once a frame and dumps both memories on the frame it sees it, so a
    // program must store its other results before the flag. The numbers go in as decimal, 0xA5 as
    // 165.
    lua << "local program = zorez_space('" << cpu << "', 'program')\n"
        << "zorez_each_frame(function(frame)\n"
        << "  if program:read_u8(" << machine.doneAddress << ") == " << DoneFlag << " then\n"
        << "    zorez_dump(" << vdp << ", 0, " << VramSize << ", 'vram.bin')\n"
        << "    zorez_dump(program, " << machine.doneAddress << ", 16, 'ram.bin')\n"
        << "    zorez_end(0)\n"
        << "  end\n"
        << "end)\n";
    const MameRun mame = RunMame(dir, machine.name, name, lua.str(), Sg1000Frames);
    VdpRun run;
    // Filled in before the outcome is judged, so a failed run still carries MAME's output.
    run.log = "MAME: exit status " + std::to_string(mame.result.exitCode) + "\n" + mame.result.out + mame.result.err;
    if (!mame.ended || mame.status != 0 || !FileExists(dir / "vram.bin"))
        return run;
    run.done = true;
    run.vram = ReadFile(dir / "vram.bin");
    run.ram = ReadFile(dir / "ram.bin");
    return run;
}

VdpRun ScreenshotOfMsxCartridge(const TempDir& dir, const Bytes& rom, double seconds, const std::string& png)
{
    return RunOnOpenMsx(dir, rom, seconds, png);
}

Bytes CartridgeImage(const VdpMachine& machine, const std::string& ihx)
{
    const Bytes image = ReadIntelHex(ihx);
    EXPECT_GT(image.size(), machine.romBase) << ihx << " holds nothing at the cartridge's place";
    // EXPECT_GT does not stop the function, and substr throws when it starts past the end, hence
    // the empty fallback.
    Bytes rom = image.size() > machine.romBase ? image.substr(machine.romBase) : Bytes();
    EXPECT_LE(rom.size(), 0x8000u) << "the program does not fit a 32 KiB cartridge";
    // 0x4000 bytes stay 16 KiB, 0x4001 become 32 KiB. A longer program is cut to 32 KiB, after the
    // check above has already failed the test.
    rom.resize(rom.size() <= 0x4000 ? 0x4000 : 0x8000, '\xff');
    return rom;
}

std::string VdpDoneSource(const VdpMachine& m)
{
    std::ostringstream s;
    // The flag reaches RAM before the port write, so it is in place when the MSX signals. A still
    // holds DoneFlag for that write.
    s << "        ld      a, #" << HexNumber(DoneFlag) << "\n        ld      (" << HexNumber(m.doneAddress)
      << "), a\n";
    if (IsMsx(m))
        s << "        out     (" << HexNumber(MsxDonePort) << "), a\n";
    s << "park:\n        jr      park\n";
    return s.str();
}

// Mixing in the high byte makes neighbouring 256-byte pages differ, so data misplaced by a page
// shows: 0x0005 gives 0x05, 0x0105 gives 0x04. The vdp_fill loop computes the same with L and H;
// change both together.
char GuardByte(unsigned address) { return static_cast<char>((address & 0xFF) ^ (address >> 8)); }

// The emitted code overwrites A, B, C and HL, and its labels allow one use per assembler source.
// Run it with interrupts off, as an interrupt handler touching the control port could split a
// two-byte command. vramAddress must be below VramSize, or its high bits spill into the command
// bits.
std::string VdpSetupSource(const VdpMachine& m, bool displayOn, unsigned vramAddress)
{
    std::ostringstream s;
    const unsigned registers = m.mode4 ? Mode4RegisterCount : RegisterCount;
    // OTIR sends B bytes, two per register: 16, or 22 in mode 4. An address goes low byte first,
    // then the high byte with 0x40 for writing: 0x0100 is sent as 0x00, 0x41. The VDP advances the
    // address itself, and the fill stops when H reaches 0x40, after 0x4000 bytes. The last jr
    // skips the table, which would otherwise run as code.
    s << "        ld      hl, #vdp_registers\n"
      << "        ld      b, #" << 2 * registers << "\n"
      << "        ld      c, #" << HexNumber(m.controlPort) << "\n"
      << "        otir                    ; registers, through the control port\n"
      << "        xor     a               ; write from VRAM address 0\n"
      << "        out     (" << HexNumber(m.controlPort) << "), a\n"
      << "        ld      a, #0x40\n"
      << "        out     (" << HexNumber(m.controlPort) << "), a\n"
      << "        ld      hl, #0\n"
      << "vdp_fill:                       ; 48 T-states a byte\n"
      << "        ld      a, l\n"
      << "        xor     h\n"
      << "        out     (" << HexNumber(m.dataPort) << "), a\n"
      << "        inc     hl\n"
      << "        ld      a, h\n"
      << "        cp      #" << HexNumber(VramSize >> 8) << "\n"
      << "        jr      nz, vdp_fill\n"
      << "        ld      a, #" << HexNumber(vramAddress & 0xFF) << "\n"
      << "        out     (" << HexNumber(m.controlPort) << "), a\n"
      << "        ld      a, #" << HexNumber(0x40 | vramAddress >> 8) << "\n"
      << "        out     (" << HexNumber(m.controlPort) << "), a\n"
      << "        jr      vdp_setup_done\n"
      << "vdp_registers:\n        .db     ";
    // The value comes first, then 0x80 with the register number: register 1 with the display on in
    // Graphics II is 0xC2, 0x81.
    for (unsigned r = 0; r < registers; ++r)
        s << (r ? ", " : "") << HexNumber(m.mode4 ? Mode4Register(r, displayOn) : Register(r, displayOn)) << ", "
          << HexNumber(0x80 | r);
    s << "\nvdp_setup_done:\n";
    return s.str();
}

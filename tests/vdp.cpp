// SPDX-License-Identifier: Zlib
#include "vdp.h"

#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

namespace {

const char* const Mame = "/usr/games/mame";  // Debian puts it off PATH
const unsigned RegisterCount = 8;

// Graphics II: name table 0x1800, colours 0x2000, patterns 0x0000,
// sprite attributes 0x1B00, sprite patterns 0x3800, 16 KiB, interrupts
// off; register 1 bit 6 turns the display on.
unsigned Register(unsigned r, bool displayOn)
{
    const unsigned values[RegisterCount] = {0x02, displayOn ? 0xC2u : 0x82u, 0x06, 0xFF, 0x03, 0x36, 0x07, 0xF4};
    return values[r];
}

std::string Hex(unsigned v)
{
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// The check that openMSX runs: count the too-fast accesses, wait for the
// flag (or, with a screenshot to take, for the time given), then write
// vram.bin, ram.bin, events.txt and the screenshot.
std::string OpenMsxScript(const TempDir& dir, const VdpMachine& m, double seconds, const std::string& screenshot)
{
    std::ostringstream tcl;
    tcl << "set zorez_events 0\n"
        << "proc zorez_too_fast {args} { incr ::zorez_events }\n"
        << "set VDP.too_fast_vram_access_callback zorez_too_fast\n"
        << "proc zorez_save {name data} {\n"
        << "  set f [open $name wb]; fconfigure $f -translation binary\n"
        << "  puts -nonewline $f $data; close $f\n}\n"
        << "proc zorez_finish {} {\n"
        << "  zorez_save vram.bin [debug read_block VRAM 0 " << VramSize << "]\n"
        << "  zorez_save ram.bin [debug read_block memory " << Hex(m.doneAddress) << " 16]\n"
        << "  zorez_save events.txt $::zorez_events\n";
    if (!screenshot.empty())
        tcl << "  screenshot -raw {" << dir / screenshot << "}\n";
    tcl << "  exit 0\n}\n";
    if (!screenshot.empty()) {
        // Unthrottled, the renderer skips the drawing: the last frames are
        // drawn at the machine's own speed.
        tcl << "after time " << seconds - 0.1 << " { set throttle on }\n"
            << "after time " << seconds << " zorez_finish\n";
        return tcl.str();
    }
    tcl << "set zorez_polls 0\n"
        << "proc zorez_check {} {\n"
        << "  if {[peek " << Hex(m.doneAddress) << "] == " << DoneFlag << "} {\n    zorez_finish\n"
        << "  } elseif {[incr ::zorez_polls] > 600} {\n    exit 2\n"
        << "  } else {\n    after time 0.05 zorez_check\n  }\n}\n"
        << "after time 0.05 zorez_check\n";
    return tcl.str();
}

std::string MameScript(const VdpMachine& m)
{
    std::ostringstream lua;
    lua << "local frames = 0\n"
        << "local function save(name, space, from, size)\n"
        << "  local f = assert(io.open(name, 'wb'))\n"
        << "  for a = from, from + size - 1 do f:write(string.char(space:read_u8(a))) end\n"
        << "  f:close()\n"
        << "end\n"
        << "emu.register_frame_done(function()\n"
        << "  frames = frames + 1\n"
        << "  local program = manager.machine.devices[':z80'].spaces['program']\n"
        << "  if program:read_u8(" << m.doneAddress << ") == " << DoneFlag << " then\n"
        << "    save('vram.bin', manager.machine.devices[':tms9918a'].spaces['vram'], 0, " << VramSize << ")\n"
        << "    save('ram.bin', program, " << m.doneAddress << ", 16)\n"
        << "    io.stdout:flush()\n    os.exit(0)\n"
        << "  elseif frames > 1200 then\n    io.stdout:flush()\n    os.exit(2)\n  end\n"
        << "end)\n";
    return lua.str();
}

}  // namespace

void PrintTo(const VdpMachine& m, std::ostream* os) { *os << m.name; }

std::string EmulatorMissing(const VdpMachine& machine)
{
    if (FindTool("timeout").empty())
        return "timeout is not installed; apt-get install -y coreutils";
    if (std::string(machine.name) == "msx") {
        if (FindTool("openmsx").empty())
            return "openmsx is not installed; apt-get install -y openmsx cbios";
        if (!FileExists("/usr/share/openmsx/machines/C-BIOS_MSX1.xml")
            && !FileExists("/usr/share/openmsx/machines/C-BIOS_MSX1/hardwareconfig.xml"))
            return "C-BIOS is not installed; apt-get install -y cbios";
        return "";
    }
    if (access(Mame, X_OK) != 0)
        return std::string(Mame) + " is not installed; apt-get install -y mame mame-data";
    return "";
}

namespace {

VdpRun Run(const TempDir& dir, const std::vector<std::string>& argv)
{
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunProgram(argv, here);
    VdpRun run;
    run.log = "exit status " + std::to_string(r.exitCode) + "\n" + r.out + r.err;
    if (r.exitCode != 0 || !FileExists(dir / "vram.bin"))
        return run;
    run.done = true;
    run.vram = ReadFile(dir / "vram.bin");
    run.ram = ReadFile(dir / "ram.bin");
    if (FileExists(dir / "events.txt"))
        run.tooFast = std::stol(ReadFile(dir / "events.txt"));
    return run;
}

// openMSX with the script in check.tcl; settings go to a fresh home.
std::vector<std::string> OpenMsx(const TempDir& dir, const std::string& renderer)
{
    return {"/usr/bin/env", "HOME=" + dir.path, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
            FindTool("timeout"), "60", FindTool("openmsx"), "-machine", "C-BIOS_MSX1", "-cart", "cart.rom",
            "-command",
            "set renderer " + renderer + "; set throttle off; set mute on; set auto_frameskip off; set frameskip 0",
            "-script", "check.tcl"};
}

}  // namespace

VdpRun RunCartridge(const TempDir& dir, const VdpMachine& machine, const Bytes& rom)
{
    if (std::string(machine.name) == "msx") {
        WriteFile(dir / "cart.rom", rom);
        WriteFile(dir / "check.tcl", OpenMsxScript(dir, machine, 0, ""));
        return Run(dir, OpenMsx(dir, "none"));
    }
    WriteFile(dir / "cart.sg", rom);
    WriteFile(dir / "check.lua", MameScript(machine));
    // MAME too keeps its settings in the home folder.
    return Run(dir, {"/usr/bin/env", "HOME=" + dir.path, FindTool("timeout"), "60", Mame, "sg1000", "-cart",
                     "cart.sg", "-video", "none", "-sound", "none", "-nothrottle", "-skip_gameinfo",
                     "-seconds_to_run", "30", "-homepath", ".", "-cfg_directory", ".", "-nvram_directory", ".",
                     "-autoboot_script", "check.lua"});
}

VdpRun ScreenshotOfMsxCartridge(const TempDir& dir, const Bytes& rom, double seconds, const std::string& png)
{
    WriteFile(dir / "cart.rom", rom);
    WriteFile(dir / "check.tcl", OpenMsxScript(dir, Msx, seconds, png));
    VdpRun run = Run(dir, OpenMsx(dir, "SDL"));
    run.done = run.done && FileExists(dir / png);
    return run;
}

Bytes CartridgeImage(const VdpMachine& machine, const std::string& ihx)
{
    const Bytes image = ReadIntelHex(ihx);
    EXPECT_GT(image.size(), machine.romBase) << ihx << " holds nothing at the cartridge's place";
    Bytes rom = image.size() > machine.romBase ? image.substr(machine.romBase) : Bytes();
    EXPECT_LE(rom.size(), 0x8000u) << "the program does not fit a 32 KiB cartridge";
    rom.resize(rom.size() <= 0x4000 ? 0x4000 : 0x8000, '\xff');
    return rom;
}

char GuardByte(unsigned address) { return static_cast<char>((address & 0xFF) ^ (address >> 8)); }

std::string VdpSetupSource(const VdpMachine& m, bool displayOn, unsigned vramAddress)
{
    std::ostringstream s;
    s << "        ld      hl, #vdp_registers\n"
      << "        ld      b, #" << 2 * RegisterCount << "\n"
      << "        ld      c, #" << Hex(m.controlPort) << "\n"
      << "        otir                    ; registers, through the control port\n"
      << "        xor     a               ; write from VRAM address 0\n"
      << "        out     (" << Hex(m.controlPort) << "), a\n"
      << "        ld      a, #0x40\n"
      << "        out     (" << Hex(m.controlPort) << "), a\n"
      << "        ld      hl, #0\n"
      << "vdp_fill:                       ; 48 T-states a byte\n"
      << "        ld      a, l\n"
      << "        xor     h\n"
      << "        out     (" << Hex(m.dataPort) << "), a\n"
      << "        inc     hl\n"
      << "        ld      a, h\n"
      << "        cp      #" << Hex(VramSize >> 8) << "\n"
      << "        jr      nz, vdp_fill\n"
      << "        ld      a, #" << Hex(vramAddress & 0xFF) << "\n"
      << "        out     (" << Hex(m.controlPort) << "), a\n"
      << "        ld      a, #" << Hex(0x40 | vramAddress >> 8) << "\n"
      << "        out     (" << Hex(m.controlPort) << "), a\n"
      << "        jr      vdp_setup_done\n"
      << "vdp_registers:\n        .db     ";
    for (unsigned r = 0; r < RegisterCount; ++r)
        s << (r ? ", " : "") << Hex(Register(r, displayOn)) << ", " << Hex(0x80 | r);
    s << "\nvdp_setup_done:\n";
    return s.str();
}

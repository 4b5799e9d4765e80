// SPDX-License-Identifier: Zlib
#include "openmsx.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// Where Debian's cbios package puts the C-BIOS ROMs that openMSX loads.
const char* const CbiosRom = "/usr/share/cbios/cbios_main_msx1.rom";

// The emulator's part: it inserts each cartridge in turn and resets the
// machine; the program's write to the done port (from the cartridge's
// slot, so that nothing the BIOS does counts) reads the blocks into
// out<N>.bin and the count of too fast VRAM accesses into out<N>.txt;
// after the last cartridge it exits. A cartridge that overruns its time
// leaves no files. One that wants a screenshot is not waited for: its
// last tenth of a second runs at the machine's own speed (unthrottled,
// the renderer skips the drawing), then the screenshot is saved and the
// blocks are read. Every change of cartridge waits for the callback that
// asked for it to return: a reset from inside a watchpoint's callback
// took the BIOS's own writes for the program's.
const char* const Script = R"tcl(
set zorez_index -1
set zorez_finished -1
set zorez_timer ""
set zorez_too_fast 0
proc zorez_too_fast_access {args} { incr ::zorez_too_fast }
set VDP.too_fast_vram_access_callback zorez_too_fast_access
proc zorez_done {} {
    if {$::zorez_finished == $::zorez_index} { return }
    set ::zorez_finished $::zorez_index
    after cancel $::zorez_timer
    set f [open "out$::zorez_index.bin" w]
    fconfigure $f -translation binary
    foreach block [lindex $::zorez_cartridges $::zorez_index 2] {
        lassign $block debuggable address size
        puts -nonewline $f [debug read_block $debuggable $address $size]
    }
    close $f
    set f [open "out$::zorez_index.txt" w]
    puts $f $::zorez_too_fast
    close $f
    after time 0 zorez_next
}
proc zorez_overrun {} {
    set ::zorez_finished $::zorez_index
    after time 0 zorez_next
}
proc zorez_last_frames {file} {
    set ::throttle on
    set ::zorez_timer [after time 0.1 [list zorez_screenshot $file]]
}
proc zorez_screenshot {file} {
    screenshot -raw $file
    zorez_done
}
proc zorez_next {} {
    incr ::zorez_index
    if {$::zorez_index >= [llength $::zorez_cartridges]} {
        exit 0
        return
    }
    set ::zorez_too_fast 0
    set ::throttle off
    carta eject
    carta [lindex $::zorez_cartridges $::zorez_index 0]
    reset
    lassign [lrange [lindex $::zorez_cartridges $::zorez_index] 1 3] seconds blocks screenshot
    if {$screenshot eq ""} {
        set ::zorez_timer [after time $seconds zorez_overrun]
    } else {
        set ::zorez_timer [after time [expr {$seconds - 0.1}] [list zorez_last_frames $screenshot]]
    }
}
debug set_watchpoint write_io $::zorez_done_port {[pc_in_slot 1]} zorez_done
zorez_next
)tcl";

}  // namespace

std::string OpenMsxMissing()
{
    if (FindTool("openmsx").empty())
        return "openmsx is not installed; apt-get install -y openmsx cbios";
    if (!FileExists(CbiosRom))
        return std::string("no C-BIOS at ") + CbiosRom + "; apt-get install -y cbios";
    return "";
}

std::vector<MsxOutcome> RunOnMsx(const TempDir& dir, const std::vector<MsxCartridge>& cartridges,
                                 const std::string& machine)
{
    std::ostringstream tcl;
    tcl << "set zorez_done_port " << MsxDonePort << "\nset zorez_cartridges {\n";
    for (size_t i = 0; i < cartridges.size(); ++i) {
        // Each ROM goes in under a name of the runner's own, so that no
        // path needs quoting in Tcl.
        const std::string rom = "cartridge" + std::to_string(i) + ".rom";
        WriteFile(dir / rom, ReadFile(cartridges[i].rom));
        tcl << "    {" << rom << " " << cartridges[i].seconds << " {";
        for (const MsxBlock& b : cartridges[i].reads)
            tcl << " {" << b.debuggable << " " << b.address << " " << b.size << "}";
        tcl << " } {" << (cartridges[i].screenshot.empty() ? "" : dir / cartridges[i].screenshot) << "}}\n";
    }
    tcl << "}\n" << Script;
    WriteFile(dir / "run.tcl", tcl.str());
    // The emulator keeps its settings in a home of its own here, so that
    // no one's own openMSX settings play a part.
    const std::string home = dir / "openmsx-home";
    std::filesystem::create_directories(home);
    RunOptions here;
    here.workingDirectory = dir.path;
    bool screenshots = false;
    for (const MsxCartridge& c : cartridges)
        screenshots = screenshots || !c.screenshot.empty();
    const std::string settings = screenshots ? "set renderer SDL; set auto_frameskip off; set frameskip 0"
                                             : "set renderer none";
    const RunResult r = RunProgram({FindTool("timeout"), "-k", "5", "120", FindTool("env"), "HOME=" + home,
                                    "OPENMSX_HOME=" + home, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    FindTool("openmsx"), "-machine", machine, "-command",
                                    settings + "; set throttle off; set mute on", "-script", "run.tcl"},
                                   here);
    EXPECT_EQ(r.exitCode, 0) << "openmsx:\n" << r.out << r.err;
    std::vector<MsxOutcome> outcomes(cartridges.size());
    for (size_t i = 0; i < cartridges.size(); ++i) {
        const std::string out = dir / ("out" + std::to_string(i) + ".bin");
        const std::string count = dir / ("out" + std::to_string(i) + ".txt");
        if (!FileExists(out) || !FileExists(count) ||
            (!cartridges[i].screenshot.empty() && !FileExists(dir / cartridges[i].screenshot)))
            continue;
        outcomes[i].done = true;
        const Bytes blocks = ReadFile(out);
        size_t at = 0;
        for (const MsxBlock& b : cartridges[i].reads) {
            outcomes[i].blocks.push_back(blocks.substr(std::min(at, blocks.size()), b.size));
            at += b.size;
        }
        EXPECT_EQ(blocks.size(), at) << "the blocks read back from " << cartridges[i].rom;
        outcomes[i].tooFastVramAccesses = std::stol(ReadFile(count));
    }
    return outcomes;
}

Bytes MsxRomFromIntelHex(const std::string& ihx, size_t size)
{
    const unsigned base = 0x4000;
    Bytes image = ReadIntelHex(ihx);
    if (image.size() > base + size)
        ADD_FAILURE() << ihx << ": the program ends at " << image.size() << ", past the ROM's "
                      << base + size;
    image.resize(base + size, '\0');
    for (size_t i = 0; i < base; ++i)
        if (image[i] != '\0') {
            ADD_FAILURE() << ihx << ": a byte at " << i << ", below the ROM";
            break;
        }
    return image.substr(base, size);
}

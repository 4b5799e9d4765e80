// SPDX-License-Identifier: Zlib
#include "fuse.h"

#include <filesystem>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

std::string FuseMissing()
{
    if (FindTool("fuse-sdl").empty())
        return "fuse-sdl is not installed; apt-get install -y fuse-emulator-sdl";
    return "";
}

SpectrumRun RunOnSpectrum(const TempDir& dir, const std::string& rom, unsigned address, size_t size,
                          const std::string& exitExpression)
{
    // The debugger has no memory dump: one print a byte, each on a line
    // of its own as 0x and hexadecimal digits.
    std::ostringstream commands;
    commands << "break port write 0xfe\ncommands 1\n";
    for (size_t i = 0; i < size; ++i)
        commands << "pr [" << address + i << "]\n";
    commands << "exit " << exitExpression << "\nend";
    // One argument of a program may be 128 KiB long on Linux: some 11000
    // bytes' worth of prints.
    if (commands.str().size() >= 128 * 1024) {
        ADD_FAILURE() << "too many bytes to read back at once: " << size;
        return SpectrumRun();
    }
    // Fuse keeps its settings in the home folder: a home of its own here,
    // so that no one's own settings play a part. It runs at the machine's
    // own speed, where the test programs take a few frames: ten seconds
    // are plenty. It does not end on SIGTERM, hence the KILL that follows.
    const std::string home = dir / "fuse-home";
    std::filesystem::create_directories(home);
    RunOptions here;
    here.workingDirectory = dir.path;
    const RunResult r = RunProgram({FindTool("timeout"), "-k", "2", "10", FindTool("env"), "HOME=" + home,
                                    "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", FindTool("fuse-sdl"),
                                    "--machine", "48", "--rom-48", rom, "--no-sound", "--no-autosave-settings",
                                    "--debugger-command", commands.str()},
                                   here);
    SpectrumRun run;
    run.exitCode = r.exitCode;
    run.log = r.out + r.err;
    const std::regex value(R"(^0x([0-9a-f]{1,2})$)");
    std::istringstream text(r.out);
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        if (std::regex_match(line, m, value))
            run.memory += static_cast<char>(std::stoi(m[1], nullptr, 16));
    }
    if (!run.memory.empty() && run.memory.size() != size)
        ADD_FAILURE() << "fuse printed " << run.memory.size() << " bytes of " << size << ":\n" << run.log;
    return run;
}

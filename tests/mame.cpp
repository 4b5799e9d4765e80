// SPDX-License-Identifier: Zlib
#include "mame.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// MAME's teardown crashes now and then, so the script leaves through
// os.exit after saying it ended.
const char* const Prelude = R"(
local zorez_frame = 0
local zorez_limit = %LIMIT%
local zorez_frame_handlers = {}
local zorez_main = manager.machine.devices[":maincpu"]
zorez_cpu = zorez_main and zorez_main.spaces["program"]
function zorez_space(tag, name) return manager.machine.devices[tag].spaces[name] end
function zorez_dump(space, from, length, file)
  local out = assert(io.open(file, "wb"))
  local bytes = {}
  for a = from, from + length - 1 do bytes[#bytes + 1] = string.char(space:read_u8(a)) end
  assert(out:write(table.concat(bytes)))
  assert(out:close())
end
function zorez_snapshot() manager.machine.video:snapshot() end
function zorez_end(status)
  io.stdout:write("zorez-lua: ended with " .. status .. "\n")
  io.stdout:flush()
  os.exit(status)
end
function zorez_each_frame(fn) zorez_frame_handlers[#zorez_frame_handlers + 1] = fn end
emu.register_frame_done(function()
  zorez_frame = zorez_frame + 1
  for _, fn in ipairs(zorez_frame_handlers) do fn(zorez_frame) end
  if zorez_frame >= zorez_limit then
    io.stdout:write("zorez-lua: no end after " .. zorez_limit .. " frames\n")
    zorez_end(3)
  end
end)
)";

}  // namespace

std::string FindMame()
{
    const std::string games = "/usr/games/mame";
    // The fixed path wins over whatever FindTool would find. A file there that may not be executed
    // is passed over.
    if (access(games.c_str(), X_OK) == 0)
        return games;
    return FindTool("mame");
}

std::string MameMissing(const std::string& system)
{
    const std::string mame = FindMame();
    if (mame.empty())
        return "MAME is not installed; apt-get install -y mame mame-data";
    const RunResult r = RunProgram({mame, "-listfull", system});
    // A zero exit status alone is not enough: the listing must also contain the name. The program
    // is looked for first because this check has to run it.
    if (r.exitCode != 0 || r.out.find(system) == std::string::npos)
        return "MAME does not know the machine " + system + "; apt-get install -y mame-data";
    return "";
}

MameRun RunMame(const TempDir& dir, const std::string& system, const std::string& cartridge,
                const std::string& script, int frames, const std::vector<std::string>& options)
{
    std::string prelude = Prelude;
    const std::string limit = "%LIMIT%";
    // The prelude must hold the placeholder, since replace throws when find gives npos. With 600
    // frames the Lua line becomes "local zorez_limit = 600".
    prelude.replace(prelude.find(limit), limit.size(), std::to_string(frames));
    // Prelude and script form one Lua chunk, so the helpers exist before the script's first line
    // runs. The frame handlers run before the limit is checked, so a script may still end with its
    // own status on the last frame.
    WriteFile(dir / "zorez_check.lua", prelude + script);
    RunOptions here;
    here.workingDirectory = dir.path;
    // The relative paths below resolve against the working directory set above. The 60 seconds are
    // emulated time: at 60 frames a second that is 3600 frames, so a larger frame limit would not
    // be reached.
    std::vector<std::string> argv = {FindMame(), system, "-cart", cartridge,
                                           // none of the user's settings, no window, no sound, no waiting
                                           "-noreadconfig", "-video", "none", "-sound", "none", "-nothrottle",
                                           "-skip_gameinfo", "-seconds_to_run", "60",
                                           // everything it writes in the folder
                                           "-homepath", ".", "-cfg_directory", "mame", "-nvram_directory",
                                           "mame", "-snapshot_directory", ".", "-snapname", "snapshot",
                                           "-autoboot_script", "zorez_check.lua"};
    argv.insert(argv.end(), options.begin(), options.end());
    StartedProgram started = StartProgram(argv, here);
    MameRun run;
    // These 120 seconds bound the wait on the host, for a run that neither the frame limit nor the
    // emulated time ends. FinishProgram is called either way, so the output is kept even after a
    // timeout, while ended stays false and status -1.
    const bool ended = EndsWithin(started, 120);
    run.result = FinishProgram(started);
    if (!ended) {
        ADD_FAILURE() << "MAME ran for two minutes and was stopped";
        return run;
    }
    const std::string mark = "zorez-lua: ended with ";
    // The mark must match the text zorez_end writes; stoi then reads the number up to the newline.
    // The frame limit also leaves through zorez_end, so it sets ended too, with status 3.
    const size_t at = run.result.out.find(mark);
    if (at != std::string::npos) {
        run.ended = true;
        run.status = std::stoi(run.result.out.substr(at + mark.size()));
    }
    return run;
}

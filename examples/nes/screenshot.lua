-- SPDX-License-Identifier: Zlib
-- MAME: takes its snapshot of the screen after frame 30, when the picture
-- is shown, and ends the run (through os.exit, since MAME's own teardown
-- may crash).
local frames = 0
emu.register_frame_done(function()
  frames = frames + 1
  if frames == 30 then
    manager.machine.video:snapshot()
    io.stdout:flush()
    os.exit(0)
  end
end)

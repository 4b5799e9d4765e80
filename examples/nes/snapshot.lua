-- SPDX-License-Identifier: Zlib
-- MAME: takes the snapshot after frame 30 and ends the run (os.exit,
-- since MAME's own teardown may crash).
local frames = 0
emu.register_frame_done(function()
  frames = frames + 1
  if frames == 30 then
    manager.machine.video:snapshot()
    io.stdout:flush()
    os.exit(0)
  end
end)

-- SPDX-License-Identifier: Zlib
-- MAME: takes its snapshot of the screen 60 frames after the picture is
-- whole (STATUS + 1, $0301, set) and ends the run (through os.exit, since
-- MAME's own teardown may crash).
local cpu = manager.machine.devices[":maincpu"].spaces["program"]
local after = 0
emu.register_frame_done(function()
  if cpu:read_u8(0x0301) ~= 0 then
    after = after + 1
    if after == 60 then
      manager.machine.video:snapshot()
      io.stdout:flush()
      os.exit(0)
    end
  end
end)

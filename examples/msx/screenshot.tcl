# SPDX-License-Identifier: Zlib
# openMSX: lets the cartridge run for five emulated seconds (the C-BIOS
# logo takes some 2.7 of them), the first as fast as the host can and the
# last tenth at the machine's own speed, so that the renderer draws those
# frames; then saves the screen, border included, as screenshot.png in
# the folder openMSX was started in, and ends the run.
set zorez_screenshot [file normalize screenshot.png]
after time 4.9 {
    set throttle on
    after time 0.1 {
        screenshot -raw $zorez_screenshot
        exit 0
    }
}

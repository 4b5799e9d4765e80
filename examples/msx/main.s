;; SPDX-License-Identifier: Zlib
;; The smallest MSX program that shows a packed picture: a 16 KiB
;; cartridge that sets up Screen 2 (Graphics II) with the display on and
;; unpacks the picture straight into video memory, from address 0, with
;; zorez_depack_vram through the VDP's data port. The Makefile packs
;; picture.vram at build time into picture.s, between the labels
;; _picture:: and _picture_end::.

        .module main
        .globl  zorez_depack_vram
        .area   _CODE

        .db     0x41, 0x42      ; "AB": a cartridge, started at `start`
        .dw     start
        .dw     0, 0, 0, 0, 0, 0

VDP_DATA = 0x98
VDP_CONTROL = 0x99

start:
        di                      ; nothing else may touch the VDP meanwhile
        ld      hl, #registers
        ld      b, #registers_end - registers
        ld      c, #VDP_CONTROL
        otir                    ; register values, not VRAM: no speed limit
        xor     a               ; the VRAM write address: 0x0000
        out     (VDP_CONTROL), a
        ld      a, #0x40        ; 0x40: write
        out     (VDP_CONTROL), a
        ld      hl, #_picture
        ld      c, #VDP_DATA
        call    zorez_depack_vram
shown:
        jr      shown

registers:                      ; value, then 0x80 + register number
        .db     0x02, 0x80      ; Graphics II
        .db     0xc0, 0x81      ; 16 KiB, display on, no interrupts
        .db     0x06, 0x82      ; names at 0x1800
        .db     0xff, 0x83      ; colours at 0x2000
        .db     0x03, 0x84      ; patterns at 0x0000
        .db     0x36, 0x85      ; sprite attributes at 0x1B00
        .db     0x07, 0x86      ; sprite patterns at 0x3800
        .db     0x01, 0x87      ; black border
registers_end:

        .include "picture.s"

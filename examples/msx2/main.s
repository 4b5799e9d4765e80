;; SPDX-License-Identifier: Zlib
;; The smallest MSX2 program that shows a packed bitmap: a 16 KiB
;; cartridge that sets up SCREEN 5 (Graphics 4, 256 x 212, 16 colours)
;; with the display on and unpacks the 27 KiB picture straight into video
;; memory from address 0 through the VDP's data port. The stream crosses
;; the 16 KiB boundary on the way: the V9938 carries the address into
;; register 14 by itself. In the bitmap modes the V9938 takes writes in
;; active display about as fast as the Z80 makes them, so the faster
;; zorez_depack_vram_blank serves with the display on (the routine's
;; header says why and where that is measured). The Makefile packs
;; picture.bin at build time into picture.s, between the labels
;; _picture:: and _picture_end::.

        .module main
        .globl  zorez_depack_vram_blank
        .area   _CODE

        .db     0x41, 0x42      ; "AB": a cartridge, started at `start`
        .dw     start
        .dw     0, 0, 0, 0, 0, 0

VDP_DATA = 0x98
VDP_CONTROL = 0x99
VDP_PALETTE = 0x9a

start:
        di                      ; nothing else may touch the VDP meanwhile
        ld      hl, #registers
        ld      b, #registers_end - registers
        ld      c, #VDP_CONTROL
        otir                    ; register values, not VRAM: no speed limit
        ld      hl, #palette    ; register 16 = 0 above: from colour 0
        ld      b, #32
        ld      c, #VDP_PALETTE
        otir
        xor     a               ; the VRAM write address: 0x00000
        out     (VDP_CONTROL), a
        ld      a, #0x40        ; 0x40: write
        out     (VDP_CONTROL), a
        ld      hl, #_picture
        ld      c, #VDP_DATA
        call    zorez_depack_vram_blank
shown:
        jr      shown

registers:                      ; value, then 0x80 + register number
        .db     0x06, 0x80      ; Graphics 4 (SCREEN 5)
        .db     0x40, 0x81      ; display on, no interrupts
        .db     0x1f, 0x82      ; page 0 shown
        .db     0x00, 0x87      ; border: colour 0
        .db     0x0a, 0x88      ; 64 Kbit chips (all 128 KiB), no sprites
        .db     0x80, 0x89      ; 212 lines
        .db     0x00, 0x8e      ; bits 14 to 16 of the VRAM address
        .db     0x00, 0x90      ; the palette from colour 0
registers_end:

palette:                        ; 0RRR0BBB, 00000GGG
        .db     0x00, 0x00,  0x04, 0x01,  0x15, 0x02,  0x16, 0x03
        .db     0x26, 0x04,  0x37, 0x05,  0x47, 0x06,  0x11, 0x03
        .db     0x21, 0x04,  0x12, 0x01,  0x71, 0x00,  0x70, 0x04
        .db     0x60, 0x07,  0x07, 0x06,  0x57, 0x02,  0x77, 0x07

        .include "picture.s"

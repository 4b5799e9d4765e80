;; SPDX-License-Identifier: Zlib
;; The smallest Master System program that shows a packed picture: a
;; 32 KiB cartridge that sets up the VDP's mode 4, turns the display on
;; and unpacks the tiles and the name table straight into video memory
;; with zorez_depack_vram through the VDP's data port, 0xBE. The Makefile
;; packs tiles.bin and map.bin at build time into tiles.s and map.s, each
;; between the labels _<name>:: and _<name>_end::.

        .module main
        .globl  zorez_depack_vram

VDP_DATA = 0xbe
VDP_CONTROL = 0xbf

        .area   _HEADER (ABS)
        .org    0x0000
        di                      ; nothing else may touch the VDP meanwhile
        im      1
        ld      sp, #0xdff0
        jp      start

        .org    0x0066
        retn                    ; the pause button: nothing to do

        .org    0x7ff0          ; the header the export machines check
        .ascii  "TMR SEGA"
        .dw     0               ; reserved
        .dw     0               ; the checksum, which the Makefile writes
        .db     0, 0, 0         ; product code and version
        .db     0x4c            ; a Master System export cartridge of 32 KiB

        .area   _CODE
start:
        ld      hl, #registers
        ld      b, #registers_end - registers
        ld      c, #VDP_CONTROL
        otir                    ; register values, not VRAM: no speed limit
        xor     a               ; the palette: colour RAM from 0
        out     (VDP_CONTROL), a
        ld      a, #0xc0
        out     (VDP_CONTROL), a
        ld      hl, #palette
        ld      b, #16
palette_out:                    ; 29 T-states or more between two writes
        ld      a, (hl)
        out     (VDP_DATA), a
        inc     hl
        djnz    palette_out
        xor     a               ; no sprites: the list ends at its first entry
        out     (VDP_CONTROL), a
        ld      a, #0x7f        ; 0x40 + 0x3f00 >> 8: write from 0x3F00
        out     (VDP_CONTROL), a
        ld      a, #0xd0
        out     (VDP_DATA), a
        ld      a, #0xc0        ; the display on: the picture comes in as it is unpacked
        out     (VDP_CONTROL), a
        ld      a, #0x81
        out     (VDP_CONTROL), a
        xor     a               ; the tiles from 0x0000
        out     (VDP_CONTROL), a
        ld      a, #0x40
        out     (VDP_CONTROL), a
        ld      hl, #_tiles
        ld      c, #VDP_DATA
        call    zorez_depack_vram
        xor     a               ; the name table from 0x3800
        out     (VDP_CONTROL), a
        ld      a, #0x78
        out     (VDP_CONTROL), a
        ld      hl, #_map
        ld      c, #VDP_DATA
        call    zorez_depack_vram
shown:
        jr      shown

registers:                      ; value, then 0x80 + register number
        .db     0x04, 0x80      ; mode 4
        .db     0x80, 0x81      ; display off for now, no interrupts
        .db     0xff, 0x82      ; names at 0x3800
        .db     0xff, 0x83
        .db     0xff, 0x84
        .db     0xff, 0x85      ; sprite attributes at 0x3F00
        .db     0xfb, 0x86      ; sprite patterns at 0x0000
        .db     0x00, 0x87      ; border: colour 0
        .db     0x00, 0x88      ; no scrolling
        .db     0x00, 0x89
        .db     0xff, 0x8a      ; no line interrupts
registers_end:

palette:                        ; --BBGGRR
        .db     0x00, 0x10, 0x3f, 0x15, 0x24, 0x0b, 0x00, 0x00
        .db     0x03, 0x07, 0x0f, 0x0c, 0x3c, 0x30, 0x32, 0x23

        .include "tiles.s"
        .include "map.s"

| SPDX-License-Identifier: Zlib
| The smallest Mega Drive program that shows a packed picture: a
| cartridge that sets up the VDP (H40, plane A at 0xC000), turns the
| display on and unpacks the tiles and plane A's name table straight into
| video memory with zorez_depack_vdp through the VDP's data port. The
| Makefile packs tiles.bin and map.bin at build time into the streams
| tiles.zez and map.zez, which this file takes in with .incbin; both are
| of even length, so neither ends on a byte alone (see zorez_depack_vdp.s).

        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CONTROL, 0xC00004

        .text
        .org    0
        .long   0x01000000              | the stack, from the top of RAM down
        .long   start
        .rept   62
        .long   idle
        .endr

        .org    0x100                   | the header
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)ZOREZ 2026   "
        .ascii  "ZOREZ EXAMPLE                                   "
        .ascii  "ZOREZ EXAMPLE                                   "
        .ascii  "GM 00000000-00"
        .word   0                       | checksum: none checked
        .ascii  "J               "
        .long   0, 0x1FFFF              | ROM
        .long   0xFF0000, 0xFFFFFF      | RAM
        .ascii  "            "
        .ascii  "            "
        .ascii  "                                        "
        .ascii  "JUE             "

start:
        move.w  #0x2700, %sr            | no interrupts
        move.b  0xA10001, %d0           | the TMSS wants "SEGA" from all but
        andi.b  #0x0F, %d0              | the first machines
        beq.s   1f
        move.l  #0x53454741, 0xA14000
1:      lea     VDP_CONTROL, %a4
        lea     registers, %a0
        moveq   #(registers_end - registers) / 2 - 1, %d0
2:      move.w  (%a0)+, (%a4)           | 0x80 + register number, value
        dbra    %d0, 2b
        move.l  #0x40000000, (%a4)      | all of VRAM to 0
        move.w  #0x7FFF, %d0
        moveq   #0, %d1
3:      move.w  %d1, VDP_DATA
        dbra    %d0, 3b
        move.l  #0xC0000000, (%a4)      | the palette: colour RAM from 0
        lea     palette, %a0
        moveq   #15, %d0
4:      move.w  (%a0)+, VDP_DATA
        dbra    %d0, 4b
        move.w  #0x8144, (%a4)          | the display on: the picture comes in as it is unpacked
        move.l  #0x40000000, (%a4)      | the tiles from 0x0000
        lea     tiles, %a0
        jsr     zorez_depack_vdp
        move.l  #0x40000003, (%a4)      | plane A's names from 0xC000
        lea     map, %a0
        jsr     zorez_depack_vdp
shown:  bra.s   shown
idle:   rte

registers:                              | 0x80 + register number, value
        .byte   0x80, 0x04              | no H interrupt
        .byte   0x81, 0x04              | mode 5, display off for now
        .byte   0x82, 0x30              | plane A at 0xC000
        .byte   0x83, 0x3C              | the window at 0xF000
        .byte   0x84, 0x07              | plane B at 0xE000
        .byte   0x85, 0x78              | sprites at 0xF000
        .byte   0x87, 0x00              | background: colour 0
        .byte   0x8A, 0xFF
        .byte   0x8B, 0x00              | the whole planes scroll
        .byte   0x8C, 0x81              | 40 cells wide
        .byte   0x8D, 0x3F              | horizontal scroll at 0xFC00
        .byte   0x8F, 0x02              | the address steps by 2
        .byte   0x90, 0x01              | planes of 64 x 32 cells
        .byte   0x91, 0x00              | no window
        .byte   0x92, 0x00
registers_end:

palette:                                | 0000BBB0GGG0RRR0
        .word   0x0000, 0x0620, 0x0EEE, 0x0888, 0x0A64, 0x0CA8, 0x0000, 0x0000
        .word   0x000E, 0x006E, 0x00EE, 0x00E6, 0x0EE0, 0x0E60, 0x0E2A, 0x084E

        .even
tiles:  .incbin "tiles.zez"
        .even
map:    .incbin "map.zez"

;; SPDX-License-Identifier: Zlib
;; The smallest Game Boy program that shows a packed picture: the tiles
;; and the tile map, packed by zorez at build time, go straight into
;; video memory with the LCD on, by zorez_depack_vram. The Makefile packs
;; tiles.bin and map.bin into tiles.s and map.s, each between the labels
;; _<name>:: and _<name>_end::.
        .globl  zorez_depack_vram

        .area   _HEADER (ABS)
        .org    0x100           ; the cartridge's entry; makebin -Z fills
        nop                     ; the header that follows
        jp      start

        .area   _CODE
start:
        di
        ld      sp, #0xfffe
        ld      a, #0xe4        ; BGP: colours 0 to 3, light to dark
        ldh     (0x47), a
        xor     a, a
        ldh     (0x42), a       ; SCY and SCX: the map's top left corner
        ldh     (0x43), a
1$:     ldh     a, (0x44)       ; LY: past the first line after the LCD
        cp      a, #1           ; came on (it is on from the boot), so
        jr      c, 1$           ; that STAT reads true modes
        ld      hl, #_tiles
        ld      de, #0x8000     ; the tile patterns
        call    zorez_depack_vram
        ld      hl, #_map
        ld      de, #0x9800     ; the background's tile map
        call    zorez_depack_vram
        ld      a, #0x91        ; LCD on, background on, tiles at $8000
        ldh     (0x40), a
2$:     halt
        nop
        jr      2$

        .include "tiles.s"
        .include "map.s"

;; SPDX-License-Identifier: Zlib
;; The smallest complete ZX Spectrum 48K program with zorez: a 16 KiB ROM
;; image (an Interface 2 cartridge, or the ROM that fuse runs in place of
;; Sinclair's) that unpacks a packed screen into the screen memory at
;; 0x4000 and shows it. The Makefile packs picture.scr into picture.s,
;; between the labels _picture:: and _picture_end::.

        .module main
        .globl  zorez_depack
        .area   _CODE

start:
        di                      ; no system ROM here to serve the interrupts
        ld      sp, #0          ; the stack grows down from the top of RAM
        ld      hl, #_picture   ; the packed screen, in this ROM
        ld      de, #0x4000     ; 6144 bytes of pixels, then 768 of colours
        call    zorez_depack
        xor     a               ; a black border, once the picture is there
        out     (0xfe), a
shown:
        jr      shown

        .include "picture.s"

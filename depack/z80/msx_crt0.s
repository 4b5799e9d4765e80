;; SPDX-License-Identifier: Zlib
;; msx_crt0.s: the start of an MSX cartridge written in C with sdcc: the
;; cartridge's header at 0x4000, then the start-up that makes the C
;; program's world and calls main() (sdasz80 syntax).
;;
;; What it does, in this order:
;;   - the header "AB" with the start address, which the BIOS (or C-BIOS)
;;     looks for in each slot after the reset
;;   - DI: the program starts with interrupts off (EI in main() to have
;;     the BIOS's), so that nothing touches the VDP behind its back
;;   - the stack from 0xF380 down, below the BIOS's work area
;;   - page 2 (0x8000-0xBFFF) switched to the cartridge's own slot, found
;;     with RSLREG and the BIOS's slot tables and set with ENASLT, so that
;;     a cartridge of 32 KiB is seen whole from 0x4000 to 0xBFFF
;;   - the variables without an initializer set to 0 (_DATA), those with
;;     one copied from ROM (_INITIALIZER to _INITIALIZED), and the global
;;     initialisation code (_GSINIT) run
;;   - main(); if it returns, the CPU waits there for good
;;
;; Build a cartridge with it (here installed under /usr/local):
;;   sdasz80 -o build/msx_crt0.rel /usr/local/share/zorez/z80/msx_crt0.s
;;   sdcc -mz80 --no-std-crt0 --code-loc 0x4010 --data-loc 0xC000 \
;;        build/msx_crt0.rel main.rel ... -o build/main.ihx
;;   objcopy -I ihex -O binary --gap-fill 0xff build/main.ihx build/main.bin
;; and keep the image from 0x4000 on: 16 KiB (0x4000-0x7FFF) or 32 KiB
;; (0x4000-0xBFFF), padded. The code goes right after the header, from
;; 0x4010 (--code-loc), this file's start-up first; the variables in the
;; RAM of page 3 from 0xC000 (--data-loc), which every MSX has; the stack
;; grows down from 0xF380 towards them.

        .module msx_crt0
        .globl  _main
        .globl  s__DATA, l__DATA
        .globl  s__INITIALIZER, l__INITIALIZER, s__INITIALIZED

RSLREG = 0x0138                 ; A = the primary slot of each page
ENASLT = 0x0024                 ; puts slot A into the page of H
EXPTBL = 0xfcc1                 ; bit 7: that primary slot is expanded
SLTTBL = 0xfcc5                 ; the secondary slots set in each

        .area   _HEADER (ABS)
        .org    0x4000
        .db     0x41, 0x42      ; "AB": a cartridge, started at `init`
        .dw     init
        .dw     0, 0, 0, 0, 0, 0

        .area   _HOME
        .area   _CODE
init:
        di
        ld      sp, #0xf380
        call    RSLREG          ; this cartridge's slot, as page 1 sees it
        rrca
        rrca
        and     #0x03
        ld      c, a
        ld      b, #0
        ld      hl, #EXPTBL
        add     hl, bc
        ld      a, (hl)
        and     #0x80
        or      c
        ld      c, a            ; C = 1000SSPP without the secondary slot
        inc     hl
        inc     hl
        inc     hl
        inc     hl
        ld      a, (hl)         ; SLTTBL for that primary slot
        and     #0x0c           ; page 1's secondary slot
        or      c
        ld      h, #0x80        ; page 2
        call    ENASLT
        di                      ; ENASLT may have let interrupts in
        ld      sp, #0xf380
        ld      bc, #l__DATA    ; the variables without an initializer: 0
        ld      a, b
        or      c
        jr      z, 1$
        ld      hl, #s__DATA
        ld      (hl), #0
        dec     bc
        ld      a, b
        or      c
        jr      z, 1$
        ld      d, h
        ld      e, l
        inc     de
        ldir
1$:     ld      bc, #l__INITIALIZER ; those with one: from ROM
        ld      a, b
        or      c
        jr      z, 2$
        ld      hl, #s__INITIALIZER
        ld      de, #s__INITIALIZED
        ldir
2$:     call    gsinit
        call    _main
3$:     jr      3$

        .area   _INITIALIZER
        .area   _GSINIT
gsinit:
        .area   _GSFINAL
        ret

        .area   _DATA
        .area   _INITIALIZED
        .area   _BSEG
        .area   _BSS
        .area   _HEAP

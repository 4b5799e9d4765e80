; SPDX-License-Identifier: Zlib
; The cartridge that times a Game Boy routine in libmgba, through the
; tests' runner (gb_run --cycles 0x160 0x1a0), for the target benchmark
; (bench/targets/sm83.sh): its code from 0x150 waits for the vertical
; blank and turns the LCD off, then, from 0x160 to 0x1a0, unpacks the
; stream at 0x1000 (loaded on its own) to 0x8000: video memory, then
; cartridge RAM that is not there, where every write still takes its
; time. The resumable forms' state lies at 0xff90.
;
; A program .includes this file (the assembler given -I<this folder's
; parent>) and invokes one macro with the routine's label:
;
;         .include "sm83/cartridge.s"
;         cartridge_harness zorez_depack
;
; (cartridge_step_harness for the resumable forms), and is linked with
; _CODE, where the routine lies, at 0x7000.
        .include "sm83/call.s"

        .macro  cartridge_start
        .area   _HEADER (ABS)
        .org    0x100
        nop
        jp      0x150
        .org    0x150
        di
        ld      sp, #0xfffe
2$:     ldh     a, (0x44)
        cp      a, #144
        jr      c, 2$
        xor     a, a
        ldh     (0x40), a
        jp      0x160
        .org    0x160
        .endm

        .macro  cartridge_end
        jp      0x1a0
        .org    0x1a0
3$:     jr      3$
        .endm

        .macro  cartridge_harness routine
        cartridge_start
        call_depack routine, 0x1000, 0x8000
        cartridge_end
        .endm

        .macro  cartridge_step_harness routine
        cartridge_start
        call_step routine, 0x1000, 0x8000, 0xff90
        cartridge_end
        .endm

; SPDX-License-Identifier: Zlib
; The harness that times a Z80 routine in sz80, for the figure tests and
; the target benchmark (bench/targets/z80.sh): with the interrupts off,
; as zorez_depack_turbo wants them, it sets the stack, points
; HL at the stream, loaded at 0x1000 on its own (a piece of the corpus
; packs into at most 32 KiB), and DE at the output, 0xa000; calls the
; routine and halts. Its own cost cancels out: every figure is a
; difference between two runs. bare_harness is the same without the
; call, so that a whole run of the harness less a run of the bare one is
; what the call costs.
;
; A program .includes this file (the assembler given -I<this folder's
; parent>) and invokes one macro:
;
;         .include "z80/depack.s"
;         depack_harness zorez_depack_fast
;
; and is linked with _CODE at 0x0000.

        .macro  harness_setup
        .area   _CODE
        di
        ld      sp, #0xfff0
        ld      hl, #0x1000
        ld      de, #0xa000
        .endm

; depack_harness <routine>: calls the routine by its label
        .macro  depack_harness routine
        .globl  routine
        harness_setup
        call    routine
        halt
        .endm

; bare_harness: the same, without the call
        .macro  bare_harness
        harness_setup
        halt
        .endm

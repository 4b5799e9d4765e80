; SPDX-License-Identifier: Zlib
; The harness that times a Game Boy routine in sz80 -t LR35902, for the
; figure tests and the target benchmark (bench/targets/sm83.sh): ROM
; below 0x6000 and RAM from 0xa000; the stream is loaded at 0x1000 on its
; own, the output goes to 0xa000, the resumable forms' state to 0xff00.
; The harness calls the routine (call.s) and halts; its own cost cancels
; out, every figure being a difference between two runs.
;
; A program .includes this file (the assembler given -I<this folder's
; parent>) and invokes one macro with the routine's label:
;
;         .include "sm83/sz80.s"
;         sz80_harness zorez_depack
;
; (sz80_step_harness for the resumable forms), and is linked with
; _CODE at 0x0000.
        .include "sm83/call.s"

        .macro  sz80_harness routine
        .area   _CODE
        ld      sp, #0xfe00
        call_depack routine, 0x1000, 0xa000
        halt
        .endm

        .macro  sz80_step_harness routine
        .area   _CODE
        ld      sp, #0xfe00
        call_step routine, 0x1000, 0xa000, 0xff00
        halt
        .endm

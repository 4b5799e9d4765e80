; SPDX-License-Identifier: Zlib
; The harness that times the Z80 routine that writes to a TMS9918-family
; VDP's data port, in sz80, for the timing tests and the target benchmark
; (bench/targets/vdp.sh): it writes to the port (0x98), calls the entry on
; the stream, writes to the port again and halts; the stream is the ASM
; listing listing.asm in the folder the assembler runs in. Every port
; write stops the simulation, which then tells the T-states since the
; last stop: the caller's two writes frame the routine's.
;
; A program .includes this file (the assembler given -I<this folder's
; parent>) and invokes its macro with the entry's label:
;
;         .include "z80/vram.s"
;         vram_harness zorez_depack_vram
;
; and is linked with _CODE at 0x0000.

        .macro  vram_harness entry
        .globl  entry
        .area   _CODE
        ld      sp, #0xfff0
        ld      hl, #stream
        ld      c, #0x98
        out     (c), a
        call    entry
        out     (c), a
        halt
stream:
        .include "listing.asm"
        .endm

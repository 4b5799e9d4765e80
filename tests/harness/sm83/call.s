; SPDX-License-Identifier: Zlib
; How the Game Boy timing harnesses (sz80.s, cartridge.s) call a routine:
; call_depack for the routines that unpack a whole stream in one call,
; call_step for the resumable ones (zorez_depack_step,
; zorez_depack_vram_step), which are called with N = 255 until they are
; done, their state block at `state`.

; call_depack <routine>, <stream>, <output>
        .macro  call_depack routine, stream, output
        .globl  routine
        ld      hl, #stream
        ld      de, #output
        call    routine
        .endm

; call_step <routine>, <stream>, <output>, <state>: the state block made
; as the routine's header says (the stream, the output, then a word of
; zeros), then the calls
        .macro  call_step routine, stream, output, state
        .globl  routine
        ld      hl, #state
        ld      a, #<stream
        ld      (hl+), a
        ld      a, #>stream
        ld      (hl+), a
        ld      a, #<output
        ld      (hl+), a
        ld      a, #>output
        ld      (hl+), a
        xor     a, a
        ld      (hl+), a
        ld      (hl), a
1$:     ld      de, #state
        ld      a, #255
        call    routine
        jr      z, 1$
        .endm

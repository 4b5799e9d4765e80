| SPDX-License-Identifier: Zlib
| zorez_depack_vdp: unpacks a ZOR-EZ stream on the 68000 straight into
| the Mega Drive's video memory, through the VDP's data port at $C00000
| (GNU as syntax, m68k-linux-gnu-as -m68000 or the m68k-elf as of the
| Mega Drive's kits).
|
| In:   A0 = the packed stream
|       the VDP set up by the caller: a VRAM (or CRAM, VSRAM) write
|       address on the control port $C00004 and an auto-increment of 2
|       (register 15), and no DMA running
| Out:  A0 = the second half of the end marker (80 FF 80 FF)
|       D0 = 1 when the output's length was odd (its last byte went out
|       alone, below), else 0
|       D1, D2, D3, A1 changed; every other register kept; no stack used
|       besides the return address
|
| The data port takes 16-bit words: the bytes go out in pairs, the first
| of each pair as the word's high half, which the VDP stores at the even
| address. When the output's length is odd, its last byte goes out as the
| high half of a last word whose low half is 0: the byte after the output
| in video memory becomes 0. So a caller who unpacks several streams back
| to back, each after the other, packs every one but the last to an even
| length (an even range: START and END even), or sets the address again
| before each stream, at the address the words written give.
|
| The stream is read a byte at a time, so it may lie at an even or an odd
| address. Writes during active display are safe: when the VDP's write
| queue is full it holds the 68000 until there is room, and nothing is
| lost; the display shows what has arrived.
|
| 106 bytes, and 16 for the C entry below. What each token costs, in
| 68000 clock cycles (MAME's 68000 core, counted by its debugger from the
| routine's entry to its return, with the display off; with it on, the
| waits of a full write queue come on top):
|   a literal                 40.00 for each literal of a stretch of 64
|   a run                     9.64 for each byte of a run of 251, a word
|                             written for every two bytes
|   an escape                 70, between two runs of 2
|   the call and the end marker 100, for an empty stream
| From C (gcc's m68k convention):
|   int zorez_depack_vdp_m68k(const unsigned char *src);
| returns what D0 holds; zorez_depack_m68k.h beside this file declares it.
|
| Build: assemble this file into your own build folder and link the object
| with the program:
|   m68k-linux-gnu-as -m68000 -o build/zorez_depack_vdp.o <prefix>/share/zorez/68000/zorez_depack_vdp.s
| It sits in .text and needs no RAM of its own. It trusts the stream and
| stops at the first 80 FF.

        .text
        .globl  zorez_depack_vdp
        .globl  zorez_depack_vdp_m68k

| Which half of a word the next byte fills is where the routine stands:
| from .Leven on no byte waits; from .Lodd on one waits in D3's high half.
zorez_depack_vdp:
.Lzorez_depack_vdp:
        lea     0xC00000, %a1           | the data port
        moveq   #-128, %d2              | D2.b holds the marker, 0x80
        bra.s   .Leven

.Lwaits:                                | D0.b waits for its pair
        move.b  %d0, %d3
        lsl.w   #8, %d3
.Lodd:
        move.b  (%a0)+, %d0
        cmp.b   %d2, %d0
        beq.s   .Lodd_marker
.Lpair:                                 | D0.b completes the word
        move.b  %d0, %d3
        move.w  %d3, (%a1)
.Leven:
        move.b  (%a0)+, %d0
        cmp.b   %d2, %d0
        bne.s   .Lwaits
        moveq   #0, %d1
        move.b  (%a0)+, %d1
        beq.s   .Lwaits                 | 80 00: D0 holds the 0x80
        addq.b  #1, %d1
        beq.s   .Ldone_even
        move.b  (%a0)+, %d0             | the run's value
        subq.b  #1, %d1                 | D1.w = n
        bra.s   .Lrun

.Lodd_marker:
        moveq   #0, %d1
        move.b  (%a0)+, %d1
        beq.s   .Lpair                  | 80 00: the 0x80 completes the word
        addq.b  #1, %d1
        beq.s   .Ldone_odd
        move.b  (%a0)+, %d0             | the run's value completes the word
        move.b  %d0, %d3
        move.w  %d3, (%a1)
        subq.b  #2, %d1                 | D1.w = n - 1, the rest of the run
.Lrun:                                  | D1.w bytes of D0.b, none waiting
        move.b  %d0, %d3
        lsl.w   #8, %d3
        move.b  %d0, %d3                | the value in both halves
        lsr.b   #1, %d1                 | D1.w words, and a byte more on carry
        bcs.s   .Lrun_odd
        bra.s   2f
1:      move.w  %d3, (%a1)
2:      dbra    %d1, 1b
        bra.s   .Leven
.Lrun_odd:
        bra.s   4f
3:      move.w  %d3, (%a1)
4:      dbra    %d1, 3b
        bra.s   .Lodd                   | the last byte waits in D3's high half

.Ldone_odd:                             | the byte that waits goes out alone
        clr.b   %d3
        move.w  %d3, (%a1)
        moveq   #1, %d0
        rts
.Ldone_even:
        moveq   #0, %d0
        rts

| The C entry: the argument from the stack, D2 and D3 kept for the caller.
zorez_depack_vdp_m68k:
        movem.l %d2-%d3, -(%sp)
        movea.l 12(%sp), %a0
        bsr.s   .Lzorez_depack_vdp
        movem.l (%sp)+, %d2-%d3
        rts

| SPDX-License-Identifier: Zlib
| zorez_depack: unpacks a ZOR-EZ stream on the 68000 (GNU as syntax,
| m68k-linux-gnu-as -m68000 or the m68k-elf as of the Mega Drive's kits).
|
| In:   A0 = the packed stream
|       A1 = the destination
| Out:  A1 = one past the last byte written
|       A0 = the second half of the end marker (80 FF 80 FF)
|       D0, D1, D2 changed; every other register kept; no stack used
|       besides the return address
|
| Every access to the stream and to the destination is a byte access, so
| both may lie at even or odd addresses: a 68000 faults on a word access
| at an odd one, and this routine makes none.
|
| 36 bytes, and 20 for the C entry below. What each token costs, in
| 68000 clock cycles (MAME's 68000 core, counted by its debugger from the
| routine's entry to its return; they are Motorola's published timings):
|   a literal                 30; 30.00 for each literal of a stretch of 64
|   a run of n                78 + 18 * n; 18.31 for each byte of a run of
|                             251
|   an escape                 50, between two runs
|   the call and the end marker 84, for an empty stream
| From C (gcc's m68k convention: arguments on the stack, D0-D1/A0-A1
| scratch, D2-D7/A2-A6 kept):
|   unsigned char *zorez_depack_m68k(const unsigned char *src, unsigned char *dst);
| returns one past the last byte written, in D0 and in A0 alike, so that
| it is right whichever register the compiler takes a pointer from;
| zorez_depack_m68k.h beside this file declares it.
|
| Build: assemble this file into your own build folder and link the object
| with the program:
|   m68k-linux-gnu-as -m68000 -o build/zorez_depack.o <prefix>/share/zorez/68000/zorez_depack.s
| It sits in .text and needs no RAM of its own.
|
| It trusts the stream and stops at the first 80 FF. In place: the packed
| data may lie at the end of the destination area when it sticks out past
| that area's end by the margin that zorez-unpack prints; a token is read
| whole before its bytes are written.

        .text
        .globl  zorez_depack
        .globl  zorez_depack_m68k

zorez_depack:
.Lzorez_depack:
        moveq   #-128, %d2              | D2.b holds the marker, 0x80
        bra.s   1f
0:      move.b  %d0, (%a1)+             | a literal
1:      move.b  (%a0)+, %d0
        cmp.b   %d2, %d0
        bne.s   0b
        moveq   #0, %d1                 | 80 n v: D1.w = n
        move.b  (%a0)+, %d1
        beq.s   0b                      | 80 00: D0 holds the 0x80
        addq.b  #1, %d1
        beq.s   3f                      | 80 FF: the end
        move.b  (%a0)+, %d0             | the run's value
        subq.w  #2, %d1                 | n - 1, for DBRA
2:      move.b  %d0, (%a1)+
        dbra    %d1, 2b
        bra.s   1b
3:      rts

| The C entry: the arguments from the stack, D2 kept for the caller.
zorez_depack_m68k:
        move.l  %d2, -(%sp)
        movea.l 8(%sp), %a0
        movea.l 12(%sp), %a1
        bsr.s   .Lzorez_depack
        move.l  (%sp)+, %d2
        move.l  %a1, %d0
        movea.l %a1, %a0
        rts

| SPDX-License-Identifier: Zlib
| zorez_depack_step: unpacks a ZOR-EZ stream on the 68000 a slice at a
| time, at most N bytes a call, so that a game can spread the work over
| frames (GNU as syntax, m68k-linux-gnu-as -m68000 or the m68k-elf as of
| the Mega Drive's kits). Beside it, zorez_depack.s unpacks all in one call.
|
| The state: a block of 12 bytes at an even address that the caller owns
| (ZOREZ_M68K_STATE_SIZE and zorez_m68k_state in zorez_depack_m68k.h);
| between calls it must be left as it is:
|   +0 long   the next stream byte to read
|   +4 long   the next destination byte
|   +8 word   bytes of a run still to write, 0: none
|   +10 byte  that run's byte
|   +11 byte  not used
|
| zorez_depack_begin sets the state up; it writes nothing else.
|   In:   A0 = the packed stream, A1 = the destination, A2 = the state
|   Out:  every register kept
|
| zorez_depack_step writes at most N bytes (0 to 65535) and says whether
| the stream is done. It may stop inside a run or between any two bytes
| written; the next call goes on exactly there.
|   In:   A2 = the state, D0.w = N
|   Out:  D0.l = 1 once the stream is done, 0 while bytes remain, and the
|         flags as TST.L D0 sets them; the state updated
|         D1, D2, D3, A0, A1 changed; A2 and every other register kept;
|         no stack used besides the return address
|
| The end rule: a step returns done in the call that writes the last
| byte: when its budget runs out exactly at a token boundary it looks at
| the next token, and if that is the end marker it takes it and returns
| done. So an output of S bytes takes exactly ceil(S / N) calls of budget
| N (one call for an empty stream), and a call of budget 0 writes nothing
| and returns done only when the next token is the end marker. Once done,
| further calls write nothing and return done again. (1 KiB at
| N = 64 takes 16 calls; the 16th returns done.)
|
| The stream and the destination may lie at even or odd addresses: they
| are read and written a byte at a time.
|
| 144 bytes, and 42 for the C entries below. In 68000 clock cycles (MAME's
| 68000 core, counted by its debugger from the step's entry to its
| return, all written in one call):
|   a literal                 38.00 for each literal of a stretch of 64
|   a run                     18.46 for each byte of a run of 251
|   an escape                 68, between two runs
|   the call and the end marker 198, a step over an empty stream
| zorez_depack takes 30.00, 18.31, 50 and 84. A step that stops inside a
| run costs about the same as one that ends at a token.
|
| From C (gcc's m68k convention), declared in zorez_depack_m68k.h:
|   void zorez_depack_begin_m68k(zorez_m68k_state *state, const unsigned char *src,
|                                unsigned char *dst);
|   int zorez_depack_step_m68k(zorez_m68k_state *state, unsigned n);
|
| Build: assemble this file into your own build folder and link the
| object with the program:
|   m68k-linux-gnu-as -m68000 -o build/zorez_depack_step.o <prefix>/share/zorez/68000/zorez_depack_step.s
|
| It trusts the stream and stops at the first 80 FF. In place: the packed
| data may lie at the end of the destination area when it sticks out past
| that area's end by the margin that zorez-unpack prints, as for
| zorez_depack: a token is read before its bytes are written.

        .text
        .globl  zorez_depack_begin
        .globl  zorez_depack_step
        .globl  zorez_depack_begin_m68k
        .globl  zorez_depack_step_m68k

zorez_depack_begin:
.Lbegin:
        move.l  %a0, (%a2)
        move.l  %a1, 4(%a2)
        clr.w   8(%a2)
        rts

zorez_depack_step:
.Lstep:
        movea.l (%a2), %a0              | the stream
        movea.l 4(%a2), %a1             | the destination
        moveq   #-128, %d2              | D2.b holds the marker, 0x80
        moveq   #0, %d1
        move.w  8(%a2), %d1             | a run's bytes still to write
        beq.s   .Ltoken
        move.b  10(%a2), %d3            | its byte
        bra.s   .Lrun

.Lescape:                               | 80 00: D3 holds the 0x80
        move.b  %d3, (%a1)+
        subq.w  #1, %d0
.Ltoken:                                | D0.w the budget, D1.w 0
        subq.w  #1, %d0                 | less one, for DBRA
        bcs.s   .Lspent
1:      move.b  (%a0)+, %d3
        cmp.b   %d2, %d3
        beq.s   .Lmarker
        move.b  %d3, (%a1)+             | a literal
        dbra    %d0, 1b
.Lspent:                                | at a token, no budget left
        cmp.b   (%a0), %d2
        bne.s   .Lpaused
        cmpi.b  #0xFF, 1(%a0)
        beq.s   .Ldone                  | the end marker is next: taken
        bra.s   .Lpaused

.Lmarker:
        addq.w  #1, %d0                 | the budget again
        move.b  (%a0)+, %d1             | run length, 00 escape, FF end
        beq.s   .Lescape
        addq.b  #1, %d1
        beq.s   .Lend
        subq.b  #1, %d1
        move.b  (%a0)+, %d3             | the run's byte
.Lrun:                                  | D1.w bytes of D3.b, D0.w budget
        cmp.w   %d0, %d1
        bhi.s   .Lpart
        sub.w   %d1, %d0
        subq.w  #1, %d1
2:      move.b  %d3, (%a1)+
        dbra    %d1, 2b
        moveq   #0, %d1
        bra.s   .Ltoken
.Lpart:                                 | the budget ends inside the run
        sub.w   %d0, %d1                | what stays of it
        bra.s   4f
3:      move.b  %d3, (%a1)+
4:      dbra    %d0, 3b
        move.b  %d3, 10(%a2)
.Lpaused:
        move.l  %a0, (%a2)
        move.l  %a1, 4(%a2)
        move.w  %d1, 8(%a2)
        moveq   #0, %d0
        rts

.Lend:                                  | 80 FF read: the stream stays on it
        subq.l  #2, %a0
.Ldone:
        move.l  %a0, (%a2)
        move.l  %a1, 4(%a2)
        clr.w   8(%a2)
        moveq   #1, %d0
        rts

| The C entries: the arguments from the stack, A2, D2 and D3 kept.
zorez_depack_begin_m68k:
        move.l  %a2, -(%sp)
        movem.l 8(%sp), %a0-%a2         | the state, the stream, the destination
        exg     %a0, %a2
        exg     %a0, %a1
        bsr.w   .Lbegin
        movea.l (%sp)+, %a2
        rts
zorez_depack_step_m68k:
        movem.l %d2-%d3/%a2, -(%sp)
        movea.l 16(%sp), %a2
        move.w  22(%sp), %d0            | the low half of the unsigned int
        bsr.w   .Lstep
        movem.l (%sp)+, %d2-%d3/%a2
        rts

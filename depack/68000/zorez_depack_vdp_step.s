| SPDX-License-Identifier: Zlib
| zorez_depack_vdp_step: unpacks a ZOR-EZ stream on the 68000 into the
| Mega Drive's video memory a slice at a time, at most N bytes a call,
| through the VDP's data port at $C00000 (GNU as syntax,
| m68k-linux-gnu-as -m68000 or the m68k-elf as of the Mega Drive's kits).
| Beside it, zorez_depack_vdp.s unpacks all in one call.
|
| The state: a block of 12 bytes at an even address that the caller owns
| (ZOREZ_M68K_VDP_STATE_SIZE and zorez_m68k_vdp_state in
| zorez_depack_m68k.h); between calls it must be left as it is:
|   +0 long   the next stream byte to read
|   +4 word   the VRAM address of the next word to write
|   +6 word   bytes of a run still to write, 0: none
|   +8 byte   that run's byte
|   +9 byte   1 when a byte waits for its pair, else 0
|   +10 byte  the byte that waits
|   +11 byte  not used
|
| zorez_depack_vdp_begin sets the state up; it writes nothing else.
|   In:   A0 = the packed stream, D0.w = the VRAM address (even), A2 =
|         the state
|   Out:  every register kept
|
| zorez_depack_vdp_step takes at most N bytes of the output (0 to 65535)
| and says whether the stream is done. Each call sets the VRAM write
| address from the state itself, so the game may use the VDP between
| calls; during a call the auto-increment (register 15) must be 2 and no
| DMA may run. The port takes words: the bytes go out in pairs, the first
| as the high half, so a step that ends on the first byte of a pair keeps
| it in the state, and the next call writes it with its pair. When the
| output's length is odd, its last byte goes out in the call that returns
| done as the high half of a last word whose low half is 0.
|   In:   A2 = the state, D0.w = N
|   Out:  D0.l = 1 once the stream is done, 0 while bytes remain, and the
|         flags as TST.L D0 sets them; the state updated
|         D1 to D6, A0, A1 changed; A2 and every other register kept; no
|         stack used besides the return address
|
| The end rule: a step returns done in the call that writes the last
| byte: when its budget runs out exactly at a token boundary it looks at
| the next token, and if that is the end marker it takes it and returns
| done. So an output of S bytes takes exactly ceil(S / N) calls of budget
| N (one call for an empty stream), and a call of budget 0 writes nothing
| and returns done only when the next token is the end marker. Once done,
| further calls write nothing and return done again.
|
| Writes during active display are safe: a full write queue holds the
| 68000 until there is room. The stream may lie at an even or an odd
| address.
|
| 308 bytes, and 44 for the C entries below. In 68000 clock cycles (MAME's
| 68000 core, counted by its debugger from the step's entry to its
| return, all written in one call, with the display off; with it on, the
| waits of a full write queue come on top):
|   a literal                 60.00 for each literal of a stretch of 64
|   a run                     9.91 for each byte of a run of 251
|   an escape                 128, between two runs
|   the call and the end marker 348, a step over an empty stream, the
|                             write address set included
| zorez_depack_vdp takes 40.00, 9.64, 70 and 100.
|
| From C (gcc's m68k convention), declared in zorez_depack_m68k.h:
|   void zorez_depack_vdp_begin_m68k(zorez_m68k_vdp_state *state, const unsigned char *src,
|                                    unsigned vram);
|   int zorez_depack_vdp_step_m68k(zorez_m68k_vdp_state *state, unsigned n);
|
| Build: assemble this file into your own build folder and link the
| object with the program:
|   m68k-linux-gnu-as -m68000 -o build/zorez_depack_vdp_step.o <prefix>/share/zorez/68000/zorez_depack_vdp_step.s
| It trusts the stream and stops at the first 80 FF.

        .text
        .globl  zorez_depack_vdp_begin
        .globl  zorez_depack_vdp_step
        .globl  zorez_depack_vdp_begin_m68k
        .globl  zorez_depack_vdp_step_m68k

zorez_depack_vdp_begin:
.Lbegin:
        move.l  %a0, (%a2)
        move.w  %d0, 4(%a2)
        clr.l   6(%a2)
        rts

| Which half of a word the next byte fills is where the step stands: at
| .Leven and .Lrun_even no byte waits; at .Lodd and .Lrun_odd one waits
| in D3's high half. D0.w is the budget left, D1.w the run's bytes left
| (0 at a token), D4.b the byte read or the run's, D6.w the VRAM address
| of the next word.
zorez_depack_vdp_step:
.Lstep:
        lea     0xC00000, %a1           | the data port
        movea.l (%a2), %a0
        moveq   #0, %d6
        move.w  4(%a2), %d6
        move.l  %d6, %d5                | the write command for that address:
        lsl.l   #2, %d5                 | bits 14 and 15 to the low word,
        lsr.w   #2, %d5                 | bits 0 to 13 to the high word
        swap    %d5
        ori.l   #0x40000000, %d5
        move.l  %d5, 4(%a1)
        moveq   #-128, %d2              | D2.b holds the marker, 0x80
        moveq   #0, %d1
        move.w  6(%a2), %d1
        move.b  8(%a2), %d4
        move.b  10(%a2), %d3
        lsl.w   #8, %d3
        tst.b   9(%a2)
        bne.s   .Lresume_odd
        tst.w   %d1
        bne.s   .Lrun_even
        bra.s   .Leven
.Lresume_odd:
        tst.w   %d1
        bne.s   .Lrun_odd
        bra.s   .Lodd

.Lwaits:                                | D4.b waits for its pair
        subq.w  #1, %d0
        move.b  %d4, %d3
        lsl.w   #8, %d3
.Lodd:
        tst.w   %d0
        beq     .Lspent_odd
        move.b  (%a0)+, %d4
        cmp.b   %d2, %d4
        beq.s   .Lmarker_odd
.Lpair:                                 | D4.b completes the word
        subq.w  #1, %d0
        move.b  %d4, %d3
        move.w  %d3, (%a1)
        addq.w  #2, %d6
.Leven:
        tst.w   %d0
        beq.s   .Lspent_even
        move.b  (%a0)+, %d4
        cmp.b   %d2, %d4
        bne.s   .Lwaits
        move.b  (%a0)+, %d1
        beq.s   .Lwaits                 | 80 00: D4 holds the 0x80
        addq.b  #1, %d1
        beq     .Lend_even
        subq.b  #1, %d1                 | D1.w = n
        move.b  (%a0)+, %d4             | the run's byte
        bra.s   .Lrun_even

.Lmarker_odd:
        move.b  (%a0)+, %d1
        beq.s   .Lpair                  | 80 00: the 0x80 completes the word
        addq.b  #1, %d1
        beq     .Lend_odd
        subq.b  #1, %d1
        move.b  (%a0)+, %d4
.Lrun_odd:                              | D1.w bytes of D4.b, a byte waiting
        tst.w   %d0
        beq.s   .Lpaused_odd
        subq.w  #1, %d0
        subq.w  #1, %d1
        move.b  %d4, %d3                | the run's first byte completes the word
        move.w  %d3, (%a1)
        addq.w  #2, %d6
.Lrun_even:                             | D1.w bytes of D4.b, none waiting
        move.w  %d1, %d5
        cmp.w   %d0, %d5
        bls.s   1f
        move.w  %d0, %d5                | D5.w = what the budget allows
1:      sub.w   %d5, %d1
        sub.w   %d5, %d0
        move.b  %d4, %d3
        lsl.w   #8, %d3
        move.b  %d4, %d3                | the byte in both halves
        lsr.w   #1, %d5                 | words, and one byte more on carry
        bcs.s   .Lfill_odd
        add.w   %d5, %d6
        add.w   %d5, %d6
        bra.s   3f
2:      move.w  %d3, (%a1)
3:      dbra    %d5, 2b
        tst.w   %d1
        beq.s   .Leven
        bra.s   .Lpaused_even
.Lfill_odd:
        add.w   %d5, %d6
        add.w   %d5, %d6
        bra.s   5f
4:      move.w  %d3, (%a1)
5:      dbra    %d5, 4b
        tst.w   %d1                     | the last byte waits in D3's high half
        beq     .Lodd
        bra.s   .Lpaused_odd

.Lspent_even:                           | at a token, no budget left
        cmp.b   (%a0), %d2
        bne.s   .Lpaused_even
        cmpi.b  #0xFF, 1(%a0)
        beq.s   .Ldone
.Lpaused_even:
        clr.b   9(%a2)
        bra.s   .Lpaused
.Lspent_odd:
        cmp.b   (%a0), %d2
        bne.s   .Lpaused_odd
        cmpi.b  #0xFF, 1(%a0)
        beq.s   .Ldone_odd
.Lpaused_odd:
        move.b  #1, 9(%a2)
        move.w  %d3, %d5
        lsr.w   #8, %d5
        move.b  %d5, 10(%a2)
.Lpaused:
        move.l  %a0, (%a2)
        move.w  %d6, 4(%a2)
        move.w  %d1, 6(%a2)
        move.b  %d4, 8(%a2)
        moveq   #0, %d0
        rts

.Lend_odd:                              | 80 FF read: the stream stays on it
        subq.l  #2, %a0
.Ldone_odd:                             | the byte that waits goes out alone
        clr.b   %d3
        move.w  %d3, (%a1)
        addq.w  #2, %d6
        bra.s   .Ldone
.Lend_even:
        subq.l  #2, %a0
.Ldone:
        move.l  %a0, (%a2)
        move.w  %d6, 4(%a2)
        clr.l   6(%a2)
        moveq   #1, %d0
        rts

| The C entries: the arguments from the stack, D2 to D6 and A2 kept.
zorez_depack_vdp_begin_m68k:
        move.l  %a2, -(%sp)
        movea.l 8(%sp), %a2             | the state
        movea.l 12(%sp), %a0            | the stream
        move.w  18(%sp), %d0            | the low half of the address
        bsr.w   .Lbegin
        movea.l (%sp)+, %a2
        rts
zorez_depack_vdp_step_m68k:
        movem.l %d2-%d6/%a2, -(%sp)
        movea.l 28(%sp), %a2
        move.w  34(%sp), %d0            | the low half of the unsigned int
        bsr.w   .Lstep
        movem.l (%sp)+, %d2-%d6/%a2
        rts

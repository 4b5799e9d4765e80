| SPDX-License-Identifier: Zlib
| The 68000 resumable routine on the Mega Drive's own 68000: as
| genesis_ram.s, but each case unpacks a step at a time, the budgets taken
| in turn from the case's list until a step says done. The results hold,
| for each case, the end less the destination and the number of calls.
|
| A case: the window's start and length, the stream, where to copy it
| first (0: read it where it is), the destination, and the address of its
| budgets, words of 0 to 32767 ending with -1 (the list then starts
| again). The state
| lies at STATE, an even address. `returned` is the instruction after
| each step, where a check that counts cycles stops.

        .include "genesis_start.inc"

        .equ    RESULTS, 0xFF0010       | two longs for each case
        .equ    STATE, 0xFF00F0

main:
        lea     cases, %a3
        lea     RESULTS, %a6
        move.w  #CASES - 1, %d7
next:
        movea.l (%a3)+, %a2             | the window: the pattern, from 0x5A on
        move.l  (%a3)+, %d4
        moveq   #0x5A, %d0
        bra.s   2f
1:      move.b  %d0, (%a2)+
        addq.b  #7, %d0
2:      subq.l  #1, %d4
        bcc.s   1b
        movea.l (%a3)+, %a0             | the stream
        move.l  (%a3)+, %d0             | where to copy it first
        beq.s   4f
        movea.l %d0, %a4
        move.l  #STREAM_SIZE, %d4
        bra.s   3f
2:      move.b  (%a0)+, (%a4)+
3:      subq.l  #1, %d4
        bcc.s   2b
        movea.l %d0, %a0
4:      movea.l (%a3)+, %a1             | the destination
        movea.l %a1, %a5
        lea     STATE, %a2
        jsr     zorez_depack_begin
        movea.l (%a3)+, %a4             | the budgets
        move.l  %a4, %d6                | where they start again
        moveq   #0, %d5                 | calls
5:      move.w  (%a4)+, %d0
        bpl.s   6f
        movea.l %d6, %a4
        bra.s   5b
6:      addq.l  #1, %d5
        jsr     zorez_depack_step
returned:
        tst.l   %d0
        beq.s   5b
        movea.l 4(%a2), %a1
        suba.l  %a5, %a1
        move.l  %a1, (%a6)+
        move.l  %d5, (%a6)+
        dbra    %d7, next
        rts

        .include "cases.inc"

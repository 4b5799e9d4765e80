| SPDX-License-Identifier: Zlib
| The 68000 RAM routine on the Mega Drive's own 68000, which faults on a
| word access at an odd address: for each case of cases.inc (written by
| the test) it fills a window of RAM with the pattern, copies the stream
| into RAM when the case says where, unpacks it, and keeps the end the
| routine returned, less the destination, in the results.
|
| A case: the window's start and length, the stream, where to copy it
| first (0: read it where it is), the destination. `returned` is the
| instruction after each call, where a check that counts cycles stops.

        .include "genesis_start.inc"

        .equ    RESULTS, 0xFF0010       | a long for each case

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
        jsr     zorez_depack
returned:
        suba.l  %a5, %a1
        move.l  %a1, (%a6)+
        dbra    %d7, next
        rts

        .include "cases.inc"

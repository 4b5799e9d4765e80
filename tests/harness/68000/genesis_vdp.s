| SPDX-License-Identifier: Zlib
| The 68000 VDP routine on the Mega Drive, with the display on: for each
| case of cases.inc (written by the test) it fills a window of video
| memory with the pattern through the data port, sets the write address,
| unpacks one stream or two back to back, keeps what the routine returned
| in D0 for each, and reads the window back into RAM.
|
| A case: the window's write command and length in words, the write
| command of the destination, the first stream and the second (0: none),
| the window's read command and the RAM that receives it. The commands
| are the control port's longs for the VRAM addresses. `returned` is the
| instruction after each call, where a check that counts cycles stops.

        .include "genesis_start.inc"

        .equ    RESULTS, 0xFF0010       | two longs for each case
        .equ    DATA, 0xC00000
        .equ    CONTROL, 0xC00004

main:
        lea     CONTROL, %a4
        move.w  #0x8004, (%a4)          | mode 5 ...
        move.w  #0x8104 + DISPLAY, (%a4) | ... the display on (0x40) or off
        move.w  #0x8F02, (%a4)          | the address steps by 2
        lea     cases, %a3
        lea     RESULTS, %a6
        move.w  #CASES - 1, %d7
next:
        move.l  (%a3)+, (%a4)           | the window: the pattern, from 0x5A on
        move.l  (%a3)+, %d4
        moveq   #0x5A, %d0
        bra.s   2f
1:      move.b  %d0, %d1
        lsl.w   #8, %d1
        addq.b  #7, %d0
        move.b  %d0, %d1
        addq.b  #7, %d0
        move.w  %d1, DATA
2:      subq.l  #1, %d4
        bcc.s   1b
        move.l  (%a3)+, (%a4)           | the destination
        movea.l (%a3)+, %a0
        jsr     zorez_depack_vdp
returned:
        move.l  %d0, (%a6)+
        move.l  (%a3)+, %d0             | a second stream after the first
        beq.s   3f
        movea.l %d0, %a0
        jsr     zorez_depack_vdp
        move.l  %d0, (%a6)+
        bra.s   4f
3:      move.l  #-1, (%a6)+
4:      move.l  (%a3)+, (%a4)           | the window back into RAM
        movea.l (%a3)+, %a2
        move.l  -24(%a3), %d4           | the window's length in words, again
        bra.s   6f
5:      move.w  DATA, (%a2)+
6:      subq.l  #1, %d4
        bcc.s   5b
        dbra    %d7, next
        rts

        .include "cases.inc"

| SPDX-License-Identifier: Zlib
| The 68000 VDP resumable routine on the Mega Drive, with the display on:
| as genesis_vdp.s, but each case unpacks a step at a time, the budgets
| taken in turn from the case's list until a step says done, and between
| two steps the program uses the VDP as a game would: it writes a word at
| SCRATCH, elsewhere in video memory, which the next step must not
| follow. The results hold, for each case, the number of calls.
|
| A case: the window's write command and length in words, the VRAM
| address of the destination, the stream, the window's read command, the
| RAM that receives it, and the address of its budgets, words of 0 to
| 32767 ending with -1 (the list then starts again). `returned` is the
| instruction after each step, where a check that counts cycles stops.

        .include "genesis_start.inc"

        .equ    RESULTS, 0xFF0010       | a long for each case
        .equ    STATE, 0xFF00F0
        .equ    DATA, 0xC00000
        .equ    CONTROL, 0xC00004
        .equ    SCRATCH, 0x7FFC0003     | the command that writes VRAM at 0xFFFC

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
        move.l  (%a3)+, %d0             | the destination's address
        movea.l (%a3)+, %a0             | the stream
        lea     STATE, %a2
        jsr     zorez_depack_vdp_begin
        movea.l 8(%a3), %a5             | the budgets
        move.l  %a5, -(%sp)
        moveq   #0, %d5                 | calls
3:      move.w  (%a5)+, %d0
        bpl.s   4f
        movea.l (%sp), %a5
        bra.s   3b
4:      addq.l  #1, %d5
        move.l  %d5, -(%sp)
        move.l  %a5, -(%sp)
        jsr     zorez_depack_vdp_step
returned:
        movea.l (%sp)+, %a5
        move.l  (%sp)+, %d5
        move.l  #SCRATCH, (%a4)         | the game's own write elsewhere
        move.w  #0xEEEE, DATA
        tst.l   %d0
        beq.s   3b
        addq.l  #4, %sp
        move.l  %d5, (%a6)+
        move.l  (%a3)+, (%a4)           | the window back into RAM
        movea.l (%a3)+, %a1
        addq.l  #4, %a3                 | past the budgets
        move.l  -24(%a3), %d4           | the window's length in words, again
        bra.s   6f
5:      move.w  DATA, (%a1)+
6:      subq.l  #1, %d4
        bcc.s   5b
        dbra    %d7, next
        rts

        .include "cases.inc"

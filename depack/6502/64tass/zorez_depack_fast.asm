; SPDX-License-Identifier: Zlib
; zorez_depack_fast: unpacks a ZOR-EZ stream on the 6502, for 64tass (the twin
; of zorez_depack_fast.s, written for ca65, in the folder above; both
; assemble to the very same code bytes), as zorez_depack does, with its
; literal loop unrolled four times, a run of 2 or 3 stored on its own, one
; of 4 to 32 through 32 stores in a row upwards from where Y is, and a
; longer one through a loop of 32 stores downwards, entered by RTS where
; the run's length says.
;
; In:   zorez_src (zero page, 2 bytes) = the packed stream
;       zorez_dst (zero page, 2 bytes) = the destination
; Out:  zorez_dst and A/X (low/high) = one past the last byte written
;       A, X, Y, the flags and zorez_src changed; three bytes of stack
;       used (the return address aside)
;
; The two pointers are the program's: set zorez_src and zorez_dst, as
; constants or as labels of two bytes each in the zero page, before this
; file comes in, then take it in where the code goes:
;
;       zorez_src = $fb
;       zorez_dst = $fd
;       .include "zorez_depack_fast.asm"
;
; and assemble the program as usual:
;
;       64tass -b -o program.bin program.asm
;
; Its labels all begin with zorez_depack_fast; it sets no origin and no
; segment of its own. 642 bytes; the figures of zorez_depack_fast.s
; hold (sim65's counts: a literal 19 cycles, 20 for every fourth in a row,
; a run of 2 72, of 3 74, of n from 4 to 32 81 + 8 * n, from 33
; 116 + 8 * n + 3 * ((n + 31) / 32), an escape 53, the call and the end
; marker 65). No self-modifying
; code: it runs from ROM. It trusts the stream and stops at the first
; 80 FF. In place: the packed data may lie at the end of the destination
; area when it sticks out past that area's end by the margin that
; zorez-unpack prints.

zorez_depack_fast
        ldy     #0
        jmp     zorez_depack_fast_literal
zorez_depack_fast_down_low ; for n mod 32 = 0 to 31, less one for RTS
        .byte <(zorez_depack_fast_down + 0 - 1), <(zorez_depack_fast_down + 93 - 1), <(zorez_depack_fast_down + 90 - 1), <(zorez_depack_fast_down + 87 - 1)
        .byte <(zorez_depack_fast_down + 84 - 1), <(zorez_depack_fast_down + 81 - 1), <(zorez_depack_fast_down + 78 - 1), <(zorez_depack_fast_down + 75 - 1)
        .byte <(zorez_depack_fast_down + 72 - 1), <(zorez_depack_fast_down + 69 - 1), <(zorez_depack_fast_down + 66 - 1), <(zorez_depack_fast_down + 63 - 1)
        .byte <(zorez_depack_fast_down + 60 - 1), <(zorez_depack_fast_down + 57 - 1), <(zorez_depack_fast_down + 54 - 1), <(zorez_depack_fast_down + 51 - 1)
        .byte <(zorez_depack_fast_down + 48 - 1), <(zorez_depack_fast_down + 45 - 1), <(zorez_depack_fast_down + 42 - 1), <(zorez_depack_fast_down + 39 - 1)
        .byte <(zorez_depack_fast_down + 36 - 1), <(zorez_depack_fast_down + 33 - 1), <(zorez_depack_fast_down + 30 - 1), <(zorez_depack_fast_down + 27 - 1)
        .byte <(zorez_depack_fast_down + 24 - 1), <(zorez_depack_fast_down + 21 - 1), <(zorez_depack_fast_down + 18 - 1), <(zorez_depack_fast_down + 15 - 1)
        .byte <(zorez_depack_fast_down + 12 - 1), <(zorez_depack_fast_down + 9 - 1), <(zorez_depack_fast_down + 6 - 1), <(zorez_depack_fast_down + 3 - 1)
zorez_depack_fast_down_high
        .byte >(zorez_depack_fast_down + 0 - 1), >(zorez_depack_fast_down + 93 - 1), >(zorez_depack_fast_down + 90 - 1), >(zorez_depack_fast_down + 87 - 1)
        .byte >(zorez_depack_fast_down + 84 - 1), >(zorez_depack_fast_down + 81 - 1), >(zorez_depack_fast_down + 78 - 1), >(zorez_depack_fast_down + 75 - 1)
        .byte >(zorez_depack_fast_down + 72 - 1), >(zorez_depack_fast_down + 69 - 1), >(zorez_depack_fast_down + 66 - 1), >(zorez_depack_fast_down + 63 - 1)
        .byte >(zorez_depack_fast_down + 60 - 1), >(zorez_depack_fast_down + 57 - 1), >(zorez_depack_fast_down + 54 - 1), >(zorez_depack_fast_down + 51 - 1)
        .byte >(zorez_depack_fast_down + 48 - 1), >(zorez_depack_fast_down + 45 - 1), >(zorez_depack_fast_down + 42 - 1), >(zorez_depack_fast_down + 39 - 1)
        .byte >(zorez_depack_fast_down + 36 - 1), >(zorez_depack_fast_down + 33 - 1), >(zorez_depack_fast_down + 30 - 1), >(zorez_depack_fast_down + 27 - 1)
        .byte >(zorez_depack_fast_down + 24 - 1), >(zorez_depack_fast_down + 21 - 1), >(zorez_depack_fast_down + 18 - 1), >(zorez_depack_fast_down + 15 - 1)
        .byte >(zorez_depack_fast_down + 12 - 1), >(zorez_depack_fast_down + 9 - 1), >(zorez_depack_fast_down + 6 - 1), >(zorez_depack_fast_down + 3 - 1)
zorez_depack_fast_up       ; a run of n from Y = m up to m + n - 1
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        lda     zorez_depack_fast_back - 4,x ; 3 - n, the carry clear: zorez_src moves
        adc     zorez_src       ; back by n - 3, so that zorez_src + Y is
        sta     zorez_src       ; the next token
        bcs     zorez_depack_fast_literal
        dec     zorez_src+1
        jmp     zorez_depack_fast_literal
zorez_depack_fast_down
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        dey
        sta     (zorez_dst),y
        bne     zorez_depack_fast_down
        pla                     ; n; the carry still clear
        adc     #$fd            ; n - 3, the carry set
        adc     zorez_dst       ; zorez_dst + 2: past the run
        sta     zorez_dst
        bcc     zorez_depack_fast_on1
        inc     zorez_dst+1
zorez_depack_fast_on1
        ldy     #2              ; zorez_src + 2: the next token
zorez_depack_fast_literal
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_fast_marker
        sta     (zorez_dst),y
        iny
        beq     zorez_depack_fast_page0
zorez_depack_fast_copy0
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_fast_marker
        sta     (zorez_dst),y
        iny
        beq     zorez_depack_fast_page1
zorez_depack_fast_copy1
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_fast_marker
        sta     (zorez_dst),y
        iny
        beq     zorez_depack_fast_page2
zorez_depack_fast_copy2
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_fast_marker
        sta     (zorez_dst),y
        iny
        bne     zorez_depack_fast_literal
zorez_depack_fast_next_page
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     zorez_depack_fast_literal ; always: the stream never wraps to page 0
zorez_depack_fast_page0
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     zorez_depack_fast_copy0 ; always
zorez_depack_fast_page1
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     zorez_depack_fast_copy1 ; always
zorez_depack_fast_page2
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     zorez_depack_fast_copy2 ; always
zorez_depack_fast_tiny     ; A = n, 0 (an escape), 2 or 3; Y = m + 1
        lsr                     ; the carry set for 3
        beq     zorez_depack_fast_escape
        iny
        beq     zorez_depack_fast_tiny_page ; m = 254: the run's byte is in the next page
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        dey
        dey
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        bcc     zorez_depack_fast_one_on
        sta     (zorez_dst),y
        iny                     ; Y = m + 3 for both pointers
        bne     zorez_depack_fast_literal
        beq     zorez_depack_fast_next_page ; always: the run ends a page
zorez_depack_fast_escape   ; Y = m + 1
        dey
        lda     #$80
        sta     (zorez_dst),y
        iny                     ; zorez_dst + Y: past the 0x80
zorez_depack_fast_one_on
        inc     zorez_src       ; zorez_src + Y: the next token
        bne     zorez_depack_fast_literal
        inc     zorez_src+1
        jmp     zorez_depack_fast_literal
zorez_depack_fast_marker   ; Y = m, where the marker is; carry set
        iny
        beq     zorez_depack_fast_marker_page ; m = 255: the count is in the next page
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        cmp     #33
        bcs     zorez_depack_fast_long ; a long run, or the end
        cmp     #4
        bcc     zorez_depack_fast_tiny ; an escape, or a run of 2 or 3
        tax                     ; X = n, 4 to 32; the carry set
        tya
        adc     zorez_depack_fast_test - 4,x ; m + 1 + (n - 2) + 1: a carry when the
        bcs     zorez_depack_fast_wrap ; stores would take Y past 255
        lda     zorez_depack_fast_up_high - 4,x
        pha
        lda     zorez_depack_fast_up_low - 4,x
        pha                     ; where RTS goes
        iny
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        dey
        dey                     ; Y = m, the carry clear
        rts
zorez_depack_fast_tiny_page ; Y = 0 = m + 2
        dey
zorez_depack_fast_marker_page ; Y = 0 = m + 1
        dey
        bne     zorez_depack_fast_rebase ; always
zorez_depack_fast_wrap     ; Y = m + 1
        dey
zorez_depack_fast_rebase   ; Y = m: both pointers move on by m, to the
        tya                     ; marker and to where its output goes, and
        clc                     ; the token is taken again from Y = 0
        adc     zorez_src
        sta     zorez_src
        bcc     zorez_depack_fast_on2
        inc     zorez_src+1
        clc
zorez_depack_fast_on2
        tya
        adc     zorez_dst
        sta     zorez_dst
        bcc     zorez_depack_fast_on3
        inc     zorez_dst+1
zorez_depack_fast_on3
        ldy     #0
        sec
        jmp     zorez_depack_fast_marker
zorez_depack_fast_done     ; Y = m + 1
        dey
        tya
        clc
        adc     zorez_dst       ; zorez_dst + m: past the last byte
        sta     zorez_dst
        ldx     zorez_dst+1
        bcc     zorez_depack_fast_on4
        inx
        stx     zorez_dst+1
zorez_depack_fast_on4
        rts
zorez_depack_fast_long     ; A = n, 33 or more; Y = m + 1
        cmp     #$ff
        beq     zorez_depack_fast_done ; the carry clear from here on
        pha                     ; n, for after the stores
        and     #32 - 1         ; the first pass makes n mod 32 stores,
        tax                     ; or all 32
        lda     zorez_depack_fast_down_high,x
        pha
        lda     zorez_depack_fast_down_low,x
        pha                     ; where RTS goes
        tya
        adc     zorez_src       ; zorez_src + m + 1: the count
        sta     zorez_src
        bcc     zorez_depack_fast_on5
        inc     zorez_src+1
        clc
zorez_depack_fast_on5
        dey
        tya
        adc     zorez_dst       ; zorez_dst + m: where the run goes
        sta     zorez_dst
        bcc     zorez_depack_fast_on6
        inc     zorez_dst+1
        clc
zorez_depack_fast_on6
        ldy     #1
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        tax
        dey
        lda     (zorez_src),y   ; n again
        tay                     ; the stores go from the last byte down
        txa
        rts
zorez_depack_fast_up_low   ; for n = 4 to 32, less one for RTS
        .byte <(zorez_depack_fast_up + 84 - 1), <(zorez_depack_fast_up + 81 - 1), <(zorez_depack_fast_up + 78 - 1), <(zorez_depack_fast_up + 75 - 1)
        .byte <(zorez_depack_fast_up + 72 - 1), <(zorez_depack_fast_up + 69 - 1), <(zorez_depack_fast_up + 66 - 1), <(zorez_depack_fast_up + 63 - 1)
        .byte <(zorez_depack_fast_up + 60 - 1), <(zorez_depack_fast_up + 57 - 1), <(zorez_depack_fast_up + 54 - 1), <(zorez_depack_fast_up + 51 - 1)
        .byte <(zorez_depack_fast_up + 48 - 1), <(zorez_depack_fast_up + 45 - 1), <(zorez_depack_fast_up + 42 - 1), <(zorez_depack_fast_up + 39 - 1)
        .byte <(zorez_depack_fast_up + 36 - 1), <(zorez_depack_fast_up + 33 - 1), <(zorez_depack_fast_up + 30 - 1), <(zorez_depack_fast_up + 27 - 1)
        .byte <(zorez_depack_fast_up + 24 - 1), <(zorez_depack_fast_up + 21 - 1), <(zorez_depack_fast_up + 18 - 1), <(zorez_depack_fast_up + 15 - 1)
        .byte <(zorez_depack_fast_up + 12 - 1), <(zorez_depack_fast_up + 9 - 1), <(zorez_depack_fast_up + 6 - 1), <(zorez_depack_fast_up + 3 - 1)
        .byte <(zorez_depack_fast_up + 0 - 1)
zorez_depack_fast_up_high
        .byte >(zorez_depack_fast_up + 84 - 1), >(zorez_depack_fast_up + 81 - 1), >(zorez_depack_fast_up + 78 - 1), >(zorez_depack_fast_up + 75 - 1)
        .byte >(zorez_depack_fast_up + 72 - 1), >(zorez_depack_fast_up + 69 - 1), >(zorez_depack_fast_up + 66 - 1), >(zorez_depack_fast_up + 63 - 1)
        .byte >(zorez_depack_fast_up + 60 - 1), >(zorez_depack_fast_up + 57 - 1), >(zorez_depack_fast_up + 54 - 1), >(zorez_depack_fast_up + 51 - 1)
        .byte >(zorez_depack_fast_up + 48 - 1), >(zorez_depack_fast_up + 45 - 1), >(zorez_depack_fast_up + 42 - 1), >(zorez_depack_fast_up + 39 - 1)
        .byte >(zorez_depack_fast_up + 36 - 1), >(zorez_depack_fast_up + 33 - 1), >(zorez_depack_fast_up + 30 - 1), >(zorez_depack_fast_up + 27 - 1)
        .byte >(zorez_depack_fast_up + 24 - 1), >(zorez_depack_fast_up + 21 - 1), >(zorez_depack_fast_up + 18 - 1), >(zorez_depack_fast_up + 15 - 1)
        .byte >(zorez_depack_fast_up + 12 - 1), >(zorez_depack_fast_up + 9 - 1), >(zorez_depack_fast_up + 6 - 1), >(zorez_depack_fast_up + 3 - 1)
        .byte >(zorez_depack_fast_up + 0 - 1)
zorez_depack_fast_test     ; n - 2, for n = 4 to 32
        .byte 2, 3, 4, 5
        .byte 6, 7, 8, 9
        .byte 10, 11, 12, 13
        .byte 14, 15, 16, 17
        .byte 18, 19, 20, 21
        .byte 22, 23, 24, 25
        .byte 26, 27, 28, 29
        .byte 30
zorez_depack_fast_back     ; 3 - n
        .byte 255, 254, 253, 252
        .byte 251, 250, 249, 248
        .byte 247, 246, 245, 244
        .byte 243, 242, 241, 240
        .byte 239, 238, 237, 236
        .byte 235, 234, 233, 232
        .byte 231, 230, 229, 228
        .byte 227

; SPDX-License-Identifier: Zlib
; zorez_depack_fast: unpacks a ZOR-EZ stream on the 6502, for dasm (the twin
; of zorez_depack_fast.s, written for ca65, in the folder above; both
; assemble to the very same code bytes), as zorez_depack does, with its
; literal loop unrolled four times and each run of 12 or more sent through
; 32 stores in a row, entered by RTS where the run's length modulo 32 says.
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
;               include "zorez_depack_fast.asm"
;
; and assemble the program as usual:
;
;       dasm program.asm -f3 -oprogram.bin
;
; Its labels all begin with zorez_depack_fast; it sets no origin and no
; segment of its own; the program says processor 6502 first, as every
; dasm program does, with symbols and labels at the start of a line and
; the rest indented. 346 bytes; the figures of zorez_depack_fast.s
; hold (sim65's counts: a literal 19 cycles, 20 for every fourth in a row,
; a run of n 84 + 11 * n up to 11, 116 + 8 * n + 3 * ((n + 31) / 32) from
; 12, an escape 55, the call and the end marker 71). No self-modifying
; code: it runs from ROM. It trusts the stream and stops at the first
; 80 FF. In place: the packed data may lie at the end of the destination
; area when it sticks out past that area's end by the margin that
; zorez-unpack prints.

zorez_depack_fast
        ldy     #0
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
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     zorez_depack_fast_literal ; always, the stream never wraps to page 0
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
zorez_depack_fast_marker
        tya                     ; Y = the literals before it; carry set
        adc     zorez_src       ; + Y + 1, zorez_src points at the length
        sta     zorez_src
        bcc     zorez_depack_fast_source
        inc     zorez_src+1
        clc
zorez_depack_fast_source
        tya
        adc     zorez_dst       ; + Y, zorez_dst points where the token goes
        sta     zorez_dst
        bcc     zorez_depack_fast_token
        inc     zorez_dst+1
zorez_depack_fast_token
        ldy     #0
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     zorez_depack_fast_escape
        cmp     #12
        bcs     zorez_depack_fast_long       ; a long run, or the end
        tax                     ; X = run length, 2 to 11
        iny
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        pha
        txa
        tay
        pla
zorez_depack_fast_fill
        dey                     ; from the last byte down to the first
        sta     (zorez_dst),y
        bne     zorez_depack_fast_fill
        txa                     ; carry clear since cmp #12
        sbc     #1              ; run length - 2, carry set
        clc
        adc     zorez_dst       ; zorez_dst + 2 = past the run
        sta     zorez_dst
        bcc     zorez_depack_fast_next
        inc     zorez_dst+1
zorez_depack_fast_next
        ldy     #2              ; zorez_src + 2 = the next token
        bne     zorez_depack_fast_literal    ; always
zorez_depack_fast_escape
        lda     #$80            ; Y = 0
        sta     (zorez_dst),y
        iny                     ; zorez_src + 1 = the next token and
        jmp     zorez_depack_fast_literal    ; zorez_dst + 1 = past the 0x80
zorez_depack_fast_done
        lda     zorez_dst
        ldx     zorez_dst+1
        rts
zorez_depack_fast_long
        cmp     #$ff            ; A = n, 12 or more; Y = 0
        beq     zorez_depack_fast_done       ; carry clear from here on
        pha                     ; n, for after the stores
        and     #31             ; the first pass through the stores makes
        tay                     ; n mod 32 of them, or all 32
        lda     zorez_depack_fast_entry_high,y
        pha
        lda     zorez_depack_fast_entry_low,y
        pha                     ; where RTS goes
        ldy     #1
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        tax
        dey
        lda     (zorez_src),y   ; n again
        tay                     ; the stores go from the last byte down
        txa
        rts
zorez_depack_fast_stores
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
        bne     zorez_depack_fast_stores
        pla                     ; n; the carry still clear
        adc     #$fd            ; n - 3, carry set
        adc     zorez_dst       ; zorez_dst + 2 = past the run
        sta     zorez_dst
        bcc     zorez_depack_fast_again
        inc     zorez_dst+1
zorez_depack_fast_again
        ldy     #2              ; zorez_src + 2 = the next token
        jmp     zorez_depack_fast_literal
zorez_depack_fast_entry_low                ; for n mod 32 = 0 to 31, less one for RTS
        .byte <(zorez_depack_fast_stores + 0 - 1), <(zorez_depack_fast_stores + 93 - 1), <(zorez_depack_fast_stores + 90 - 1), <(zorez_depack_fast_stores + 87 - 1)
        .byte <(zorez_depack_fast_stores + 84 - 1), <(zorez_depack_fast_stores + 81 - 1), <(zorez_depack_fast_stores + 78 - 1), <(zorez_depack_fast_stores + 75 - 1)
        .byte <(zorez_depack_fast_stores + 72 - 1), <(zorez_depack_fast_stores + 69 - 1), <(zorez_depack_fast_stores + 66 - 1), <(zorez_depack_fast_stores + 63 - 1)
        .byte <(zorez_depack_fast_stores + 60 - 1), <(zorez_depack_fast_stores + 57 - 1), <(zorez_depack_fast_stores + 54 - 1), <(zorez_depack_fast_stores + 51 - 1)
        .byte <(zorez_depack_fast_stores + 48 - 1), <(zorez_depack_fast_stores + 45 - 1), <(zorez_depack_fast_stores + 42 - 1), <(zorez_depack_fast_stores + 39 - 1)
        .byte <(zorez_depack_fast_stores + 36 - 1), <(zorez_depack_fast_stores + 33 - 1), <(zorez_depack_fast_stores + 30 - 1), <(zorez_depack_fast_stores + 27 - 1)
        .byte <(zorez_depack_fast_stores + 24 - 1), <(zorez_depack_fast_stores + 21 - 1), <(zorez_depack_fast_stores + 18 - 1), <(zorez_depack_fast_stores + 15 - 1)
        .byte <(zorez_depack_fast_stores + 12 - 1), <(zorez_depack_fast_stores + 9 - 1), <(zorez_depack_fast_stores + 6 - 1), <(zorez_depack_fast_stores + 3 - 1)
zorez_depack_fast_entry_high
        .byte >(zorez_depack_fast_stores + 0 - 1), >(zorez_depack_fast_stores + 93 - 1), >(zorez_depack_fast_stores + 90 - 1), >(zorez_depack_fast_stores + 87 - 1)
        .byte >(zorez_depack_fast_stores + 84 - 1), >(zorez_depack_fast_stores + 81 - 1), >(zorez_depack_fast_stores + 78 - 1), >(zorez_depack_fast_stores + 75 - 1)
        .byte >(zorez_depack_fast_stores + 72 - 1), >(zorez_depack_fast_stores + 69 - 1), >(zorez_depack_fast_stores + 66 - 1), >(zorez_depack_fast_stores + 63 - 1)
        .byte >(zorez_depack_fast_stores + 60 - 1), >(zorez_depack_fast_stores + 57 - 1), >(zorez_depack_fast_stores + 54 - 1), >(zorez_depack_fast_stores + 51 - 1)
        .byte >(zorez_depack_fast_stores + 48 - 1), >(zorez_depack_fast_stores + 45 - 1), >(zorez_depack_fast_stores + 42 - 1), >(zorez_depack_fast_stores + 39 - 1)
        .byte >(zorez_depack_fast_stores + 36 - 1), >(zorez_depack_fast_stores + 33 - 1), >(zorez_depack_fast_stores + 30 - 1), >(zorez_depack_fast_stores + 27 - 1)
        .byte >(zorez_depack_fast_stores + 24 - 1), >(zorez_depack_fast_stores + 21 - 1), >(zorez_depack_fast_stores + 18 - 1), >(zorez_depack_fast_stores + 15 - 1)
        .byte >(zorez_depack_fast_stores + 12 - 1), >(zorez_depack_fast_stores + 9 - 1), >(zorez_depack_fast_stores + 6 - 1), >(zorez_depack_fast_stores + 3 - 1)

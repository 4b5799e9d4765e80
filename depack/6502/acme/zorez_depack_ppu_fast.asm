; SPDX-License-Identifier: Zlib
; zorez_depack_ppu_fast: unpacks a ZOR-EZ stream on the NES straight into
; the PPU's memory, for ACME (the twin of zorez_depack_ppu_fast.s, written
; for ca65, in the folder above; both assemble to the very same code
; bytes), as zorez_depack_ppu does, but its literal loop is unrolled four
; times and each run of 6 or more goes out through 64 STA PPUDATA in a row,
; entered by RTS where the run's length modulo 64 says, and round again
; for each 64 more: 4 cycles a byte.
;
; Before: rendering is off (PPUMASK = 0) or the call ends within vertical
;         blank; PPUCTRL bit 2 is 0 (the address steps by 1, or set it for
;         32, a column of the nametable); the destination address has been
;         written to PPUADDR ($2006), high byte first.
; In:   zorez_src (zero page, 2 bytes) = the packed stream
; Out:  zorez_src and A/X (low/high) = the stream's end marker (80 FF 80 FF)
;       the PPU's address one past the last byte written
;       A, X, Y and the flags changed; two bytes of zero page, the pointer,
;       and two bytes of stack besides the return address (a long run's
;       entry into the stores, taken by RTS)
;
; The pointer is the program's: set zorez_src, as a constant or as a
; label of two bytes in the zero page, before this file comes in, then
; take it in where the code goes:
;
;       zorez_src = $fb
;       !source "zorez_depack_ppu_fast.asm"
;
; and assemble the program as usual:
;
;       acme -f plain -o program.bin program.a
;
; Its labels all begin with zorez_depack_ppu_fast; it sets no origin and no
; segment of its own. 520 bytes; the figures of zorez_depack_ppu_fast.s hold
; (sim65's counts, with the stream within a page: a literal 17 cycles, one
; more for every fourth in a row, an escape 36, a run of n 41 + 9n from 2 to
; 5, 69 + 4n from 6 to 63 and 96 + 4n + 9 * (n / 64) from 64 on, 1127 for
; 251 where zorez_depack_ppu takes 2301; the call on an empty stream 75). No
; self-modifying code: it runs from ROM. It trusts the stream and stops at
; the first 80 FF. Y walks the stream from the pointer; zorez_src's high
; byte steps at each page.

zorez_depack_ppu_fast
        ldy     #0
        jmp     zorez_depack_ppu_fast_literal
zorez_depack_ppu_fast_stores
        sta     $2007           ; PPUDATA
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
        sta     $2007
zorez_depack_ppu_fast_closing
        bcc     zorez_depack_ppu_fast_next; a run shorter than 64: one pass
        dex
        bmi     zorez_depack_ppu_fast_next; the passes done
        jmp     zorez_depack_ppu_fast_stores
zorez_depack_ppu_fast_next      ; Y at the token's last byte
        iny
        bne     zorez_depack_ppu_fast_literal
        inc     zorez_src+1     ; and on: the stream never wraps to page 0
zorez_depack_ppu_fast_literal
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_ppu_fast_marker
        sta     $2007
        iny
        beq     zorez_depack_ppu_fast_page0
zorez_depack_ppu_fast_copy0
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_ppu_fast_marker
        sta     $2007
        iny
        beq     zorez_depack_ppu_fast_page1
zorez_depack_ppu_fast_copy1
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_ppu_fast_marker
        sta     $2007
        iny
        beq     zorez_depack_ppu_fast_page2
zorez_depack_ppu_fast_copy2
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_ppu_fast_marker
        sta     $2007
        iny
        bne     zorez_depack_ppu_fast_literal
        inc     zorez_src+1
        bne     zorez_depack_ppu_fast_literal; always
zorez_depack_ppu_fast_page0
        inc     zorez_src+1
        bne     zorez_depack_ppu_fast_copy0; always
zorez_depack_ppu_fast_page1
        inc     zorez_src+1
        bne     zorez_depack_ppu_fast_copy1; always
zorez_depack_ppu_fast_page2
        inc     zorez_src+1
        bne     zorez_depack_ppu_fast_copy2; always
zorez_depack_ppu_fast_marker
        iny
        beq     zorez_depack_ppu_fast_count_page
zorez_depack_ppu_fast_count
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     zorez_depack_ppu_fast_escape
        cmp     #6
        bcc     zorez_depack_ppu_fast_short
        cmp     #64
        bcs     zorez_depack_ppu_fast_long; a run of 64 or more, or the end
        tax                     ; A = n, 6 to 63, and the carry clear: one
        lda     zorez_depack_ppu_fast_entry_high,x; pass through the stores, entered
        pha                     ; n stores before their end
        lda     zorez_depack_ppu_fast_entry_low,x
        pha                     ; where RTS goes
        iny
        beq     zorez_depack_ppu_fast_value_page
zorez_depack_ppu_fast_value
        lda     (zorez_src),y   ; the run's byte
        rts
zorez_depack_ppu_fast_short     ; A = n, 2 to 5
        tax
        iny
        beq     zorez_depack_ppu_fast_short_page
zorez_depack_ppu_fast_short_value
        lda     (zorez_src),y   ; the run's byte
zorez_depack_ppu_fast_fill
        sta     $2007
        dex
        bne     zorez_depack_ppu_fast_fill
zorez_depack_ppu_fast_short_next; Y at the token's last byte
        iny
        bne     zorez_depack_ppu_fast_literal
        inc     zorez_src+1
        bne     zorez_depack_ppu_fast_literal; always
zorez_depack_ppu_fast_escape
        lda     #$80
        sta     $2007
        bne     zorez_depack_ppu_fast_short_next; always: A = $80
zorez_depack_ppu_fast_count_page
        inc     zorez_src+1
        bne     zorez_depack_ppu_fast_count; always
zorez_depack_ppu_fast_short_page
        inc     zorez_src+1
        bne     zorez_depack_ppu_fast_short_value; always
zorez_depack_ppu_fast_value_page
        inc     zorez_src+1
        bne     zorez_depack_ppu_fast_value; always
zorez_depack_ppu_fast_done      ; Y at the FF after the marker
        dey
        cpy     #$ff
        bne     zorez_depack_ppu_fast_back
        dec     zorez_src+1     ; the marker ended a page: back to it
zorez_depack_ppu_fast_back
        tya
        clc
        adc     zorez_src
        sta     zorez_src
        bcc     zorez_depack_ppu_fast_end
        inc     zorez_src+1
zorez_depack_ppu_fast_end
        ldx     zorez_src+1
        rts
zorez_depack_ppu_fast_long      ; A = n, 64 or more
        cmp     #$ff
        beq     zorez_depack_ppu_fast_done
        and     #63             ; the first pass through the stores makes
        tax                     ; n mod 64 of them
        lda     zorez_depack_ppu_fast_entry_high,x
        pha
        lda     zorez_depack_ppu_fast_entry_low,x
        pha                     ; where RTS goes
        lda     (zorez_src),y   ; n again
        asl
        rol
        rol
        and     #3
        tax                     ; X = the passes of 64 after the first, n / 64
        sec                     ; the carry set: the stores go round
        iny
        beq     zorez_depack_ppu_fast_value_page
        lda     (zorez_src),y   ; the run's byte
        rts
zorez_depack_ppu_fast_entry_low ; for n mod 64 = 0 to 63, less one for RTS
        !byte   <(zorez_depack_ppu_fast_closing - 1), <(zorez_depack_ppu_fast_stores + 188)
        !byte   <(zorez_depack_ppu_fast_stores + 185), <(zorez_depack_ppu_fast_stores + 182)
        !byte   <(zorez_depack_ppu_fast_stores + 179), <(zorez_depack_ppu_fast_stores + 176)
        !byte   <(zorez_depack_ppu_fast_stores + 173), <(zorez_depack_ppu_fast_stores + 170)
        !byte   <(zorez_depack_ppu_fast_stores + 167), <(zorez_depack_ppu_fast_stores + 164)
        !byte   <(zorez_depack_ppu_fast_stores + 161), <(zorez_depack_ppu_fast_stores + 158)
        !byte   <(zorez_depack_ppu_fast_stores + 155), <(zorez_depack_ppu_fast_stores + 152)
        !byte   <(zorez_depack_ppu_fast_stores + 149), <(zorez_depack_ppu_fast_stores + 146)
        !byte   <(zorez_depack_ppu_fast_stores + 143), <(zorez_depack_ppu_fast_stores + 140)
        !byte   <(zorez_depack_ppu_fast_stores + 137), <(zorez_depack_ppu_fast_stores + 134)
        !byte   <(zorez_depack_ppu_fast_stores + 131), <(zorez_depack_ppu_fast_stores + 128)
        !byte   <(zorez_depack_ppu_fast_stores + 125), <(zorez_depack_ppu_fast_stores + 122)
        !byte   <(zorez_depack_ppu_fast_stores + 119), <(zorez_depack_ppu_fast_stores + 116)
        !byte   <(zorez_depack_ppu_fast_stores + 113), <(zorez_depack_ppu_fast_stores + 110)
        !byte   <(zorez_depack_ppu_fast_stores + 107), <(zorez_depack_ppu_fast_stores + 104)
        !byte   <(zorez_depack_ppu_fast_stores + 101), <(zorez_depack_ppu_fast_stores + 98)
        !byte   <(zorez_depack_ppu_fast_stores + 95), <(zorez_depack_ppu_fast_stores + 92)
        !byte   <(zorez_depack_ppu_fast_stores + 89), <(zorez_depack_ppu_fast_stores + 86)
        !byte   <(zorez_depack_ppu_fast_stores + 83), <(zorez_depack_ppu_fast_stores + 80)
        !byte   <(zorez_depack_ppu_fast_stores + 77), <(zorez_depack_ppu_fast_stores + 74)
        !byte   <(zorez_depack_ppu_fast_stores + 71), <(zorez_depack_ppu_fast_stores + 68)
        !byte   <(zorez_depack_ppu_fast_stores + 65), <(zorez_depack_ppu_fast_stores + 62)
        !byte   <(zorez_depack_ppu_fast_stores + 59), <(zorez_depack_ppu_fast_stores + 56)
        !byte   <(zorez_depack_ppu_fast_stores + 53), <(zorez_depack_ppu_fast_stores + 50)
        !byte   <(zorez_depack_ppu_fast_stores + 47), <(zorez_depack_ppu_fast_stores + 44)
        !byte   <(zorez_depack_ppu_fast_stores + 41), <(zorez_depack_ppu_fast_stores + 38)
        !byte   <(zorez_depack_ppu_fast_stores + 35), <(zorez_depack_ppu_fast_stores + 32)
        !byte   <(zorez_depack_ppu_fast_stores + 29), <(zorez_depack_ppu_fast_stores + 26)
        !byte   <(zorez_depack_ppu_fast_stores + 23), <(zorez_depack_ppu_fast_stores + 20)
        !byte   <(zorez_depack_ppu_fast_stores + 17), <(zorez_depack_ppu_fast_stores + 14)
        !byte   <(zorez_depack_ppu_fast_stores + 11), <(zorez_depack_ppu_fast_stores + 8)
        !byte   <(zorez_depack_ppu_fast_stores + 5), <(zorez_depack_ppu_fast_stores + 2)
zorez_depack_ppu_fast_entry_high
        !byte   >(zorez_depack_ppu_fast_closing - 1), >(zorez_depack_ppu_fast_stores + 188)
        !byte   >(zorez_depack_ppu_fast_stores + 185), >(zorez_depack_ppu_fast_stores + 182)
        !byte   >(zorez_depack_ppu_fast_stores + 179), >(zorez_depack_ppu_fast_stores + 176)
        !byte   >(zorez_depack_ppu_fast_stores + 173), >(zorez_depack_ppu_fast_stores + 170)
        !byte   >(zorez_depack_ppu_fast_stores + 167), >(zorez_depack_ppu_fast_stores + 164)
        !byte   >(zorez_depack_ppu_fast_stores + 161), >(zorez_depack_ppu_fast_stores + 158)
        !byte   >(zorez_depack_ppu_fast_stores + 155), >(zorez_depack_ppu_fast_stores + 152)
        !byte   >(zorez_depack_ppu_fast_stores + 149), >(zorez_depack_ppu_fast_stores + 146)
        !byte   >(zorez_depack_ppu_fast_stores + 143), >(zorez_depack_ppu_fast_stores + 140)
        !byte   >(zorez_depack_ppu_fast_stores + 137), >(zorez_depack_ppu_fast_stores + 134)
        !byte   >(zorez_depack_ppu_fast_stores + 131), >(zorez_depack_ppu_fast_stores + 128)
        !byte   >(zorez_depack_ppu_fast_stores + 125), >(zorez_depack_ppu_fast_stores + 122)
        !byte   >(zorez_depack_ppu_fast_stores + 119), >(zorez_depack_ppu_fast_stores + 116)
        !byte   >(zorez_depack_ppu_fast_stores + 113), >(zorez_depack_ppu_fast_stores + 110)
        !byte   >(zorez_depack_ppu_fast_stores + 107), >(zorez_depack_ppu_fast_stores + 104)
        !byte   >(zorez_depack_ppu_fast_stores + 101), >(zorez_depack_ppu_fast_stores + 98)
        !byte   >(zorez_depack_ppu_fast_stores + 95), >(zorez_depack_ppu_fast_stores + 92)
        !byte   >(zorez_depack_ppu_fast_stores + 89), >(zorez_depack_ppu_fast_stores + 86)
        !byte   >(zorez_depack_ppu_fast_stores + 83), >(zorez_depack_ppu_fast_stores + 80)
        !byte   >(zorez_depack_ppu_fast_stores + 77), >(zorez_depack_ppu_fast_stores + 74)
        !byte   >(zorez_depack_ppu_fast_stores + 71), >(zorez_depack_ppu_fast_stores + 68)
        !byte   >(zorez_depack_ppu_fast_stores + 65), >(zorez_depack_ppu_fast_stores + 62)
        !byte   >(zorez_depack_ppu_fast_stores + 59), >(zorez_depack_ppu_fast_stores + 56)
        !byte   >(zorez_depack_ppu_fast_stores + 53), >(zorez_depack_ppu_fast_stores + 50)
        !byte   >(zorez_depack_ppu_fast_stores + 47), >(zorez_depack_ppu_fast_stores + 44)
        !byte   >(zorez_depack_ppu_fast_stores + 41), >(zorez_depack_ppu_fast_stores + 38)
        !byte   >(zorez_depack_ppu_fast_stores + 35), >(zorez_depack_ppu_fast_stores + 32)
        !byte   >(zorez_depack_ppu_fast_stores + 29), >(zorez_depack_ppu_fast_stores + 26)
        !byte   >(zorez_depack_ppu_fast_stores + 23), >(zorez_depack_ppu_fast_stores + 20)
        !byte   >(zorez_depack_ppu_fast_stores + 17), >(zorez_depack_ppu_fast_stores + 14)
        !byte   >(zorez_depack_ppu_fast_stores + 11), >(zorez_depack_ppu_fast_stores + 8)
        !byte   >(zorez_depack_ppu_fast_stores + 5), >(zorez_depack_ppu_fast_stores + 2)

; SPDX-License-Identifier: Zlib
; zorez_depack: unpacks a ZOR-EZ stream on the 6502 (ca65 syntax).
;
; In:   zorez_src (zero page, 2 bytes) = the packed stream
;       zorez_dst (zero page, 2 bytes) = the destination
; Out:  zorez_dst and A/X (low/high) = one past the last byte written
;       zorez_src = the end marker (80 FF 80 FF)
;       A, X, Y and the flags changed; four bytes of zero page, the two
;       pointers, and two bytes of stack used (the return address aside)
;
; 94 bytes. 20 cycles for each literal, 21 when its read crosses a page
; (on average 20 to 21.05 by where the stream starts in its page), and 11
; for each byte of a run with some 160 for each token besides: 11.7 a byte
; over runs of 251, as sim65 counts them (bench/targets/6502.sh).
; No self-modifying code: it runs from ROM.
;
; From cc65 C, link zorez_depack_cc65.s too, which holds the C entry.
;
; It trusts the stream and stops at the first 80 FF. In place: the packed
; data may lie at the end of the destination area when it sticks out past
; that area's end by the margin that zorez-unpack prints. Each byte is read
; before anything is written at or past its address: a literal is read
; before it is stored, a token whole before its run is filled.
;
; Literals go with one index, Y, into both pointers; at a token Y is added
; to both, so they point at the marker and at the next byte to write.

        .exportzp       zorez_src, zorez_dst
        .export         zorez_depack

MARKER  = $80
END     = $FF

        .zeropage
zorez_dst:      .res    2       ; below zorez_src: advance from X = 0 moves it alone
zorez_src:      .res    2

        .code
zorez_depack:
        ldy     #0
literal:
        lda     (zorez_src),y
        cmp     #MARKER
        beq     marker
        sta     (zorez_dst),y
        iny
        bne     literal
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     literal         ; always: the stream never wraps to page 0
marker:
        ldx     #2
        jsr     advance         ; both pointers += Y
        ldy     #1
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     escape
        cmp     #END
        beq     done
        tax                     ; X = run length
        iny
        lda     (zorez_src),y   ; the run's byte
        iny                     ; Y = 3, the token's length
        bne     token           ; always
escape:
        ldx     #1              ; one byte 0x80; Y = 1 here
        lda     #MARKER
        iny                     ; Y = 2, the token's length
token:                          ; A = the byte, X = how many, Y = token length
        pha
        tya
        clc
        adc     zorez_src
        sta     zorez_src
        bcc     :+
        inc     zorez_src+1
:       txa
        tay
        pla
fill:                           ; from the last byte down to the first
        dey
        sta     (zorez_dst),y
        bne     fill
        txa
        tay
        ldx     #0
        jsr     advance         ; zorez_dst += run length
        bmi     zorez_depack    ; always: advance ends with X = $FE
done:
        lda     zorez_dst
        ldx     zorez_dst+1
        rts

; Adds Y to the pointer at zorez_dst + X, then to those below it, two
; bytes apart, down to zorez_dst. Keeps Y; X ends at $FE.
advance:
        tya
        clc
        adc     zorez_dst,x
        sta     zorez_dst,x
        bcc     :+
        inc     zorez_dst+1,x
:       dex
        dex
        bpl     advance
        rts

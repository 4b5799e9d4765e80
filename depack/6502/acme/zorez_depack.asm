; SPDX-License-Identifier: Zlib
; zorez_depack: unpacks a ZOR-EZ stream on the 6502, for ACME (the twin of
; zorez_depack.s, written for ca65, in the folder above; both assemble to
; the very same code bytes).
;
; In:   zorez_src (zero page, 2 bytes) = the packed stream
;       zorez_dst (zero page, 2 bytes) = the destination
; Out:  zorez_dst and A/X (low/high) = one past the last byte written
;       A, X, Y, the flags and zorez_src changed; one byte of stack used
;       (the return address aside)
;
; The two pointers are the program's: set zorez_src and zorez_dst, as
; constants or as labels of two bytes each in the zero page, before this
; file comes in, then take it in where the code goes:
;
;       zorez_src = $fb
;       zorez_dst = $fd
;       !source "zorez_depack.asm"
;
; and assemble the program as usual:
;
;       acme -f plain -o program.bin program.a
;
; Its labels all begin with zorez_depack; it sets no origin and no
; segment of its own. 89 bytes; the figures of zorez_depack.s hold
; (sim65's counts: a literal 20 cycles, a run of n 84 + 11 * n, an escape
; 55, the call and the end marker 66). No self-modifying code: it runs
; from ROM. It trusts the stream and stops at the first 80 FF. In place:
; the packed data may lie at the end of the destination area when it
; sticks out past that area's end by the margin that zorez-unpack prints.

zorez_depack
        ldy     #0
zorez_depack_literal
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_marker
        sta     (zorez_dst),y
        iny
        bne     zorez_depack_literal
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     zorez_depack_literal ; always: the stream never wraps to page 0
zorez_depack_marker
        tya                     ; Y = the literals before it; carry set
        adc     zorez_src       ; + Y + 1: zorez_src points at the length
        sta     zorez_src
        bcc     zorez_depack_source
        inc     zorez_src+1
        clc
zorez_depack_source
        tya
        adc     zorez_dst       ; + Y: zorez_dst points where the token goes
        sta     zorez_dst
        bcc     zorez_depack_token
        inc     zorez_dst+1
zorez_depack_token
        ldy     #0
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     zorez_depack_escape
        cmp     #$ff
        beq     zorez_depack_done
        tax                     ; X = run length
        iny
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        pha
        txa
        tay
        pla
zorez_depack_fill
        dey                     ; from the last byte down to the first
        sta     (zorez_dst),y
        bne     zorez_depack_fill
        txa                     ; carry clear since cmp #$ff
        sbc     #1              ; run length - 2, carry set
        clc
        adc     zorez_dst       ; zorez_dst + 2 = past the run
        sta     zorez_dst
        bcc     zorez_depack_next
        inc     zorez_dst+1
zorez_depack_next
        ldy     #2              ; zorez_src + 2 = the next token
        bne     zorez_depack_literal ; always
zorez_depack_escape
        lda     #$80            ; Y = 0
        sta     (zorez_dst),y
        iny                     ; zorez_src + 1 = the next token and
        bne     zorez_depack_literal ; zorez_dst + 1 = past the 0x80; always
zorez_depack_done
        lda     zorez_dst
        ldx     zorez_dst+1
        rts

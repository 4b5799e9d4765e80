; SPDX-License-Identifier: Zlib
; zorez_depack: unpacks a ZOR-EZ stream on the 6502 (ca65 syntax; the
; same source and the same code for --cpu 6502, 65c02, huc6280 (the PC
; Engine) and 65816 (the SNES, in emulation mode)).
;
; In:   zorez_src (zero page, 2 bytes) = the packed stream
;       zorez_dst (zero page, 2 bytes) = the destination
; Out:  zorez_dst and A/X (low/high) = one past the last byte written
;       A, X, Y, the flags and zorez_src changed; one byte of stack used
;       (the return address aside)
;
; The two pointers are the program's: the routine imports them, so the
; program places them where it likes, anywhere in the zero page and each
; on its own. From assembly, for example:
;
;               .exportzp       zorez_src, zorez_dst
;               .zeropage
;       zorez_src:      .res    2
;       zorez_dst:      .res    2
;
; or `zorez_src = $FB` and `zorez_dst = $FD` with the same .exportzp.
; From cc65 C, link zorez_depack_cc65.s too: it holds the C entry and
; names the runtime's own scratch pointers ptr1 and ptr2 (zeropage.inc)
; as the two, so the routine takes no zero page of its own beside the
; C runtime's.
;
; Build the object in your build folder, not beside this source:
;       ca65 -o build/zorez_depack.o <prefix>/share/zorez/6502/zorez_depack.s
;
; 89 bytes. As sim65 counts them (bench/targets/6502.sh), each token
; costs, the read of its first byte included:
;       a literal               20 cycles (21 when its read crosses a page)
;       a run of n bytes        84 + 11 * n (106 for 2, 2845 for 251)
;       an escaped 0x80         55
; and the call, the end marker and the return 66 (JSR included). A stretch
; of literals costs 20 a byte, a run from 11.3 a byte (251) to 53 (2).
; No self-modifying code: it runs from ROM.
;
; It trusts the stream and stops at the first 80 FF: take it for data you
; packed yourself, and the C depacker's zorez_depack_checked for data from
; elsewhere (built by cc65 -O, the C depacker's trusting zorez_depack
; takes 11 times the routine's cycles over the benchmark's corpus).
;
; In place: the packed data may lie at the end of the destination area
; when it sticks out past that area's end by the margin that zorez-unpack
; prints. Each byte is read before anything is written at or past its
; address: a literal is read before it is stored, a token whole before
; its run is filled, and nothing is read again after.
;
; Literals go with one index, Y, into both pointers. At a token,
; zorez_src moves to the token's second byte and zorez_dst to where its
; output goes; after a run zorez_dst moves on by its length less 2
; and Y starts again from 2, after an escape from 1, so that zorez_src + Y
; is the next token and zorez_dst + Y the next byte to write.

        .importzp       zorez_src, zorez_dst
        .export         zorez_depack

MARKER  = $80
END     = $FF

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
marker:                         ; Y = the literals before it; carry set
        tya
        adc     zorez_src       ; + Y + 1: zorez_src points at the length
        sta     zorez_src
        bcc     :+
        inc     zorez_src+1
        clc
:       tya
        adc     zorez_dst       ; + Y: zorez_dst points where the token goes
        sta     zorez_dst
        bcc     :+
        inc     zorez_dst+1
:       ldy     #0
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     escape
        cmp     #END
        beq     done
        tax                     ; X = run length
        iny
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        pha
        txa
        tay
        pla
fill:                           ; from the last byte down to the first
        dey
        sta     (zorez_dst),y
        bne     fill
        txa                     ; carry clear since cmp #END
        sbc     #1              ; run length - 2, carry set
        clc
        adc     zorez_dst       ; zorez_dst + 2 = past the run
        sta     zorez_dst
        bcc     next
        inc     zorez_dst+1
next:   ldy     #2              ; zorez_src + 2 = the next token
        bne     literal         ; always
escape:                         ; Y = 0
        lda     #MARKER
        sta     (zorez_dst),y
        iny                     ; zorez_src + 1 = the next token and
        bne     literal         ; zorez_dst + 1 = past the 0x80; always
done:
        lda     zorez_dst
        ldx     zorez_dst+1
        rts

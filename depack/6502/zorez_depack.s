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
;       ca65 -o build/zorez_depack.o <share>/zorez/6502/zorez_depack.s
;
; 96 bytes. As sim65 counts them (bench/targets/6502.sh), each token
; costs, the read of its first byte included:
;       a literal               20 cycles (21 when its read crosses a page)
;       a run of n bytes        85 + 11 * n (107 for 2, 2846 for 251)
;       an escaped 0x80         89
; and the call, the end marker and the return 60 (JSR included). A stretch
; of literals costs 20 a byte, a run from 11.3 a byte (251) to 53.5 (2).
; No self-modifying code: it runs from ROM.
;
; It trusts the stream and stops at the first 80 FF: take it for data you
; packed yourself, and the C depacker's zorez_depack_checked for data from
; elsewhere. In place: the packed
; data may lie at the end of the destination area when it sticks out past
; that area's end by the margin that zorez-unpack prints. Each byte is read
; before anything is written at or past its address: a literal is read
; before it is stored, a token whole before its run is filled.
;
; Literals go with one index, Y, into both pointers; at a token each
; pointer moves past what Y covered and Y starts again from 0.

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
marker:                         ; Y = the literals before the marker
        tya
        clc
        adc     zorez_dst
        sta     zorez_dst
        bcc     :+
        inc     zorez_dst+1
:       iny
        beq     cross_at_length
length: lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     escape
        cmp     #END
        beq     done
        tax                     ; X = run length
        iny
        beq     cross_at_byte
byte:   lda     (zorez_src),y   ; the run's byte
token:                          ; A = the byte, X = how many, Y + 1 = the
        pha                     ; literals and the token, all read now
        tya
        sec
        adc     zorez_src
        sta     zorez_src
        bcc     :+
        inc     zorez_src+1
        clc
:       txa
        tay
        pla
fill:                           ; from the last byte down to the first
        dey
        sta     (zorez_dst),y
        bne     fill
        txa                     ; carry clear since the add to zorez_src
        adc     zorez_dst
        sta     zorez_dst
        bcc     zorez_depack
        inc     zorez_dst+1
        bcs     zorez_depack    ; always
escape:                         ; Y + 1 = the literals and the token
        ldx     #1
        lda     #MARKER
        bne     token           ; always
cross_at_length:                ; the token begins in the next page
        inc     zorez_src+1
        bne     length          ; always
cross_at_byte:
        inc     zorez_src+1
        bne     byte            ; always
done:
        lda     zorez_dst
        ldx     zorez_dst+1
        rts

; SPDX-License-Identifier: Zlib
; zorez_depack_ppu_fast: unpacks a ZOR-EZ stream on the NES straight into
; the PPU's memory (ca65 syntax), as zorez_depack_ppu does, but each run of
; 11 or more goes out through 16 STA PPUDATA in a row, entered where the
; run's length modulo 16 says: 4 cycles a byte and 5 for each 16.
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
; 197 bytes. As sim65 counts them (bench/targets/6502_ppu.sh), with the
; stream within a page: 18 cycles for each literal, 37 for an escape, as
; zorez_depack_ppu; a run of n, 2 to 10, 42 + 9n, as zorez_depack_ppu; a
; run of n, 11 to 251, 91 + 4n + 5 * ((n + 15) / 16), the last for each
; pass through the 16 stores
; (zorez_depack_ppu: 42 + 9n), 1175 for 251 where zorez_depack_ppu takes
; 2301; 69 for the call on an empty stream, 5 more than zorez_depack_ppu.
; One more for each byte read across a page of the stream and 4 to 7 more
; each time the stream crosses a page. Every token costs at most what it
; costs with zorez_depack_ppu; only the end marker, once a stream, costs
; more. A whole nametable with its attributes (1024 bytes) as runs of 251
; takes some 4.8k cycles, against 9.4k; a vertical blank lasts about 2270.
; No self-modifying code: it runs from ROM.
;
; zorez_src is the program's, as for zorez_depack_ppu: define it in its
; zero page and export it (.exportzp), or define it and .include this
; source. Build the object in your build folder:
;
;   ca65 -o build/zorez_depack_ppu_fast.o <share>/zorez/6502/zorez_depack_ppu_fast.s
;
; It trusts the stream and stops at the first 80 FF. Y walks the stream
; from the pointer; zorez_src's high byte steps at each page.

.ifndef zorez_src
        .importzp       zorez_src
.endif
        .export         zorez_depack_ppu_fast

MARKER  = $80
END     = $FF
PPUDATA = $2007
LONG    = 11

        .code
zorez_depack_ppu_fast:
        ldy     #0
literal:
        lda     (zorez_src),y
        cmp     #MARKER
        beq     marker
        sta     PPUDATA
        iny
        bne     literal
        inc     zorez_src+1
        bne     literal         ; always: the stream never wraps to page 0
marker:
        iny
        bne     :+
        inc     zorez_src+1
:       lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     escape
        cmp     #LONG
        bcs     long            ; a long run, or the end
        tax                     ; X = run length, 2 to 10
        iny
        bne     :+
        inc     zorez_src+1
:       lda     (zorez_src),y   ; the run's byte
fill:
        sta     PPUDATA
        dex
        bne     fill
next:                           ; Y at the token's last byte
        iny
        bne     literal
        inc     zorez_src+1
        bne     literal         ; always
escape:
        lda     #MARKER
        sta     PPUDATA
        bne     next            ; always: A = $80
long:                           ; A = n, 11 or more
        cmp     #END
        beq     done
        and     #15             ; the first pass through the block makes
        tax                     ; n mod 16 of the stores, or all 16
        lda     entry_high,x
        pha
        lda     entry_low,x
        pha                     ; where RTS goes: the block, 3 bytes a store
        lda     (zorez_src),y   ; n again
        sbc     #0              ; n - 1: CMP #END left the carry clear
        lsr
        lsr
        lsr
        lsr
        tax
        inx                     ; X = the passes, (n + 15) / 16
        iny
        bne     :+
        inc     zorez_src+1
:       lda     (zorez_src),y   ; the run's byte
        rts
block:
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        sta     PPUDATA
        dex
        bne     block
        beq     next            ; always
done:                           ; Y at the FF after the marker
        dey
        cpy     #$FF
        bne     :+
        dec     zorez_src+1     ; the marker ended a page: back to it
:       tya
        clc
        adc     zorez_src
        sta     zorez_src
        bcc     :+
        inc     zorez_src+1
:       ldx     zorez_src+1
        rts
entry_low:                      ; for n mod 16 = 0 to 15, less one for RTS
        .lobytes block - 1, block + 44, block + 41, block + 38, block + 35, block + 32, block + 29, block + 26
        .lobytes block + 23, block + 20, block + 17, block + 14, block + 11, block + 8, block + 5, block + 2
entry_high:
        .hibytes block - 1, block + 44, block + 41, block + 38, block + 35, block + 32, block + 29, block + 26
        .hibytes block + 23, block + 20, block + 17, block + 14, block + 11, block + 8, block + 5, block + 2

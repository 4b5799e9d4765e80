; SPDX-License-Identifier: Zlib
; zorez_depack_ppu: unpacks a ZOR-EZ stream on the NES straight into the
; PPU's memory (ca65 syntax): every byte goes to PPUDATA ($2007).
;
; Before: rendering is off (PPUMASK = 0) or the call ends within vertical
;         blank; PPUCTRL bit 2 is 0 (the address steps by 1, or set it for
;         32, a column of the nametable); the destination address has been
;         written to PPUADDR ($2006), high byte first.
; In:   zorez_src (zero page, 2 bytes) = the packed stream
; Out:  zorez_src and A/X (low/high) = the stream's end marker (80 FF 80 FF)
;       the PPU's address one past the last byte written
;       A, X, Y and the flags changed; two bytes of zero page, the pointer,
;       and no stack besides the return address
;
; 79 bytes. 18 cycles for each literal, 9 for each byte of a run and 42
; for each run token besides (a run of n costs 42 + 9n), 37 for an escape
; (80 00), 64 for the call on an empty stream (the JSR included); one
; more for each byte read across a page of the stream and 4 to 7 more
; each time the stream crosses a page, as sim65 counts them
; (bench/targets/6502_ppu.sh). A whole nametable with its attributes
; (1 KiB) takes 18.4k cycles as literals, some 9.4k as runs of 251;
; a vertical blank lasts about 2270 cycles, so with rendering on, unpack
; a slice per frame (one stream for each slice).
; No self-modifying code: it runs from ROM.
;
; zorez_src is the program's: define it in its zero page and export it
; (.exportzp), as a word anywhere in page 0. A source that defines
; zorez_src itself and then .includes this one gets the routine with that
; pointer and imports nothing; zorez_depack_ppu_cc65.s, the C entry for
; cc65, does so with the C runtime's ptr1: from C, link that object
; instead of this one. Build the object in your build folder:
;
;   ca65 -o build/zorez_depack_ppu.o <prefix>/share/zorez/6502/zorez_depack_ppu.s
;
; It trusts the stream and stops at the first 80 FF. Y walks the stream
; from the pointer; zorez_src's high byte steps at each page.

.ifndef zorez_src
        .importzp       zorez_src
.endif
        .export         zorez_depack_ppu

MARKER  = $80
END     = $FF
PPUDATA = $2007

        .code
zorez_depack_ppu:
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
        cmp     #END
        beq     done
        tax                     ; X = run length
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

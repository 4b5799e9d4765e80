; SPDX-License-Identifier: Zlib
; zorez_depack_ppu: unpacks a ZOR-EZ stream on the NES straight into the
; PPU's memory, every byte to PPUDATA ($2007), for ACME (the twin of
; zorez_depack_ppu.s, written for ca65, in the folder above; both
; assemble to the very same code bytes).
;
; Before: rendering is off (PPUMASK = 0) or the call ends within vertical
;         blank; PPUCTRL bit 2 is 0 (or 1 for a column); the destination
;         address has been written to PPUADDR ($2006), high byte first.
; In:   zorez_src (zero page, 2 bytes) = the packed stream
; Out:  zorez_src and A/X (low/high) = the stream's end marker (80 FF 80 FF)
;       the PPU's address one past the last byte written
;       A, X, Y and the flags changed; no stack besides the return address
;
; The pointer is the program's: set zorez_src, as a constant or as a
; label of two bytes in the zero page, before this file comes in, then
; take it in where the code goes:
;
;       zorez_src = $fb
;       !source "zorez_depack_ppu.asm"
;
; and assemble the program as usual:
;
;       acme -f plain -o program.bin program.a
;
; Its labels all begin with zorez_depack_ppu; it sets no origin and no
; segment of its own. 79 bytes; the figures of zorez_depack_ppu.s hold
; (sim65's counts: a literal 18 cycles, a run of n 42 + 9 * n, an escape
; 37, the call on an empty stream 64). It trusts the stream and stops at
; the first 80 FF.

zorez_depack_ppu
        ldy     #0
zorez_depack_ppu_literal
        lda     (zorez_src),y
        cmp     #$80
        beq     zorez_depack_ppu_marker
        sta     $2007           ; PPUDATA
        iny
        bne     zorez_depack_ppu_literal
        inc     zorez_src+1
        bne     zorez_depack_ppu_literal ; always: the stream never wraps to page 0
zorez_depack_ppu_marker
        iny
        bne     zorez_depack_ppu_length
        inc     zorez_src+1
zorez_depack_ppu_length
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     zorez_depack_ppu_escape
        cmp     #$ff
        beq     zorez_depack_ppu_done
        tax                     ; X = run length
        iny
        bne     zorez_depack_ppu_value
        inc     zorez_src+1
zorez_depack_ppu_value
        lda     (zorez_src),y   ; the run's byte
zorez_depack_ppu_fill
        sta     $2007
        dex
        bne     zorez_depack_ppu_fill
zorez_depack_ppu_next
        iny                     ; Y at the token's last byte
        bne     zorez_depack_ppu_literal
        inc     zorez_src+1
        bne     zorez_depack_ppu_literal ; always
zorez_depack_ppu_escape
        lda     #$80
        sta     $2007
        bne     zorez_depack_ppu_next ; always: A = $80
zorez_depack_ppu_done
        dey                     ; Y at the FF after the marker
        cpy     #$ff
        bne     zorez_depack_ppu_back
        dec     zorez_src+1     ; the marker ended a page: back to it
zorez_depack_ppu_back
        tya
        clc
        adc     zorez_src
        sta     zorez_src
        bcc     zorez_depack_ppu_end
        inc     zorez_src+1
zorez_depack_ppu_end
        ldx     zorez_src+1
        rts

;; zorez_depack: unpacks a ZOR-EZ stream on the Z80 (sdasz80 syntax).
;;
;; In:   HL = the packed stream
;;       DE = the destination
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; IX, IY and the shadow registers kept
;;
;; 28 bytes. 42 T-states for each literal, 26 for each byte of a run.
;; From C (sdcc's default calling convention, which passes these in HL and
;; DE and returns in DE):
;;   unsigned char *zorez_depack_z80(const unsigned char *src, unsigned char *dst);
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints.

        .module zorez_depack
        .area   _CODE

_zorez_depack_z80::
zorez_depack::
        ld      a, #0x80        ; A holds the marker while literals go by
literal:
        cp      (hl)
        jr      z, marker
        ldi                     ; the literal; BC is of no use here
        jr      literal
marker:
        inc     hl
        ld      b, (hl)         ; run length, 00 for an escape, FF at the end
        inc     hl
        inc     b
        ret     z               ; 80 FF: done
        djnz    run             ; B = run length, unless it was an escape
        ld      (de), a         ; 80 00: one 0x80, which A still holds
        inc     de
        jr      literal
run:
        ld      a, (hl)
        inc     hl
run_byte:
        ld      (de), a
        inc     de
        djnz    run_byte
        jr      zorez_depack

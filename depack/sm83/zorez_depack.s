;; SPDX-License-Identifier: Zlib
;; zorez_depack: unpacks a ZOR-EZ stream on the Game Boy's SM83 (sdasgb
;; syntax). It has no LDI or LDIR: literals go through A, and runs are
;; filled through HL, which has the post-incrementing store.
;;
;; In:   HL = the packed stream
;;       DE = the destination
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; two bytes of stack used
;;
;; zorez_depack is 33 bytes, and the C entry below 10. In SM83 clock
;; cycles (four to a machine cycle, 4194304 a second): 40 for each
;; literal, 84 for an escape, 120 + 24 * n for a run of n bytes (24.5 a
;; byte over runs of 251). Over the benchmark's corpus of real files (bench/targets/sm83.sh)
;; 34.1 cycles an output byte, geometric mean. The sz80 simulator (sz80 -t
;; LR35902) counts Z80-like ticks instead: 30.00 a literal, 17.35 a byte
;; of a run of 251.
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints. A token is read
;; whole before its bytes are written.
;;
;; From C (sdcc -msm83): zorez_depack_sm83, declared in zorez_sm83.h with
;; __sdcccall(1), so that it is right under --sdcccall 0 and 1 alike: the
;; stream comes in DE, the destination in BC, and the end goes back in BC;
;; it changes every register. Ten bytes of its own, 64 clock cycles more
;; a call.
;;
;; Build: the object goes to your own build folder (sdasgb without -o
;; writes no object, and says nothing):
;;   sdasgb -o build/zorez_depack.rel <prefix>/share/zorez/sm83/zorez_depack.s
;; then link build/zorez_depack.rel with the program (sdldgb, or sdcc -msm83).
;; It sits in _CODE; it runs from ROM and needs no RAM of its own.
;; Not for video memory while the LCD is on: see zorez_depack_vram.s.
;; In the sz80 simulator (sz80 -t LR35902) ROM lies at 0x0000-0x5FFF,
;; read-only, and RAM at 0xA000-0xFF7F only; nothing answers between
;; 0x6000 and 0x9FFF, so the stream goes below 0x6000 there and the
;; destination and the stack above 0xA000.

        .module zorez_depack
        .area   _CODE

_zorez_depack_sm83::
        ld      h, d            ; DE, BC as sdcc passes them, to HL, DE
        ld      l, e
        ld      d, b
        ld      e, c
        call    zorez_depack
        ld      b, d            ; the end, where sdcc takes a pointer back
        ld      c, e
        ret

zorez_depack::
        ld      b, #0x80        ; B holds the marker
        jr      next
literal:                        ; 8 + 8, and 24 for the three at next
        ld      (de), a
        inc     de
next:
        ld      a, (hl+)
        cp      a, b
        jr      nz, literal
        ld      a, (hl+)        ; run length, 00 for an escape, FF at the end
        inc     a
        ret     z               ; 80 FF: done
        dec     a
        jr      nz, run
        ld      a, b            ; 80 00: one 0x80
        jr      literal
run:
        ld      c, a
        ld      a, (hl+)        ; the run's byte
        push    hl
        ld      h, d
        ld      l, e
fill:                           ; 8 + 4 + 12 a byte
        ld      (hl+), a
        dec     c
        jr      nz, fill
        ld      d, h
        ld      e, l
        pop     hl
        jr      next

;; SPDX-License-Identifier: Zlib
;; zorez_depack_fast: unpacks a ZOR-EZ stream on the Game Boy's SM83,
;; built for speed (sdasgb syntax; zorez_depack.s is the small one):
;; sixteen literal tests in a row, and every run stored by a jump into
;; 251 LD (HL+),A in a row that ends where the literal tests begin.
;;
;; In:   HL = the packed stream
;;       DE = the destination
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; two bytes of stack used
;; Inside, DE reads the stream and HL writes the output, for its
;; post-incrementing store; the two are swapped at the start and the end.
;;
;; zorez_depack_fast is 389 bytes, and the C entry below 10. In SM83
;; clock cycles (four to a machine cycle, 4194304 a second; libmgba's
;; count), from the test for a token's marker to the test for the next
;; one's:
;;   a literal                 36, and 12 more after each sixteenth in a
;;                             row: 36.75 for each literal of a stretch of
;;                             64 (zorez_depack: 40)
;;   an escape                 76 (zorez_depack: 84)
;;   a run of n, 2 to 251      148 + 8 * n: 76 to read the marker, the
;;                             count and the value and to test the count
;;                             for 00, 72 to jump into the stores (the
;;                             address worked out from the count, a PUSH
;;                             of it and a RET) and 8 for each byte;
;;                             2156 for 251, 8.59 for each byte of a run
;;                             of 251 (zorez_depack: 120 + 24 * n, 6144
;;                             for 251)
;;   an empty stream           280 from the CALL to the return, the two
;;                             swaps of DE and HL among them (zorez_depack:
;;                             96)
;; Every token costs less than with zorez_depack, a run of 23 or more less
;; than half as much; only the end marker, once a stream, costs more.
;; Against the floor of bench/floors.md (a literal 36, an escape 60, a run
;; of n the lesser of 120 + 8 * n and 52 + 32 * n, a stream's first 8
;; less): a literal 1.00 to 1.02, a run of 8 1.15 (212 for 184), a longer
;; one less, a run of 2 1.41 (164 for 116), an escape 1.27; the corpus of
;; real files 1.066 (bench/targets/sm83.sh). A run's 28 above its floor:
;; adding the count to the stores' address and carrying into its high
;; byte (24, where stores aligned in one page of ROM would need neither),
;; and putting the marker back into B (8, 4 of them in the floor). The
;; sz80 simulator (sz80 -t LR35902) counts Z80-like ticks instead: 25.75
;; a literal, 1.49 a byte of a run of 251.
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints. A token is read
;; whole before its bytes are written; at the end marker it reads the
;; byte after the 80 FF too, which the end marker's second half holds.
;;
;; From C (sdcc -msm83): zorez_depack_fast_sm83, declared in zorez_sm83.h
;; with __sdcccall(1), so that it is right under --sdcccall 0 and 1 alike:
;; the stream comes in DE, the destination in BC, and the end goes back in
;; BC; it changes every register.
;;
;; Build: the object goes to your own build folder (sdasgb without -o
;; writes no object, and says nothing):
;;   sdasgb -o build/zorez_depack_fast.rel <prefix>/share/zorez/sm83/zorez_depack_fast.s
;; It sits in _CODE; it runs from ROM and needs no RAM of its own: the
;; jump into the stores goes through the stack, as HL holds the output.
;; Not for video memory while the LCD is on: see zorez_depack_vram.s.

        .module zorez_depack_fast
        .area   _CODE

;; A run of n is stored by a RET to literals - n, n stores before their
;; end. The count FF, the end marker, lands here, at literals - 255, with
;; DE one past the byte after the 80 FF.
finish:
        dec     de              ; back to the end marker's second half
        jp      done
        .rept   251
        ld      (hl+), a
        .endm

;; The literal tests, each a read, the test for the marker and the store,
;; sixteen in a row. The first one's jump to marker has the offset 0x78,
;; which read as an instruction is LD A,B: an escape jumps onto that byte
;; to store B, the marker, with the first test's own store.
literals:
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        ld      a, (de)
        inc     de
        cp      a, b
        jr      z, marker
        ld      (hl+), a
        jr      literals

_zorez_depack_fast_sm83::
        ld      h, d            ; DE, BC as sdcc passes them, to HL, DE
        ld      l, e
        ld      d, b
        ld      e, c
        call    zorez_depack_fast
        ld      b, d            ; the end, where sdcc takes a pointer back
        ld      c, e
        ret

zorez_depack_fast::
        ld      a, h            ; DE reads, HL writes
        ld      h, d
        ld      d, a
        ld      a, l
        ld      l, e
        ld      e, a
        ld      b, #0x80        ; B holds the marker
        jr      literals

done:
        ld      a, h            ; back: DE = the end, HL = the stream
        ld      h, d
        ld      d, a
        ld      a, l
        ld      l, e
        ld      e, a
        ret

;; The two entries and done above fill exactly the room between the
;; literal tests and marker that gives the first test's jump its 0x78;
;; should they ever take more or less, sdasgb stops at the line below,
;; which it cannot read.
        .ifne   marker - (literals + 5 + 0x78)
        .error  the first literal test's offset to marker must be 0x78
        .endif
marker:
        ld      a, (de)         ; the count, 00 for an escape, FF at the end
        inc     de
        or      a, a
        jr      z, escape       ; 80 00: one 0x80
        cpl                     ; the stores begin n before literals:
        add     a, #<(literals + 1) ; at literals + 1 + (255 - n) - 256,
        ld      c, a            ; whose high byte is that of literals + 1,
        ld      a, #>(literals + 1 + 0x7f00) ; less one, plus the carry:
        adc     a, b            ; 0x7f and B's 0x80 make the 0xff
        ld      b, a
        push    bc              ; where the n stores begin
        ld      b, #0x80        ; the marker again
        ld      a, (de)         ; the value
        inc     de
        ret

escape = literals + 4           ; the first test's offset byte, LD A,B

;; SPDX-License-Identifier: Zlib
;; zorez_depack_fast: unpacks a ZOR-EZ stream on the Game Boy's SM83,
;; built for speed (sdasgb syntax; zorez_depack.s is the small one): eight
;; literal tests in a row, and each run of 6 or more stored by a jump into
;; 251 LD (HL+),A in a row.
;;
;; In:   HL = the packed stream
;;       DE = the destination
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; two bytes of stack used
;; Inside, DE reads the stream and HL writes the output, for its
;; post-incrementing store; the two are swapped at the start and the end.
;;
;; 360 bytes, and 10 for the C entry below. In SM83 clock cycles (four to
;; a machine cycle, 4194304 a second; libmgba's count), from the test for
;; a token's marker to the test for the next one's:
;;   a literal                 36, and 12 more after each eighth in a row:
;;                             37.50 for each literal of a stretch of 64
;;                             (zorez_depack: 40)
;;   an escape                 76 (zorez_depack: 84)
;;   a run of n, 2 to 5        120 + 24 * n, a loop of LD (HL+),A, DEC C and
;;                             JR NZ, as with zorez_depack
;;   a run of n, 6 to 251      200 + 8 * n: the jump into the stores (a PUSH
;;                             of its address and a RET) and 8 for each
;;                             byte; 2208 for 251, 8.80 for each byte of a
;;                             run of 251 (zorez_depack: 120 + 24 * n, 6144
;;                             for 251)
;;   an empty stream           184 from the CALL to the return, the two
;;                             swaps of DE and HL among them (zorez_depack:
;;                             96)
;; Every token costs at most what it costs with zorez_depack, a run of 6 or
;; more less, from 36 on less than half as much; only the end marker, once
;; a stream, costs more.
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints. A token is read
;; whole before its bytes are written.
;;
;; From C (sdcc -msm83): zorez_depack_fast_sm83, declared in zorez_sm83.h
;; with __sdcccall(1), so that it is right under --sdcccall 0 and 1 alike:
;; the stream comes in DE, the destination in BC, and the end goes back in
;; BC; it changes every register.
;;
;; Build: the object goes to your own build folder (sdasgb without -o
;; writes no object, and says nothing):
;;   sdasgb -o build/zorez_depack_fast.rel <prefix>/share/zorez/sm83/zorez_depack_fast.s
;; It sits in _CODE; it runs from ROM and needs no RAM of its own.
;; Not for video memory while the LCD is on: see zorez_depack_vram.s.

        .module zorez_depack_fast
        .area   _CODE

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
marker:
        ld      a, (de)         ; the count, 00 for an escape, FF at the end
        inc     de
        or      a, a
        jr      z, escape       ; 80 00: one 0x80
        inc     a               ; A = n + 1
        jr      z, done         ; 80 FF
        cp      a, #7
        jr      nc, long
        dec     a
        ld      c, a            ; a run of 2 to 5
        ld      a, (de)
        inc     de
short:
        ld      (hl+), a
        dec     c
        jr      nz, short
        jr      literals
escape:
        ld      a, b
        ld      (hl+), a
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
        jr      literals
done:
        ld      a, h            ; back: DE = the end, HL = the stream
        ld      h, d
        ld      d, a
        ld      a, l
        ld      l, e
        ld      e, a
        ret
long:                           ; a run of n, 6 to 251, A = n + 1: the
        cpl                     ; stores begin n before stored, at
        add     a, #<(stored + 2) ; stored + 2 + (255 - A) - 256
        ld      c, a
        ld      a, #>(stored + 2)
        adc     a, #0xff
        ld      b, a
        push    bc              ; where the n stores begin
        ld      a, (de)         ; the value
        inc     de
        ret
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
        ld      (hl+), a
stored:
        ld      b, #0x80
        jp      literals

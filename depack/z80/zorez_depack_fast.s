;; SPDX-License-Identifier: Zlib
;; zorez_depack_fast: unpacks a ZOR-EZ stream on the Z80, built for speed
;; (sdasz80 syntax; zorez_depack.s is the small one).
;;
;; In:   HL = the packed stream
;;       DE = the destination
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; IX, IY and the shadow registers kept;
;;       no stack used besides the return address
;;
;; 119 bytes. What each token costs, in T-states (the sz80 simulator's
;; counts, which for every instruction used here are Zilog's), from the
;; test for its marker to the test for the next token's:
;;   a stretch of k literals   30 * k + 10 * (k / 8, rounded down): eight
;;                             CP (HL) / JR Z / LDI in a row, 30 each, and
;;                             a JP back; 31.25 for each literal of a
;;                             stretch of 64
;;   a run of n, 2 to 128      90 + 19.5 * n when n is even, 78.5 + 19.5 * n
;;                             when it is odd: the count halved into B, the
;;                             odd byte stored first, then pairs of
;;                             LD (DE),A / INC DE under DJNZ
;;   a run of n, 129 to 251    170.125 + 14.625 * n to 208 + 14.625 * n:
;;                             blocks of eight stores under DJNZ, the last
;;                             2 to 9 bytes in pairs; 2086 for 129, 3841
;;                             for 251, 15.30 for each byte of a run of 251
;;   an escape                 78: one CP (HL) sorts the count by sign and
;;                             borrow and leaves the marker in A to store
;;   the end marker            82, to the return
;; Every token but the end marker costs less than with zorez_depack
;; (105 + 20 * n for a run, 42 a literal, 83 an escape): a run of 2 takes
;; 129 instead of 145, a stretch of 64 literals 2000 instead of 2688, an
;; escape 78 instead of 83. The end marker, met once a stream, takes 29
;; more (82 against 53): a test for it ahead of the others would cost
;; every run 9 or more.
;; Which to pick: this one wherever its 119 bytes fit. On the corpus of
;; real files that bench/targets/z80.sh measures it takes 0.75 (C-BIOS
;; and Spectrum ROMs, a compiled program) to 0.85 (console fonts, whose
;; runs are short) of zorez_depack's T-states, 24.3 T-states an output
;; byte in the geometric mean against 31.1; zorez_depack, 87 bytes
;; smaller, is for where bytes count more than time.
;;
;; Build it into your own build folder, never beside the installed source:
;;   sdasz80 -o <build>/zorez_depack_fast.rel <prefix>/share/zorez/z80/zorez_depack_fast.s
;; From C (sdcc's default calling convention, which passes these in HL and
;; DE and returns in DE):
;;   unsigned char *zorez_depack_fast_z80(const unsigned char *src, unsigned char *dst);
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints, since each token
;; is read whole before its first byte is written and the end marker is
;; read after the last one.

        .module zorez_depack_fast
        .area   _CODE

marker:                         ; HL at a marker, A = 80
        inc     hl
        cp      (hl)            ; 80 less the count tells the tokens apart:
        jp      p, short        ; 02 to 80 leave no sign, a run of 128 or less
        jr      c, other        ; 81 to FF a borrow, a longer run or the end
        inc     hl              ; 00 alone a sign and no borrow: an escape,
        ld      (de), a         ; one 0x80, which A holds
        inc     de
        jp      literals
short:                          ; a run of 2 to 128; the CP left no borrow
        ld      a, (hl)         ; n
        inc     hl
        rra                     ; A = n / 2, the carry = n odd
        ld      b, a            ; passes through the pair, at least one
        ld      a, (hl)         ; the value
        inc     hl
        jr      nc, pair
single:                         ; the odd byte
        ld      (de), a
        inc     de
pair:
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        djnz    pair
_zorez_depack_fast_z80::
zorez_depack_fast::
next:
        ld      a, #0x80        ; A holds the marker while literals go by
literals:
        cp      (hl)
        jr      z, marker
        ldi                     ; the literal; BC is of no use here
        cp      (hl)
        jr      z, marker
        ldi
        cp      (hl)
        jr      z, marker
        ldi
        cp      (hl)
        jr      z, marker
        ldi
        cp      (hl)
        jr      z, marker
        ldi
        cp      (hl)
        jr      z, marker
        ldi
        cp      (hl)
        jr      z, marker
        ldi
        cp      (hl)
        jr      z, marker
        ldi
        jp      literals
other:
        ld      a, (hl)         ; the count, FF at the end
        inc     hl
        inc     a
        ret     z               ; 80 FF: done
        sub     #3              ; a run of n = 129 to 251: A = n - 2
        ld      c, a
        rrca
        rrca
        rrca
        and     #0x1f
        ld      b, a            ; (n - 2) / 8 blocks of eight
        ld      a, c
        and     #7
        add     a, #2           ; the rest, 2 to 9, for the pairs
        rra                     ; the carry = the rest odd
        ld      c, a            ; passes through the pair
        ld      a, (hl)         ; the value
        inc     hl
block:
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        djnz    block
        ld      b, c
        jr      c, single
        jr      pair

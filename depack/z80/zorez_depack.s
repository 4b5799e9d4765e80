;; SPDX-License-Identifier: Zlib
;; zorez_depack: unpacks a ZOR-EZ stream on the Z80 (sdasz80 syntax).
;;
;; In:   HL = the packed stream
;;       DE = the destination
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; IX, IY and the shadow registers kept;
;;       two bytes of stack used besides the return address
;;
;; 32 bytes. What each token costs, in T-states (the sz80 simulator's
;; counts, which are Zilog's but for LDIR: sz80 counts 20 a byte and 17
;; for the last, Zilog 21 and 16), from the test for its marker to the
;; test for the next token's:
;;   a stretch of k literals   42 * k: CP (HL) / JR Z / LDI / JR; 42.00 for
;;                             each literal of a stretch of 64
;;   a run of n                105 + 20 * n (Zilog: 102 + 21 * n): the first
;;                             byte copied, the rest by an overlapping
;;                             LDIR; 20.42 for each byte of a run of 251
;;   an escape                 83
;; Which to pick: zorez_depack_fast is faster on every token but the end
;; marker, met once (82 against 53), and takes 0.75 to 0.85 of this one's
;; T-states on the corpus of real files that bench/targets/z80.sh
;; measures; this one is for where its 87 bytes fewer count more than time.
;; From C (sdcc's default calling convention, which passes these in HL and
;; DE and returns in DE):
;;   unsigned char *zorez_depack_z80(const unsigned char *src, unsigned char *dst);
;;
;; zorez_depack_z80.h beside this file declares it so, naming that
;; convention, __sdcccall(1): it serves --sdcccall 0 and 1 alike.
;; Build: assemble this file into your own build folder and link the
;; object with the program:
;;   sdasz80 -o build/zorez_depack.rel <prefix>/share/zorez/z80/zorez_depack.s
;;   sdcc -mz80 -I <prefix>/share/zorez/z80 main.c build/zorez_depack.rel
;; or, from assembly, sdldz80 with build/zorez_depack.rel among the
;; objects. sdasz80 without -o writes no object and says nothing, and -o
;; without a name writes it beside this file, which may be read-only.
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints.

        .module zorez_depack
        .area   _CODE

escape:                         ; 80 00: one 0x80, which A holds
        ld      (de), a
        inc     de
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
        ld      c, (hl)         ; run length, 00 for an escape, FF at the end
        inc     hl
        inc     c
        ret     z               ; 80 FF: done
        dec     c
        jr      z, escape
        ld      b, #0           ; BC = run length
        ldi                     ; the run's first byte; BC = length - 1
        push    hl
        ld      h, d            ; the rest copies the byte just written
        ld      l, e
        dec     hl
        ldir
        pop     hl
        jr      literal

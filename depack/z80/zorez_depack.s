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
;; 32 bytes. 42 T-states for each literal; a run of n bytes takes
;; 144 + 21 * (n - 2) by Zilog's timings, some 21.4 for each byte of a run
;; of 251 (the sz80 simulator counts 20.4: its LDIR takes 20 a byte).
;; From C (sdcc's default calling convention, which passes these in HL and
;; DE and returns in DE):
;;   unsigned char *zorez_depack_z80(const unsigned char *src, unsigned char *dst);
;;
;; zorez_depack_z80.h beside this file declares it so, naming that
;; convention, __sdcccall(1): it serves --sdcccall 0 and 1 alike.
;; Build: assemble this file into your own build folder and link the
;; object with the program (here installed in /usr/share/zorez/z80):
;;   sdasz80 -o build/zorez_depack.rel /usr/share/zorez/z80/zorez_depack.s
;;   sdcc -mz80 -I /usr/share/zorez/z80 main.c build/zorez_depack.rel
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

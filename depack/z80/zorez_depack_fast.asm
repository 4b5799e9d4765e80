;; SPDX-License-Identifier: Zlib
;; zorez_depack_fast: unpacks a ZOR-EZ stream on the Z80, built for speed
;; (Zilog syntax for pasmo, z80asm and the like; zorez_depack.asm is the
;; small one).
;;
;; In:   HL = the packed stream
;;       DE = the destination
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; IX, IY and the shadow registers kept;
;;       two bytes of stack used besides the return address
;;
;; 126 bytes. 31.25 T-states for each literal: eight CP (HL) / JR Z / LDI
;; in a row, 30 each, and a JP back. A run fills with sixteen LD (DE),A /
;; INC DE in a row, entered part-way so that the passes through them come
;; out even, 13 T-states a byte; with the token read and the entry worked
;; out, 14.67 for each byte of a run of 251. These are the sz80 simulator's
;; counts, which for every instruction used here are Zilog's.
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints, since each token
;; is read whole before its first byte is written and the end marker is
;; read after the last one.
;;
;; The twin of zorez_depack_fast.s, which sdasz80 assembles: the tests
;; check that both give the same machine code. Its labels other than
;; zorez_depack_fast begin with zorez_depack_fast_, as these assemblers
;; keep one name space for all included files. No ORG: it runs wherever it
;; lands.

zorez_depack_fast:
zorez_depack_fast_next:
        ld      a, 0x80         ; A holds the marker while literals go by
zorez_depack_fast_literals:
        cp      (hl)
        jr      z, zorez_depack_fast_marker
        ldi                     ; the literal; BC is of no use here
        cp      (hl)
        jr      z, zorez_depack_fast_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_fast_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_fast_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_fast_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_fast_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_fast_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_fast_marker
        ldi
        jp      zorez_depack_fast_literals
zorez_depack_fast_marker:
        inc     hl
        ld      a, (hl)         ; run length, 00 for an escape, FF at the end
        inc     hl
        inc     a
        ret     z               ; 80 FF: done
        dec     a
        jr      nz, zorez_depack_fast_run
        ld      a, 0x80         ; 80 00: one 0x80
        ld      (de), a
        inc     de
        jp      zorez_depack_fast_literals
zorez_depack_fast_run:          ; A = n, 2 to 251; HL at the run's value
        ld      b, a
        neg
        and     15              ; the stores to skip: (16 - n % 16) % 16
        add     a, a            ; two bytes each
        ld      c, (hl)         ; the value
        inc     hl
        push    hl              ; the stream, past the token
        ld      hl, zorez_depack_fast_fill
        add     a, l
        ld      l, a
        adc     a, h
        sub     l
        ld      h, a            ; HL = where the fill starts
        ld      a, b
        add     a, 15           ; passes through the 16: (n + 15) / 16
        rra                     ; the carry is the sum's ninth bit
        rrca
        rrca
        rrca
        and     0x1f
        ld      b, a
        ld      a, c
        jp      (hl)
zorez_depack_fast_fill:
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
        djnz    zorez_depack_fast_fill
        pop     hl
        jr      zorez_depack_fast_next

;; SPDX-License-Identifier: Zlib
;; zorez_depack: unpacks a ZOR-EZ stream on the Z80 (Zilog syntax for
;; pasmo, z80asm and the like).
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
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints.
;;
;; Build: include it in the program's source (include "zorez_depack.asm"),
;; with pasmo (pasmo --bin main.asm build/main.bin) or z80asm
;; (z80asm -o build/main.bin main.asm); both write only the output named.
;;
;; The twin of zorez_depack.s, which sdasz80 assembles: the tests check
;; that both give the same machine code. Its labels other than zorez_depack
;; begin with zorez_depack_, as these assemblers keep one name space for
;; all included files. No ORG: it runs wherever it lands.

zorez_depack_escape:            ; 80 00: one 0x80, which A holds
        ld      (de), a
        inc     de
zorez_depack:
        ld      a, 0x80         ; A holds the marker while literals go by
zorez_depack_literal:
        cp      (hl)
        jr      z, zorez_depack_marker
        ldi                     ; the literal; BC is of no use here
        jr      zorez_depack_literal
zorez_depack_marker:
        inc     hl
        ld      c, (hl)         ; run length, 00 for an escape, FF at the end
        inc     hl
        inc     c
        ret     z               ; 80 FF: done
        dec     c
        jr      z, zorez_depack_escape
        ld      b, 0            ; BC = run length
        ldi                     ; the run's first byte; BC = length - 1
        push    hl
        ld      h, d            ; the rest copies the byte just written
        ld      l, e
        dec     hl
        ldir
        pop     hl
        jr      zorez_depack_literal

;; SPDX-License-Identifier: Zlib
;; zorez_depack_turbo: unpacks a ZOR-EZ stream on the Z80 as fast as it
;; goes, for callers whose interrupts are off: it fills runs of 11 or more
;; with PUSH (sdasz80 syntax; zorez_depack_fast.s needs no such care).
;;
;; In:   HL = the packed stream
;;       DE = the destination
;;       interrupts off (DI) for the whole call: while a run is filled the
;;       stack pointer lies inside the destination, where an interrupt
;;       would push its return address over the output. An NMI cannot be
;;       turned off: a machine that may raise one cannot use this routine.
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; IX, IY and the shadow registers kept
;; Stack: 4 bytes besides the return address (IX and IY, pushed at the
;;       start and popped at the end). Meanwhile IX holds the stack pointer
;;       as it was after those pushes; for each run of 11 or more SP is set
;;       to one past the run, the run is filled downwards with PUSH BC, and
;;       SP is set back from IX (LD SP, IX) before the next token is read.
;;       No self-modifying code: it runs from ROM.
;;
;; 261 bytes. What each token costs, in T-states (the sz80 simulator's
;; counts, which for every instruction used here are Zilog's), from the
;; test for its marker to the test for the next token's:
;;   a stretch of k literals   as zorez_depack_fast, 30 * k + 10 * (k / 8,
;;                             rounded down); 31.25 for each literal of a
;;                             stretch of 64
;;   a run of n, 2 to 10       18 more than zorez_depack_fast: the test
;;                             that sends longer runs to the stack fill
;;                             (CP, JR) and an SRL where it has an RRA; 108 + 19.5 * n
;;                             when n is even, 96.5 + 19.5 * n when odd
;;   a run of n, 11 to 128     236 + 5.5 * n when n is even, 230.5 + 5.5 * n
;;                             when odd: SP set to one past the run, a jump
;;                             into 125 PUSH BC for n / 2 of them, the first
;;                             byte stored alone beforehand
;;   a run of n, 129 to 251    244 + 5.5 * n when n is even, 238.5 + 5.5 * n
;;                             when odd; 1619 for 251, 6.45 for each byte of
;;                             a run of 251 (zorez_depack_fast: 15.30)
;;   an escape                 78, as zorez_depack_fast
;;   an empty stream           214 from the CALL to the return, as
;;                             bench/targets/z80.sh times it
;;                             (zorez_depack_fast: 106): 69 for the start,
;;                             which pushes IX and IY and keeps SP in IX,
;;                             and 39 more at the end marker, which pops
;;                             them; met once a stream
;; Every token costs at most what it costs with zorez_depack_fast but a run
;; of 2 to 10 and the end marker; from 11 on a run costs less, from 46 on
;; less than half as much.
;;
;; Build it into your own build folder, never beside the installed source:
;;   sdasz80 -o <build>/zorez_depack_turbo.rel <prefix>/share/zorez/z80/zorez_depack_turbo.s
;; From C, declared in zorez_depack_z80.h for either sdcc calling
;; convention (it takes HL and DE and returns DE):
;;   unsigned char *zorez_depack_turbo_z80(const unsigned char *src, unsigned char *dst);
;; with the interrupts off around the call (__asm di __endasm; ... ei).
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints, since each token
;; is read whole before its first byte is written (a run's value is read
;; again after its first byte is stored, which the margin keeps clear of
;; it or which is that value itself) and the end marker is read after the
;; last one.

        .module zorez_depack_turbo
        .area   _CODE

zorez_depack_turbo::
_zorez_depack_turbo_z80::
        push    ix
        push    iy
        ld      ix, #0
        add     ix, sp          ; where the stack pointer goes back to
        jp      next
marker:                         ; HL at a marker, A = 80
        inc     hl
        cp      (hl)            ; 80 less the count tells the tokens apart:
        jp      p, short        ; 02 to 80 leave no sign, a run of 128 or less
        jr      c, other        ; 81 to FF a borrow, a longer run or the end
        inc     hl              ; 00 alone a sign and no borrow: an escape,
        ld      (de), a         ; one 0x80, which A holds
        inc     de
        jp      literals
short:                          ; a run of 2 to 128
        ld      a, (hl)         ; n
        inc     hl
        cp      #11
        jr      nc, fill        ; 11 or more: the stack fills it
        srl     a               ; A = n / 2, the carry = n odd
        ld      b, a            ; passes through the pair, at least one
        ld      a, (hl)         ; the value
        inc     hl
        jr      nc, pair
        ld      (de), a         ; the odd byte
        inc     de
pair:
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        djnz    pair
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
done:
        pop     iy
        pop     ix
        ret
other:
        ld      a, (hl)         ; the count, FF at the end
        inc     hl
        inc     a
        jr      z, done         ; 80 FF: done
        dec     a               ; a run of 129 to 251
fill:                           ; A = n, 11 to 251; HL at the value
        ld      c, a
        ld      a, (hl)
        ld      (de), a         ; the first byte, which the pairs below
        ex      de, hl          ; leave out when n is odd
        ld      b, #0
        add     hl, bc          ; one past the run
        ld      sp, hl          ; the pairs go below it, the last first
        ld      a, c
        srl     a               ; the pairs, 5 to 125
        cpl
        ld      c, a
        ld      b, #0xff        ; BC = -1 - the pairs
        ld      iy, #pushed + 1
        add     iy, bc          ; that many PUSHes before pushed
        ex      de, hl          ; DE = one past the run, HL at the value
        ld      a, (hl)
        inc     hl
        ld      b, a
        ld      c, a
        jp      (iy)
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
        push    bc
pushed:
        ld      sp, ix          ; the caller's stack again
        jp      next

;; SPDX-License-Identifier: Zlib
;; zorez_depack_turbo: unpacks a ZOR-EZ stream on the Z80 as fast as it
;; goes, for callers whose interrupts are off: it fills runs of 8 or more
;; with PUSH (Zilog syntax for pasmo, z80asm and the like;
;; zorez_depack_fast.asm needs no such care).
;;
;; In:   HL = the packed stream
;;       DE = the destination
;;       interrupts off (DI) for the whole call: from the first run of 8 or
;;       more to the end marker the stack pointer lies inside the
;;       destination, where an interrupt would push its return address over
;;       the output. An NMI cannot be turned off: a machine that may raise
;;       one cannot use this routine.
;; Out:  DE = one past the last byte written
;;       HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, C, F changed; IX, IY and the shadow registers kept
;; Stack: 4 bytes besides the return address (IX and IY, pushed at the
;;       start and popped at the end). Meanwhile IX holds the stack pointer
;;       as it was after those pushes and IY the jump into the pushes; for
;;       each run of 8 or more SP is set to one past the run (to its last
;;       byte when n is odd, which an LDI copies from the value after the
;;       pushes) and the run is filled downwards with PUSH BC. SP is left
;;       there, as nothing between two runs uses the stack, and set back
;;       from IX (LD SP, IX) at the end marker, before IY and IX are popped.
;;       No self-modifying code: it runs from ROM.
;;
;; 422 bytes. Two blocks of 125 PUSH BC among them, one for the even runs
;; and one for the odd ones. What each token costs, in T-states (the sz80
;; simulator's counts, which for every instruction used here are Zilog's),
;; from the test for its marker to the test for the next token's:
;;   a stretch of k literals   as zorez_depack_fast, 30 * k + 10 * (k / 8,
;;                             rounded down); 31.25 for each literal of a
;;                             stretch of 64
;;   a run of n, 2 to 7        8 more than zorez_depack_fast, as the count
;;                             is read and sorted once for all tokens (LD,
;;                             CP #8, JR, OR, JR) where the fast one sorts
;;                             it by the sign of one CP (HL) and reads it
;;                             after: 98 + 19.5 * n when n is even,
;;                             86.5 + 19.5 * n when odd
;;   a run of n, 8 to 251      176 + 5.5 * n when n is even, 179.5 + 5.5 * n
;;                             when odd: the count's low bit picks the
;;                             block, SP is set to one past the pairs, a
;;                             jump through IY runs n / 2 PUSH BC, an odd
;;                             run's last byte is copied by an LDI that
;;                             also steps past the value, and the literal
;;                             loop's first test follows; 220 for 8, 1560
;;                             for 251, 6.22 for each byte of a run of 251
;;                             (zorez_depack_fast: 15.30)
;;   an escape                 98, 20 more than zorez_depack_fast: it is
;;                             sorted after the runs of 2 to 7 and stores a
;;                             0x80 that A no longer holds
;;   an empty stream           346 from the CALL to the return, as
;;                             bench/targets/z80.sh times it
;;                             (zorez_depack_fast: 106): 69 for the start,
;;                             which pushes IX and IY and keeps SP in IX,
;;                             the end marker's FF taken as an odd count
;;                             whose jump lands on a JR to the end, which
;;                             puts DE back (SP and DE were set 254 past
;;                             the output, nothing written), SP back and
;;                             pops IX and IY; met once a stream, it costs
;;                             129 more than a test of its own for FF,
;;                             which would cost each odd run of 9 or more
;;                             14
;; Every token costs at most what it costs with zorez_depack_fast but a run
;; of 2 to 7, an escape and the end marker; from 8 on a run costs less,
;; from 34 on less than half as much (and at 32, not at 33).
;; Against the floor of bench/floors.md (the lesser of 81 + 13 * n and
;; 158 + 5.5 * n for a run of n, the latter a stack fill's with the
;; register moves it forces on any routine: the jump through IY, the sum
;; in HL and BC, A set back to the marker) a run is within 1.2 times from
;; 8 on, 1.19 times for 8, 1.07 for 16, 1.05 for 32.
;; What the stack fill's floor leaves out costs 18 T-states a run of 8 or
;; more when n is even: three tests where the floor counts one (the runs
;; of 2 to 7 sorted from the longer ones, with a JR taken, then the even
;; runs from the odd ones and the end marker: 20 more), less 2 for a JP Z
;; in the place of a JR Z.
;; An odd run costs 3.5 more than an even one: the JR not taken there (5
;; less), the count made even (4) and its last byte stored by an LDI in
;; the place of the floor's INC HL and half a PUSH (4.5 more).
;;
;; From C, sdcc's programs take zorez_depack_turbo.s, whose prototype
;; zorez_depack_z80.h declares; here the interrupts go off around the call:
;;         di
;;         call    zorez_depack_turbo
;;         ei
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints, since each token
;; is read whole before its first byte is written (an odd run's value is
;; read again, by the LDI that stores its last byte, after the pushes,
;; which the margin keeps clear of it or which write that value itself)
;; and the end marker is read after the last one.

;;
;; The twin of zorez_depack_turbo.s, which sdasz80 assembles: the tests
;; check that both give the same machine code. Its labels other than
;; zorez_depack_turbo begin with zorez_depack_turbo_, as these assemblers
;; keep one name space for all included files. No ORG: it runs wherever it
;; lands.

zorez_depack_turbo:
        push    ix
        push    iy
        ld      ix, 0
        add     ix, sp          ; where the stack pointer goes back to
        jp      zorez_depack_turbo_next
zorez_depack_turbo_marker:      ; HL at a marker, A = 80
        inc     hl
        ld      a, (hl)         ; the count
        cp      8
        jr      nc, zorez_depack_turbo_long ; 8 to 251, or FF at the end
        or      a
        jr      z, zorez_depack_turbo_escape ; 00: an escape
        inc     hl              ; a run of 2 to 7, and no carry
        rra                     ; A = n / 2, the carry = n odd
        ld      b, a            ; passes through the pair, at least one
        ld      a, (hl)         ; the value
        inc     hl
        jr      nc, zorez_depack_turbo_pair
        ld      (de), a         ; the odd byte
        inc     de
zorez_depack_turbo_pair:
        ld      (de), a
        inc     de
        ld      (de), a
        inc     de
        djnz    zorez_depack_turbo_pair
zorez_depack_turbo_next:
        ld      a, 0x80         ; A holds the marker while literals go by
zorez_depack_turbo_literals:
        cp      (hl)
        jr      z, zorez_depack_turbo_marker
        ldi                     ; the literal; BC is of no use here
        cp      (hl)
        jr      z, zorez_depack_turbo_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_turbo_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_turbo_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_turbo_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_turbo_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_turbo_marker
        ldi
        cp      (hl)
        jr      z, zorez_depack_turbo_marker
        ldi
        jp      zorez_depack_turbo_literals
zorez_depack_turbo_escape:      ; 80 00: one 0x80
        inc     hl
        ld      a, 0x80
        ld      (de), a
        inc     de
        jp      zorez_depack_turbo_literals
zorez_depack_turbo_done:        ; 80 FF, through the odd jump: DE is 254
        ex      de, hl          ; past the output, SP too
        ld      bc, -254
        add     hl, bc
        ex      de, hl          ; one past the output again
        ld      sp, ix          ; the caller's stack again
        pop     iy
        pop     ix
        ret
zorez_depack_turbo_long:        ; A = the count, 8 to FF; no carry
        inc     hl              ; HL at the value
        ld      c, a
        rra                     ; A = n / 2, the carry = n odd
        jr      nc, zorez_depack_turbo_even
                                ; an odd n, 9 to 251, or FF at the end
        cpl                     ; 0xFF - n / 2, the pairs below the last byte
        dec     c               ; BC = n - 1, the pairs' bytes
        ld      b, 0
        ex      de, hl
        add     hl, bc          ; the run's last byte
        ld      sp, hl          ; the pairs go below it, the last first
        ex      de, hl          ; DE = the last byte, HL at the value
        ld      c, a
        ld      iy, zorez_depack_turbo_odd_pushed - 0xff
        add     iy, bc          ; n / 2 PUSHes before odd_pushed; for FF,
        ld      b, (hl)         ; n / 2 = 0x7F, the JR two bytes before them
        ld      c, b
        jp      (iy)
zorez_depack_turbo_even:        ; an even n, 8 to 250
        cpl                     ; 0xFF - n / 2
        ld      b, 0
        ex      de, hl
        add     hl, bc          ; one past the run
        ld      sp, hl
        ex      de, hl          ; DE = one past the run, HL at the value
        ld      c, a
        ld      iy, zorez_depack_turbo_pushed - 0xff
        add     iy, bc          ; n / 2 PUSHes before pushed
        ld      b, (hl)
        ld      c, b
        inc     hl
        jp      (iy)
zorez_depack_turbo_end:         ; 80 FF: the jump of an odd count lands here
        jr      zorez_depack_turbo_done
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
zorez_depack_turbo_odd_pushed:
        ldi                     ; the last byte, copied from the value, which
                                ; the pushes leave as it was or set to itself
        ld      a, 0x80         ; the first test of the literal loop
        cp      (hl)
        jp      z, zorez_depack_turbo_marker
        ldi
        jp      zorez_depack_turbo_literals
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
zorez_depack_turbo_pushed:      ; SP stays in the output until the end marker
        ld      a, 0x80         ; the first test of the literal loop, which
        cp      (hl)            ; the pushes run into
        jp      z, zorez_depack_turbo_marker
        ldi
        jp      zorez_depack_turbo_literals

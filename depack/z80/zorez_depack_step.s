;; SPDX-License-Identifier: Zlib
;; zorez_depack_step: unpacks a ZOR-EZ stream on the Z80 a slice at a time,
;; at most N bytes a call, so that a game can spread the work over frames
;; (sdasz80 syntax). Beside it, zorez_depack.s unpacks all in one call.
;;
;; The state: a block of 6 bytes that the caller owns (ZOREZ_Z80_STATE_SIZE
;; in zorez_depack_z80.h); between calls it must be left as it is:
;;   +0 word  the next stream byte to read
;;   +2 word  the next destination byte
;;   +4 byte  bytes of a run still to write, 0: none
;;   +5 byte  that run's byte
;;
;; zorez_depack_begin sets the state up; it writes nothing else.
;;   In:   HL = the state, DE = the packed stream, BC = the destination
;;   Out:  HL = the state + 4; A and F kept, nothing else changed
;;
;; zorez_depack_step writes at most N bytes (0 to 65535) and says whether
;; the stream is done. It may stop inside a run or between the two bytes
;; of a token; the next call goes on exactly there.
;;   In:   HL = the state, DE = N
;;   Out:  A = 1 and Z clear once the stream is done, A = 0 and Z set
;;         while bytes remain; the state updated
;;         B, C, D, E, H, L, F changed; IX, IY and the shadow registers
;;         kept; six bytes of stack used besides the return address
;;
;; The end rule: a step returns done in the call that writes the last
;; byte: when its budget runs out exactly at a token boundary it looks at
;; the next token, and if that is the end marker it takes it and returns
;; done. So an output of S bytes takes exactly ceil(S / N) calls of budget
;; N (one call for an empty stream), and a call of budget 0 writes nothing
;; and returns done only when the next token is the end marker. Once done,
;; further calls write nothing and return done again. (1 KiB at
;; N = 64 takes 16 calls; the 16th returns done.)
;;
;; 189 bytes in all. In the sz80 simulator's T-states (Zilog's but for
;; LDIR: sz80 counts 20 a byte and 17 for the last, Zilog 21 and 16),
;; within one call: 40.00 a literal, 21.28 a byte of a run of 251 and
;; 413.00 a call (the CALL included) besides the bytes it writes;
;; zorez_depack takes 42.00 a literal and 20.42 a byte of a run of 251.
;; Over the benchmark's corpus of real files (bench/targets/z80.sh),
;; called with N = 255 until done: 41.0 T-states an output byte, geometric
;; mean, against 31.1 for zorez_depack.
;;
;; From C (sdcc), declared in zorez_depack_z80.h:
;;   void zorez_depack_begin_z80(zorez_z80_state *state, const unsigned char *src,
;;                               unsigned char *dst) __sdcccall(0);
;;   unsigned char zorez_depack_step_z80(zorez_z80_state *state, unsigned int n) __sdcccall(1);
;; Each names its convention, so both serve --sdcccall 0 and 1 alike.
;;
;; Build: assemble this file into your own build folder and link the
;; object with the program:
;;   sdasz80 -o build/zorez_depack_step.rel <prefix>/share/zorez/z80/zorez_depack_step.s
;;
;; It trusts the stream and stops at the first 80 FF. In place: the packed
;; data may lie at the end of the destination area when it sticks out past
;; that area's end by the margin that zorez-unpack prints, as for
;; zorez_depack: a token is read before its bytes are written.

        .module zorez_depack_step
        .area   _CODE

;; The C entry of the stack convention: the state, the stream and the
;; destination on the stack, which the caller takes off.
_zorez_depack_begin_z80::
        ld      hl, #7
        add     hl, sp
        ld      b, (hl)
        dec     hl
        ld      c, (hl)         ; BC: the destination
        dec     hl
        ld      d, (hl)
        dec     hl
        ld      e, (hl)         ; DE: the stream
        dec     hl
        ld      a, (hl)
        dec     hl
        ld      l, (hl)
        ld      h, a            ; HL: the state
zorez_depack_begin::
        ld      (hl), e
        inc     hl
        ld      (hl), d
        inc     hl
        ld      (hl), c
        inc     hl
        ld      (hl), b
        inc     hl
        ld      (hl), #0        ; no run under way
        ret

_zorez_depack_step_z80::
zorez_depack_step::
        push    ix
        push    hl
        pop     ix              ; IX: the state
        ld      b, d
        ld      c, e            ; BC: what this call may still write
        ld      l, 0 (ix)
        ld      h, 1 (ix)       ; HL: the stream
        ld      e, 2 (ix)
        ld      d, 3 (ix)       ; DE: the destination
        ld      a, b
        or      c
        jr      z, spent        ; N is 0
        ld      a, 4 (ix)
        or      a
        jr      nz, resume      ; a run under way
        ld      a, #0x80
        jr      literal
next:                           ; at a token
        ld      a, b
        or      c
        jr      z, spent
        ld      a, #0x80        ; A holds the marker while literals go by
literal:
        cp      (hl)
        jr      z, marker
        ldi                     ; the literal; BC counts down
        jp      pe, literal     ; until BC is 0
spent:                          ; N written: the end marker next?
        ld      a, 4 (ix)
        or      a
        jr      nz, pause       ; no: inside a run
        ld      a, #0x80
        cp      (hl)
        jr      nz, pause
        inc     hl
        ld      a, (hl)
        dec     hl
        inc     a
        jr      z, done         ; 80 FF
pause:
        xor     a
        jr      save
marker:
        inc     hl
        ld      a, (hl)         ; run length, 00 for an escape, FF at the end
        inc     a
        jr      z, end
        inc     hl
        dec     a
        jr      nz, run
        ld      a, #0x80        ; 80 00: one 0x80
        ld      (de), a
        inc     de
        dec     bc
        jr      next
run:
        ld      4 (ix), a       ; all of the run to write
        ld      a, (hl)
        inc     hl
        ld      5 (ix), a       ; its byte
resume:                         ; BC is not 0
        ld      a, b
        or      a
        ld      a, 4 (ix)       ; A: what is left of the run
        jr      nz, whole       ; 256 or more may be written
        cp      c
        jr      c, whole
        jr      z, whole
        sub     c               ; more than this call may write:
        ld      4 (ix), a       ; the rest, for a later call
        ld      a, c
        jr      fill
whole:
        ld      4 (ix), #0
fill:                           ; A: bytes to write, 1 to BC
        push    hl              ; the stream
        ld      l, a
        ld      a, c
        sub     l
        ld      c, a
        jr      nc, 1$
        dec     b
1$:     push    bc              ; what may be written after the run
        ld      b, #0
        ld      c, l
        ld      a, 5 (ix)
        ld      (de), a         ; the first byte
        inc     de
        dec     c
        jr      z, 2$
        ld      h, d            ; the rest copies the byte just written
        ld      l, e
        dec     hl
        ldir
2$:     pop     bc
        pop     hl
        jr      next
end:
        dec     hl              ; at the end marker, where later calls meet it
done:
        ld      a, #1
save:
        ld      0 (ix), l
        ld      1 (ix), h
        ld      2 (ix), e
        ld      3 (ix), d
        pop     ix
        or      a
        ret

;; SPDX-License-Identifier: Zlib
;; zorez_depack_step: unpacks a ZOR-EZ stream on the Game Boy's SM83 a
;; slice at a time, at most N bytes a call, into ordinary memory (WRAM,
;; HRAM, cartridge RAM, or video memory with the LCD off), so that a game
;; can spread the work over frames (sdasgb syntax). Beside it,
;; zorez_depack.s unpacks all in one call, and zorez_depack_vram.s holds
;; the resumable form for video memory with the LCD on, which keeps the
;; same state and the same rule.
;;
;; The state: a block of 6 bytes that the caller owns (ZOREZ_SM83_STATE_SIZE
;; in zorez_sm83.h); between calls it must be left as it is:
;;   +0 word  the next stream byte to read
;;   +2 word  the next destination byte
;;   +4 byte  bytes of a run still to write, 0: none
;;   +5 byte  that run's byte
;;
;; zorez_depack_begin sets the state up; it writes nothing else.
;;   In:   HL = the state, DE = the packed stream, BC = the destination
;;   Out:  HL = the state + 4; A and F kept, nothing else changed
;;
;; zorez_depack_step writes at most N bytes (0 to 255) and says whether the
;; stream is done. It may stop inside a run or between the two bytes of a
;; token; the next call goes on exactly there.
;;   In:   DE = the state, A = N
;;   Out:  A = 1 and Z clear once the stream is done, A = 0 and Z set
;;         while bytes remain; the state updated
;;         B, C, D, E, H, L, F changed; six bytes of stack used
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
;; 179 bytes in all. In SM83 clock cycles (4194304 a second; libmgba's
;; count), called with N = 255 until done: 56.00 a literal, 27.12 a byte
;; of a run of 251 and 512.00 a call (the CALL included) besides the bytes
;; it writes; zorez_depack takes 40 a literal and 24 a byte of a run.
;; Over the benchmark's corpus of real files (bench/targets/sm83.sh): 44.2
;; cycles an output byte, geometric mean, against 34.1 for zorez_depack.
;; In the sz80 simulator's ticks (sz80 -t LR35902, not the SM83's clock
;; cycles), called with N = 255 until done: 44.00 a literal, 19.37 a byte
;; of a run of 251 and 353.00 a call (the CALL included) besides the bytes
;; it writes; zorez_depack takes 30.00 a literal and 17.35 a byte of a run
;; of 251.
;;
;; From C (sdcc -msm83), declared in zorez_sm83.h:
;;   void zorez_depack_begin_sm83(zorez_sm83_state *state, const unsigned char *src,
;;                                unsigned char *dst) __sdcccall(0);
;;   unsigned char zorez_depack_step_sm83(zorez_sm83_state *state, unsigned char n) __sdcccall(1);
;; Each names its convention, so both serve --sdcccall 0 and 1 alike.
;;
;; Build, with the object in your own build folder (sdasgb without -o
;; writes no object, and says nothing):
;;   sdasgb -o build/zorez_depack_step.rel <prefix>/share/zorez/sm83/zorez_depack_step.s
;; It sits in _CODE, runs from ROM and keeps no RAM of its own. It trusts
;; the stream and stops at the first 80 FF. In place: the packed data may
;; lie at the end of the destination area when it sticks out past that
;; area's end by the margin that zorez-unpack prints, as for zorez_depack:
;; a token is read before its bytes are written.

        .module zorez_depack_step
        .area   _CODE

;; The C entry of the stack convention: the state, the stream and the
;; destination on the stack, which the caller takes off.
_zorez_depack_begin_sm83::
        ldhl    sp, #6
        ld      a, (hl+)
        ld      c, a
        ld      b, (hl)         ; BC: the destination
        ldhl    sp, #4
        ld      a, (hl+)
        ld      e, a
        ld      d, (hl)         ; DE: the stream
        ldhl    sp, #2
        ld      a, (hl+)
        ld      h, (hl)
        ld      l, a            ; HL: the state
zorez_depack_begin::
        push    af
        ld      a, e
        ld      (hl+), a
        ld      a, d
        ld      (hl+), a
        ld      a, c
        ld      (hl+), a
        ld      a, b
        ld      (hl+), a
        xor     a, a
        ld      (hl), a         ; no run under way
        pop     af
        ret

_zorez_depack_step_sm83::
zorez_depack_step::
        ld      c, a            ; C: what this call may still write
        push    de              ; the state, for the way out
        ld      h, d
        ld      l, e
        ld      a, (hl+)
        ld      e, a
        ld      a, (hl+)
        ld      d, a
        push    de              ; the stream
        ld      a, (hl+)
        ld      e, a
        ld      a, (hl+)
        ld      d, a            ; DE: the destination
        ld      a, (hl+)
        ld      b, a            ; B: what is left of a run
        ld      a, (hl)         ; A: its byte
        pop     hl              ; HL: the stream
        inc     c
        dec     c
        jr      nz, 1$
        inc     b               ; N is 0
        dec     b
        jr      z, spent
        ld      c, a            ; inside a run: it waits
        xor     a, a
        jr      out
1$:     inc     b
        dec     b
        jr      nz, resume
next:                           ; at a token, C not 0
        ld      a, (hl+)
        cp      a, #0x80
        jr      z, marker
literal:
        ld      (de), a
        inc     de
        dec     c
        jr      nz, next
spent:                          ; at a token, N written: the end marker next?
        ld      b, #0           ; no run left
        ld      a, (hl+)
        cp      a, #0x80
        jr      nz, 2$
        ld      a, (hl)
        inc     a               ; Z: 80 FF
2$:     dec     hl              ; at the token, taken or not
        ld      a, #1
        jr      z, out
        xor     a, a
        jr      out
marker:
        ld      a, (hl+)        ; run length, 00 for an escape, FF at the end
        inc     a
        jr      z, end
        dec     a
        jr      nz, run
        ld      a, #0x80        ; 80 00: one 0x80
        jr      literal
run:
        ld      b, a            ; B: the length
        ld      a, (hl+)        ; A: the byte
resume:                         ; A: the byte, B: bytes of it left, C: N left
        push    hl
        ld      h, d
        ld      l, e            ; HL: the destination
        ld      d, a            ; D: the byte
        ld      a, c
        cp      a, b
        jr      c, part         ; fewer may be written than the run holds
        sub     a, b
        ld      c, a            ; C: N left after the run
        ld      e, b            ; E: the whole run
        ld      b, #0           ; B: nothing of it left
        jr      fill
part:
        ld      a, b
        sub     a, c
        ld      b, a            ; B: the rest, for a later call
        ld      e, c            ; E: what N allows
        ld      c, #0
fill:
        ld      a, d
3$:     ld      (hl+), a
        dec     e
        jr      nz, 3$
        ld      d, h
        ld      e, l
        pop     hl
        inc     b
        dec     b
        jr      nz, 4$
        inc     c
        dec     c
        jr      nz, next
        jr      spent
4$:     ld      c, a            ; N written inside the run: C its byte
        xor     a, a
        jr      out
end:
        dec     hl
        dec     hl              ; at the end marker, where later calls meet it
        ld      b, #0
        ld      a, #1
out:                            ; HL stream, DE destination, B left, C its byte
        push    af
        push    hl
        ldhl    sp, #4
        ld      a, (hl+)
        ld      h, (hl)
        ld      l, a            ; HL: the state
        inc     hl
        inc     hl
        ld      a, e
        ld      (hl+), a
        ld      a, d
        ld      (hl+), a
        ld      a, b
        ld      (hl+), a
        ld      (hl), c
        ld      de, #-5
        add     hl, de
        pop     de              ; the stream
        ld      a, e
        ld      (hl+), a
        ld      (hl), d
        pop     af
        add     sp, #2          ; drop the state's address
        or      a, a
        ret

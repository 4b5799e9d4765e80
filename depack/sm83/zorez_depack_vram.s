;; SPDX-License-Identifier: Zlib
;; zorez_depack_vram: unpacks a ZOR-EZ stream straight into the Game Boy's
;; video memory ($8000-$9FFF) while the LCD is on (sdasgb syntax). The LCD
;; owns video memory while STAT's mode (bits 0-1 of $FF41) is 3, and a
;; write made then is lost. So before each write it waits until bit 1 of
;; STAT is clear (mode 0, horizontal blank, or mode 1, vertical blank).
;; Whichever ends, mode 2 (80 dots, 20 machine cycles) follows before the
;; next mode 3, so writes up to 19 machine cycles after STAT is read are
;; safe: a test covers two literals in a row (written 7 and 16 cycles
;; after it) or three bytes of a run (7, 12 and 17). With the LCD off STAT
;; reads mode 0 and it never waits. One exception on the machine: in the first line
;; after the LCD is switched on, STAT reads mode 0 where mode 2 would be;
;; call it with the LCD already on, or once LY ($FF44) has passed 0.
;;
;; zorez_depack_vram
;;   In:   HL = the packed stream, anywhere but video memory
;;         DE = the destination in video memory
;;   Out:  DE = one past the last byte written
;;         HL = the second half of the end marker (80 FF 80 FF)
;;         A, B, C, F changed; two bytes of stack used
;;
;; zorez_depack_vram_begin and zorez_depack_vram_step, the resumable form:
;; at most N bytes a call, for updates spread over several vertical
;; blanks. They keep the state and the rule of zorez_depack_step.s, the
;; resumable form for ordinary memory.
;;   The state: a block of 6 bytes that the caller owns
;;   (ZOREZ_SM83_STATE_SIZE in zorez_sm83.h), left as it is between calls:
;;              +0 word  the next stream byte to read
;;              +2 word  the next destination byte in video memory
;;              +4 byte  bytes of a run still to write, 0: none
;;              +5 byte  that run's byte
;;   zorez_depack_vram_begin sets it up and writes nothing else:
;;   In:   HL = the state, DE = the packed stream, BC = the destination
;;   Out:  HL = the state + 4; A and F kept, nothing else changed
;;   zorez_depack_vram_step writes at most N bytes and says whether the
;;   stream is done; it may stop inside a run or between the two bytes of
;;   a token, and the next call goes on exactly there:
;;   In:   DE = the state, A = N, the most bytes to write (0 to 255)
;;   Out:  A = 1 and Z clear once the stream is done, A = 0 and Z set
;;         while bytes remain; the state updated
;;         B, C, D, E, H, L, F changed; six bytes of stack used
;;   The end rule: a step returns done in the call that writes the last
;;   byte: when its budget runs out exactly at a token boundary it looks
;;   at the next token, and if that is the end marker it takes it and
;;   returns done. So an output of S bytes takes exactly ceil(S / N) calls
;;   of budget N (one call for an empty stream), and a call of budget 0
;;   writes nothing and returns done only when the next token is the end
;;   marker. Once done, further calls write nothing and return done again.
;;   (1 KiB at N = 64 takes 16 calls; the 16th returns done.)
;;
;; Sizes: 275 bytes in all: zorez_depack_vram 64, its C entry 10,
;; zorez_depack_vram_begin 13 and its C entry 15, zorez_depack_vram_step
;; 173.
;;
;; Speed, in SM83 clock cycles (4194304 a second), when STAT lets it write
;; at once (the LCD off, or in a vertical blank); each wait for the LCD
;; adds up to what is left of a mode 3, about 43 % of a line:
;;   zorez_depack_vram       a stretch of n literals 56 * n, 24 more for
;;                           an odd n; an escape 124, or 100 with the
;;                           literal after it; a run of n bytes 32 * n +
;;                           128, 156 or 144 for n mod 3 = 0, 1 or 2
;;                           (32.6 a byte over runs of 251)
;;   zorez_depack_vram_step  (three bytes of a run to a test, as above)
;;                           in SM83 clock cycles, called with N = 255
;;                           until done: 92.00 a literal, 35.22 a byte of
;;                           a run of 251 and 512.00 a call (the CALL
;;                           included) besides the bytes it writes
;; Over the benchmark's corpus of real files (bench/targets/sm83.sh), with
;; the LCD off: 45.9 cycles an output byte (geometric mean; 59 to 66 on
;; the console fonts, 45 on the Spectrum screens) for zorez_depack_vram,
;; 60.7 for the step form called with N = 255, and 34.1 for zorez_depack,
;; which must not be used with the LCD on. The sz80 simulator (sz80 -t
;; LR35902) counts other ticks: 39.00 a literal and 20.43 a byte of a run
;; of 251 for zorez_depack_vram, 68.41 and 22.43 for the step form called
;; with N = 255 until done, that is 67.00 a literal, 22.44 a byte of a run
;; of 251 and 353.00 a call (the CALL included) besides the bytes it
;; writes.
;;
;; From C (sdcc -msm83), declared in zorez_sm83.h: zorez_depack_vram_sm83
;; with __sdcccall(1), right under --sdcccall 0 and 1 (the stream in DE,
;; the destination in BC, the end back in BC); zorez_depack_vram_begin_sm83
;; with __sdcccall(0) (all on the stack); zorez_depack_vram_step_sm83, or
;; zorez_depack_vram_step, its earlier name, called from C as it stands
;; with __sdcccall(1) (the state in DE, N in A, the answer in A).
;;
;; Build, with the object in your own build folder (sdasgb without -o
;; writes no object, and says nothing):
;;   sdasgb -o build/zorez_depack_vram.rel <prefix>/share/zorez/sm83/zorez_depack_vram.s
;; It sits in _CODE, runs from ROM and keeps no RAM of its own. It trusts
;; the stream and stops at the first 80 FF. An interrupt taken between a
;; STAT test and the writes it covers delays them, maybe into mode 3: call
;; it with interrupts off (di).

        .module zorez_depack_vram
        .area   _CODE

        STAT = 0x41             ; $FF41, read with ldh

_zorez_depack_vram_sm83::
        ld      h, d            ; DE, BC as sdcc passes them, to HL, DE
        ld      l, e
        ld      d, b
        ld      e, c
        call    zorez_depack_vram
        ld      b, d            ; the end, where sdcc takes a pointer back
        ld      c, e
        ret

zorez_depack_vram::
        ld      c, #0x80        ; C holds the marker
        jr      next
literal:                        ; two literals in a row share a test
        ld      b, a
1$:     ldh     a, (STAT)       ; until mode 0 or 1
        and     a, #2
        jr      nz, 1$
        ld      a, b
        ld      (de), a         ; 7 cycles after STAT was read
        inc     de
        ld      a, (hl+)
        cp      a, c
        jr      z, marker
        ld      (de), a         ; 16: still before any mode 3
        inc     de
next:
        ld      a, (hl+)
        cp      a, c
        jr      nz, literal
marker:
        ld      a, (hl+)        ; run length, 00 for an escape, FF at the end
        inc     a
        ret     z               ; 80 FF: done
        dec     a
        jr      nz, run
        ld      a, c            ; 80 00: one 0x80
        jr      literal
run:
        ld      b, a            ; the length, for a moment
        ld      a, (hl+)        ; the run's byte
        push    hl
        ld      h, d
        ld      l, e
        ld      e, b            ; E counts down
        ld      b, a            ; B holds the byte
fill:                           ; three bytes to each STAT test
        ldh     a, (STAT)
        and     a, #2
        jr      nz, fill
        ld      a, b
        ld      (hl+), a        ; 7
        dec     e
        jr      z, filled
        ld      (hl+), a        ; 12
        dec     e
        jr      z, filled
        ld      (hl+), a        ; 17
        dec     e
        jr      nz, fill
filled:
        ld      d, h
        ld      e, l
        pop     hl
        jr      next

_zorez_depack_vram_begin_sm83::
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
zorez_depack_vram_begin::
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

_zorez_depack_vram_step_sm83::
_zorez_depack_vram_step::
zorez_depack_vram_step::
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
        jr      z, step_spent
        ld      c, a            ; inside a run: it waits
        xor     a, a
        jr      step_out
1$:     inc     b
        dec     b
        jr      nz, step_resume
step_next:                      ; at a token, C not 0
        ld      a, (hl+)
        cp      a, #0x80
        jr      z, step_marker
step_literal:
        ld      b, a
2$:     ldh     a, (STAT)
        and     a, #2
        jr      nz, 2$
        ld      a, b
        ld      (de), a
        inc     de
        dec     c
        jr      nz, step_next
step_spent:                     ; at a token, N written: the end marker next?
        ld      b, #0           ; no run left
        ld      a, (hl+)
        cp      a, #0x80
        jr      nz, 3$
        ld      a, (hl)
        inc     a               ; Z: 80 FF
3$:     dec     hl              ; at the token, taken or not
        ld      a, #1
        jr      z, step_out
        xor     a, a
        jr      step_out
step_marker:
        ld      a, (hl+)        ; run length, 00 for an escape, FF at the end
        inc     a
        jr      z, step_end
        dec     a
        jr      nz, step_run
        ld      a, #0x80        ; 80 00: one 0x80
        jr      step_literal
step_run:
        ld      b, a            ; B: the length
        ld      a, (hl+)        ; A: the byte
step_resume:                    ; A: the byte, B: bytes of it left, C: N left
        push    hl
        ld      h, d
        ld      l, e            ; HL: the destination
        ld      d, a            ; D: the byte
        ld      a, c
        cp      a, b
        jr      c, step_part    ; fewer may be written than the run holds
        sub     a, b
        ld      c, a            ; C: N left after the run
        ld      e, b            ; E: the whole run
        ld      b, #0           ; B: nothing of it left
        jr      step_fill
step_part:
        ld      a, b
        sub     a, c
        ld      b, a            ; B: the rest, for a later call
        ld      e, c            ; E: what N allows
        ld      c, #0
step_fill:                      ; three bytes to each STAT test
        ldh     a, (STAT)
        and     a, #2
        jr      nz, step_fill
        ld      a, d
        ld      (hl+), a
        dec     e
        jr      z, step_filled
        ld      (hl+), a
        dec     e
        jr      z, step_filled
        ld      (hl+), a
        dec     e
        jr      nz, step_fill
step_filled:
        ld      d, h
        ld      e, l
        pop     hl
        inc     b
        dec     b
        jr      nz, 4$
        inc     c
        dec     c
        jr      nz, step_next
        jr      step_spent
4$:     ld      c, a            ; N written inside the run: C its byte
        xor     a, a
        jr      step_out
step_end:
        dec     hl
        dec     hl              ; at the end marker, where later calls meet it
        ld      b, #0
        ld      a, #1
step_out:                       ; HL stream, DE destination, B left, C its byte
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

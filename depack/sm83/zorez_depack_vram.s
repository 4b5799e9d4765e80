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
;; zorez_depack_vram_step, the resumable form: at most N bytes a call, for
;; updates spread over several vertical blanks.
;;   In:   DE = a state block of 6 bytes:
;;              +0 word  the next stream byte to read
;;              +2 word  the next destination byte in video memory
;;              +4 byte  bytes of a run still to write, 0: none
;;              +5 byte  that run's byte
;;         A  = N, the most bytes to write (1 to 255; 0 stands for 256)
;;   Out:  the state block updated;
;;         A = 1 and Z clear once the end marker has been read,
;;         A = 0 and Z set when N bytes were written before it
;;         B, C, D, E, H, L, F changed; six bytes of stack used
;;   The caller fills the first two words and sets +4 to 0, then calls it
;;   until it returns 1; a call after that writes nothing and returns 1.
;;   It stops after its N-th byte, also in the middle of a run, and reads
;;   no further token then; the run's rest waits in +4 and +5.
;;
;; Sizes: 224 bytes in all: zorez_depack_vram 64, zorez_depack_vram_step
;; 150, the C entry 10.
;;
;; Speed, in SM83 clock cycles (4194304 a second), when STAT lets it write
;; at once (the LCD off, or in a vertical blank); each wait for the LCD
;; adds up to what is left of a mode 3, about 43 % of a line:
;;   zorez_depack_vram       a stretch of n literals 56 * n, 24 more for
;;                           an odd n; an escape 124, or 100 with the
;;                           literal after it; a run of n bytes 32 * n +
;;                           128, 156 or 144 for n mod 3 = 0, 1 or 2
;;                           (32.6 a byte over runs of 251)
;;   zorez_depack_vram_step  a literal 92, an escape 148, a run of n
;;                           bytes 32 * n + 224, 252 or 240 for n mod 3 =
;;                           0, 1 or 2 (three bytes to a test, as above),
;;                           and some 430 a call, the call included
;; Over the benchmark's corpus of real files (bench/targets/sm83.sh), with
;; the LCD off: 45.9 cycles an output byte (geometric mean; 59 to 66 on
;; the console fonts, 45 on the Spectrum screens) for zorez_depack_vram,
;; 61.4 for the step form called with N = 256, and 34.1 for zorez_depack,
;; which must not be used with the LCD on. The sz80 simulator (sz80 -t
;; LR35902) counts other ticks: 39.00 a literal and 20.43 a byte of a run
;; of 251 for zorez_depack_vram, 68.13 and 22.50 for the step form called
;; with N = 256.
;;
;; From C (sdcc -msm83): zorez_depack_vram_sm83 and zorez_depack_vram_step,
;; declared in zorez_sm83.h with __sdcccall(1), right under --sdcccall 0 and
;; 1: the first takes the stream in DE, the destination in BC and gives
;; the end back in BC; the second is called from C as it stands (the state
;; in DE, N in A, the answer in A).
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

_zorez_depack_vram_step::
zorez_depack_vram_step::
        ld      c, a            ; C: bytes this call may still write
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
        inc     b
        dec     b
        jr      nz, resume
step_next:
        ld      a, (hl+)
        cp      a, #0x80
        jr      z, step_marker
step_literal:
        ld      b, a
1$:     ldh     a, (STAT)
        and     a, #2
        jr      nz, 1$
        ld      a, b
        ld      (de), a
        inc     de
        dec     c
        jr      nz, step_next
        xor     a, a            ; N written, no run left (C is 0)
        jr      step_out
step_marker:
        ld      a, (hl+)
        inc     a
        jr      z, step_end
        dec     a
        jr      nz, step_run
        ld      a, #0x80
        jr      step_literal
step_run:
        ld      b, a            ; B: the length
        ld      a, (hl+)        ; A: the byte
resume:                         ; A: the byte, B: the length, C: N left
        push    hl
        ld      h, d
        ld      l, e            ; HL: the destination
        ld      d, a            ; D: the byte
        ld      a, c
        dec     a               ; N - 1 (a 0 stood for 256)
        ld      e, b
        dec     e               ; the length - 1
        cp      a, e
        jr      c, step_part    ; fewer left than the run holds
        ld      a, c
        sub     a, b
        ld      c, a            ; C: N left after the run (0: none)
        ld      e, b            ; E: the whole run
        ld      b, #0           ; B: nothing of it left for later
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
        ld      a, d            ; the byte
        ld      d, h
        ld      e, l
        pop     hl
        inc     b
        dec     b
        jr      nz, step_stopped
        inc     c
        dec     c
        jr      nz, step_next
        xor     a, a            ; N written as the run ended (C is 0)
        jr      step_out
step_stopped:                   ; N written inside the run
        ld      c, b            ; C: what is left of it
        ld      b, a            ; B: its byte
        xor     a, a
        jr      step_out
step_end:
        ld      c, a            ; no run left
        inc     a               ; 1: the end marker was read
step_out:                       ; HL stream, DE destination, C left, B byte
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
        ld      a, c
        ld      (hl+), a
        ld      (hl), b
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

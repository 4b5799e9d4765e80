;; SPDX-License-Identifier: Zlib
;; zorez_depack_vram_step: unpacks a ZOR-EZ stream on the Z80 into the
;; video memory of a TMS9918-family VDP (MSX, SG-1000, ColecoVision, Master
;; System) a slice at a time, at most N bytes a call, with the display on:
;; from a game's interrupt handler, a slice every frame (Zilog syntax).
;; Beside it, zorez_depack_vram.asm unpacks all in one call.
;;
;; The state: a block of 7 bytes that the caller owns (ZOREZ_VDP_STATE_SIZE
;; in zorez_depack_vram.h); between calls it must be left as it is:
;;   +0 word  the next stream byte to read
;;   +2 word  the next VRAM address to write (0x0000 to 0x3FFF)
;;   +4 byte  bytes of a run still to write, 0: none
;;   +5 byte  that run's byte
;;   +6 byte  the VDP's data port: 0x98 on the MSX, 0xBE on the others;
;;            the control port is the one after it (0x99, 0xBF)
;;
;; zorez_depack_vram_begin sets the state up; it writes nothing else and
;; leaves the VDP alone.
;;   In:   HL = the state, DE = the packed stream, BC = the VRAM address,
;;         A = the data port
;;   Out:  HL = the state + 6; nothing else changed
;;
;; zorez_depack_vram_step sets the VDP's write address from the state, then
;; writes at most N bytes (0 to 65535) through the data port and says
;; whether the stream is done. It may stop inside a run or between the two
;; bytes of a token; the next call goes on exactly there.
;;   In:   HL = the state, DE = N; nothing else may touch the VDP until it
;;         returns (call it from the interrupt handler, or with DI)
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
;; Safe with the display on: 29 T-states or more between any two writes
;; to the data port, within a call and across calls, whatever the caller
;; does between them: the first write of a call comes 29 T-states or more
;; after its entry. A literal goes out with CP (HL) / JR Z / OUTI / JR NZ,
;; 42 T-states; a run with OUT (C),A / NOP / DEC E / JP NZ, 30 a byte.
;;
;; 235 bytes in all. In the sz80 simulator's T-states (Zilog's but for
;; OUTI, which it counts at 17 instead of 16), within one call: 43.25 a
;; literal, 31.47 a byte of a run of 251 and 546.75 a call (the CALL
;; included) besides the bytes it writes; zorez_depack_vram takes 31.375
;; a literal and 29.31 a byte of a run of 251, but sets no address.
;;
;; Build: include it in the program's source (include "zorez_depack_vram_step.asm"),
;; with pasmo (pasmo --bin main.asm build/main.bin) or z80asm
;; (z80asm -o build/main.bin main.asm); both write only the output named.
;;
;; The twin of zorez_depack_vram_step.s, which sdasz80 assembles: the tests check that
;; both give the same machine code, the C entries' few bytes included. Its
;; labels other than the entries begin with zorez_depack_vram_step_, as these
;; assemblers keep one name space for all included files. No ORG: it runs
;; wherever it lands.
;;
;; It trusts the stream and stops at the first 80 FF.


;; The C entry of the stack convention: the state, the stream, the VRAM
;; address and the port on the stack, which the caller takes off.
_zorez_depack_vram_begin_z80:
        ld      hl, 8
        add     hl, sp
        ld      a, (hl)         ; A: the port
        dec     hl
        ld      b, (hl)
        dec     hl
        ld      c, (hl)         ; BC: the VRAM address
        dec     hl
        ld      d, (hl)
        dec     hl
        ld      e, (hl)         ; DE: the stream
        dec     hl
        push    af
        ld      a, (hl)
        dec     hl
        ld      l, (hl)
        ld      h, a            ; HL: the state
        pop     af
zorez_depack_vram_begin:
        ld      (hl), e
        inc     hl
        ld      (hl), d
        inc     hl
        ld      (hl), c
        inc     hl
        ld      (hl), b
        inc     hl
        ld      (hl), 0         ; no run under way
        inc     hl
        inc     hl
        ld      (hl), a
        ret

_zorez_depack_vram_step_z80:
zorez_depack_vram_step:
        push    ix
        push    hl
        pop     ix              ; IX: the state
        ld      c, (ix+6)
        inc     c               ; C: the control port
        ld      l, (ix+2)
        ld      h, (ix+3)       ; HL: the VRAM address
        out     (c), l
        ld      a, h
        and     0x3f
        or      0x40            ; a write from there on
        out     (c), a
        dec     c               ; C: the data port
        add     hl, de
        push    hl              ; the address after N bytes
        ld      l, (ix+0)
        ld      h, (ix+1)       ; HL: the stream
        ld      b, e            ; B: this pass's bytes, 0 standing for 256
        inc     b
        dec     b
        jr      nz, zorez_depack_vram_step_1
        inc     d
        dec     d
        jr      z, zorez_depack_vram_step_spent ; N is 0
        dec     d
zorez_depack_vram_step_1:       ; D: passes of 256 after this one
        ld      a, (ix+4)
        or      a
        jr      nz, zorez_depack_vram_step_resume ; a run under way
        ld      a, 0x80         ; A holds the marker while literals go by
zorez_depack_vram_step_literal:
        cp      (hl)
        jr      z, zorez_depack_vram_step_marker
        outi                    ; the literal; B counts down
        jr      nz, zorez_depack_vram_step_literal
zorez_depack_vram_step_pass:    ; B is 0: this pass written
        inc     d
        dec     d
        jr      z, zorez_depack_vram_step_spent
        dec     d               ; another of 256
        ld      a, (ix+4)
        or      a
        jr      nz, zorez_depack_vram_step_resume
        ld      a, 0x80
        jr      zorez_depack_vram_step_literal
zorez_depack_vram_step_marker:
        inc     hl
        ld      a, (hl)         ; run length, 00 for an escape, FF at the end
        inc     a
        jr      z, zorez_depack_vram_step_end
        inc     hl
        dec     a
        jr      nz, zorez_depack_vram_step_run
        ld      a, 0x80         ; 80 00: one 0x80
        out     (c), a
        dec     b
        jr      nz, zorez_depack_vram_step_literal
        jr      zorez_depack_vram_step_pass
zorez_depack_vram_step_resume:  ; A: what is left of the run
        ld      e, a
        ld      (ix+4), 0
        ld      a, (ix+5)
        jr      zorez_depack_vram_step_fill
zorez_depack_vram_step_run:
        ld      e, a            ; E: the run's length
        ld      a, (hl)         ; A: its byte
        inc     hl
zorez_depack_vram_step_fill:    ; E bytes of A, as far as the pass allows
        push    af
        ld      a, b
        dec     a               ; 256 standing as 0 gives 255
        sub     e
        jr      c, zorez_depack_vram_step_part ; the pass ends within the run or with it
        inc     a
        ld      b, a            ; what is left of the pass, not 0
        pop     af
zorez_depack_vram_step_2:     out     (c), a ; 12 + 4 + 4 + 10: 30 between two writes
        nop
        dec     e
        jp      nz, zorez_depack_vram_step_2
        ld      a, 0x80
        jr      zorez_depack_vram_step_literal
zorez_depack_vram_step_part:
        ld      a, e
        sub     b
        ld      (ix+4), a       ; the rest, for the next pass or call
        ld      e, b            ; what the pass allows
        pop     af
        ld      (ix+5), a
zorez_depack_vram_step_3:     out     (c), a
        nop
        dec     e
        jp      nz, zorez_depack_vram_step_3
        ld      b, e            ; 0
        jr      zorez_depack_vram_step_pass
zorez_depack_vram_step_spent:   ; N written: the end marker next?
        ld      a, (ix+4)
        or      a
        jr      nz, zorez_depack_vram_step_pause ; no: inside a run
        ld      a, 0x80
        cp      (hl)
        jr      nz, zorez_depack_vram_step_pause
        inc     hl
        ld      a, (hl)
        dec     hl
        inc     a
        jr      nz, zorez_depack_vram_step_pause
        ld      d, a
        ld      e, a            ; none of N left
        inc     a               ; 1: done
        jr      zorez_depack_vram_step_save
zorez_depack_vram_step_pause:
        ld      de, 0
        xor     a
        jr      zorez_depack_vram_step_save
zorez_depack_vram_step_end:
        dec     hl              ; at the end marker, where later calls meet it
        ld      e, b            ; DE: what is left of N, 256 for B = 0
        inc     b
        dec     b
        jr      nz, zorez_depack_vram_step_4
        inc     d
zorez_depack_vram_step_4:     ld      a, 1
zorez_depack_vram_step_save:    ; A: the answer, DE: the bytes of N not written
        ld      (ix+0), l
        ld      (ix+1), h
        pop     hl
        or      a
        sbc     hl, de
        ld      (ix+2), l
        ld      (ix+3), h
        pop     ix
        or      a
        ret

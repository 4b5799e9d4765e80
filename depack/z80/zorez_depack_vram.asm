;; SPDX-License-Identifier: Zlib
;; zorez_depack_vram: unpacks a ZOR-EZ stream on the Z80 straight into the
;; video memory of a TMS9918-family VDP (MSX, SG-1000, ColecoVision, Master
;; System), through its data port (Zilog syntax for pasmo, z80asm and
;; the like).
;;
;; In:   HL = the packed stream
;;       C  = the VDP's data port: 0x98 on the MSX, 0xBE on the others
;;       the caller has set the VRAM write address through the control
;;       port (0x99 or 0xBF), and keeps interrupts from touching the VDP
;;       until it returns (DI, or a handler that leaves the VDP alone)
;; Out:  HL = the second half of the end marker (80 FF 80 FF)
;;       A, B, F changed (and DE by zorez_depack_vram_blank); C, IX, IY
;;       and the shadow registers kept; no stack used besides the return
;;       address (two bytes more from C)
;;
;; zorez_depack_vram is safe with the display on: 29 T-states or more
;; between any two writes to the data port, which the VDP needs at
;; 3.58 MHz in active display. A literal takes 30.375: eight
;; CP (HL) / JR Z / OUTI in a row, 30 each, the last with a JP NZ back
;; (33 between those two writes). A run goes out with OUT (C),A / NOP /
;; DJNZ, 29 a byte, the floor itself; with its token read, 29.31 for each
;; byte of a run of 251. The first write comes 37 T-states or more after
;; the entry, the return (RET included) 53 or more after the last write.
;;
;; On the Master System and the Game Gear (the Sega VDP, in mode 4 as in
;; its TMS9918 modes; ports 0xBE and 0xBF) the same entries serve: the
;; Sega VDP takes writes in active display faster than the TMS9918 does.
;; Sega Retro's page on the Master System's hardware gives the
;; Z80's write bandwidth in active display as 174.794 KB/s (NTSC), about
;; 20.5 T-states a byte at 3.58 MHz on average, and SMS Power's forum
;; thread "VRAM access speed during display period" measured the delay a
;; write needs after the one before; zorez_depack_vram keeps 29 or more,
;; above both. zorez_depack_vram_blank (12 between writes) is for the
;; display off or the vertical blank there too.
;;
;; On the MSX2 (the V9938, 128 KiB of video memory), set bits 14 to 16 of
;; the write address in register 14 first (the value out to 0x99, then
;; 0x8E), then the low byte and bits 8 to 13 with 0x40 as on the MSX1. The
;; V9938 carries into register 14 as the address counts up, so a stream
;; crosses the 16 KiB and 64 KiB boundaries by itself. In its bitmap modes
;; (SCREEN 5 to 8) the V9938 takes writes in active display far faster
;; than in SCREEN 1 to 3: about 13 to 15 T-states apart (the msx.org wiki,
;; "VRAM access speed"; MSXgl's VATT tester measured it per mode, sprites
;; and VDP commands included: aoineko.org/msxgl, "VRAM access timing"),
;; and openMSX, whose model of the V9938's access slots comes from the
;; logic-analyser measurements of "V9938 VRAM timings, part II"
;; (openmsx.org), finds no write of zorez_depack_vram_blank too fast in
;; SCREEN 5 or 8 with the display and sprites on. So in the bitmap modes
;; zorez_depack_vram_blank serves with the display on, as long as no VDP
;; command runs meanwhile; in the text modes keep zorez_depack_vram (the
;; 80-column text needs 20 T-states, which openMSX holds the blank entry
;; to).
;;
;; zorez_depack_vram_blank is for a display turned off (register 1 bit 6
;; clear) or writes that all fall within the vertical blank (the caller
;; keeps the stream short enough for that): the same literals, but a run
;; goes out through sixteen OUT (C),A in a row, entered part-way so that
;; the passes through them come out even: 12 T-states between two writes
;; (25 across the DJNZ); with its token read, 13.51 for each byte of a
;; run of 251. DE is changed.
;;
;; 214 bytes in all. The figures are Zilog's timings; the sz80 simulator
;; gives the same for every instruction here but OUTI, which it counts at
;; 17 T-states instead of 16, so it measures 31.375 for each literal. An
;; MSX adds one wait state to each opcode fetch, which only widens the
;; gaps.
;;
;; From C (sdcc, under --sdcccall 0 and 1 alike: the prototypes in
;; zorez_depack_vram.h name the stack convention):
;;   void zorez_depack_vram_z80(const void *src, unsigned char port);
;;   void zorez_depack_vram_blank_z80(const void *src, unsigned char port);
;;
;; It trusts the stream and stops at the first 80 FF.
;;
;; The twin of zorez_depack_vram.s, which sdasz80 assembles: the tests
;; check that both give the same machine code. Its local labels begin with
;; zorez_depack_vram_, as these assemblers keep one name space for all
;; included files. No ORG: it runs wherever it lands.

;; Display on.
zorez_depack_vram_marker:       ; HL at the 0x80 of a token
        inc     hl
        ld      a, (hl)         ; run length, 00 for an escape, FF at the end
        inc     hl
        inc     a
        ret     z               ; 80 FF: done
        dec     a
        jr      z, zorez_depack_vram_escape
        ld      b, a            ; B = n, 2 to 251
        ld      a, (hl)         ; the run's value
        inc     hl
zorez_depack_vram_run:
        out     (c), a          ; 12 + 4 + 13: 29 between two writes
        nop
        djnz    zorez_depack_vram_run
zorez_depack_vram:
        ld      a, 0x80         ; A holds the marker while literals go by
zorez_depack_vram_literals:
        cp      (hl)
        jr      z, zorez_depack_vram_marker
zorez_depack_vram_ring:
        outi                    ; the literal; B is of no use here
        cp      (hl)
        jr      z, zorez_depack_vram_marker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_marker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_marker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_marker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_marker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_marker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_marker
        outi
        cp      (hl)
        jp      nz, zorez_depack_vram_ring
        jr      zorez_depack_vram_marker
zorez_depack_vram_escape:       ; 80 00: one 0x80
        ld      a, 0x80
        out     (c), a
        jr      zorez_depack_vram_literals

;; Display off or vertical blank.
zorez_depack_vram_bmarker:
        inc     hl
        ld      a, (hl)
        inc     hl
        inc     a
        ret     z
        dec     a
        jr      z, zorez_depack_vram_bescape
        ld      e, a            ; E = n, 2 to 251
        add     a, 15           ; passes through the 16: (n + 15) / 16
        rra                     ; the carry is the sum's ninth bit
        rrca
        rrca
        rrca
        and     0x1f
        ld      b, a
        ld      a, e
        neg
        and     15              ; the writes to skip: (16 - n % 16) % 16
        add     a, a            ; two bytes each
        ex      de, hl          ; DE = the stream, at the run's value
        add     a, zorez_depack_vram_bfill & 0xff
        ld      l, a
        adc     a, zorez_depack_vram_bfill >> 8
        sub     l
        ld      h, a            ; HL = where the writes start
        ld      a, (de)
        inc     de
        jp      (hl)
zorez_depack_vram_bfill:
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        out     (c), a
        djnz    zorez_depack_vram_bfill
        ex      de, hl
zorez_depack_vram_blank:
        ld      a, 0x80
zorez_depack_vram_bliterals:
        cp      (hl)
        jr      z, zorez_depack_vram_bmarker
zorez_depack_vram_bring:
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_bmarker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_bmarker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_bmarker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_bmarker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_bmarker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_bmarker
        outi
        cp      (hl)
        jr      z, zorez_depack_vram_bmarker
        outi
        cp      (hl)
        jp      nz, zorez_depack_vram_bring
        jr      zorez_depack_vram_bmarker
zorez_depack_vram_bescape:
        ld      a, 0x80
        out     (c), a
        jr      zorez_depack_vram_bliterals

;; The C entries: the stream and the port on the stack, as sdcc passes
;; them under its stack convention; they return to the caller, which
;; takes its arguments off.
_zorez_depack_vram_blank_z80:
        ld      de, zorez_depack_vram_blank
        jr      zorez_depack_vram_from_c
_zorez_depack_vram_z80:
        ld      de, zorez_depack_vram
zorez_depack_vram_from_c:
        push    de              ; the entry, which RET below goes to
        ld      hl, 4           ; past it and the return address
        add     hl, sp
        ld      e, (hl)
        inc     hl
        ld      d, (hl)
        inc     hl
        ld      c, (hl)         ; the port
        ex      de, hl          ; HL = the stream
        ret

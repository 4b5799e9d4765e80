;; SPDX-License-Identifier: Zlib
;; A VDP routine on an MSX2's V9938 in SCREEN 5 (Graphics 4), as a 16 KiB
;; cartridge: it fills all 128 KiB of video memory with the pattern
;; (address low byte XOR middle byte XOR high bits), sets the 17-bit
;; write address the case asks for, unpacks the stream across the 16 KiB
;; and 64 KiB boundaries and says it is done on port 0x2E.
;;
;; The case (case.inc, written by the test) gives DISPLAY (0x40 with the
;; display on, else 0), R0 (the mode: 0x06 Graphics 4, 0x0E Graphics 7,
;; 0x04 Text 2), R1 (0x10 for Text 2, else 0), R8 (0x0A with sprites off, 0x08 with them on), ADDRESS_HIGH (bits 14-16 of the address, for
;; register 14), ADDRESS_LOW and ADDRESS_MIDDLE (bits 0-7 and 8-13) and a
;; label `depack` that calls the routine with HL and C set; `stream`
;; follows it.
;;
;; The V9938 takes the upper three bits of a VRAM address in register 14
;; and carries into them as the address counts up, so a write address set
;; once serves the whole stream.

        .module msx2_vram
        .area   _CODE

        .db     0x41, 0x42              ; AB: a cartridge that starts at
        .dw     start
        .dw     0, 0, 0, 0, 0, 0
start:
        di
        ld      sp, #0xF000
        ld      hl, #registers
        ld      b, #registers_end - registers
        ld      c, #0x99
        otir
        ld      d, #0                   ; the pattern over 128 KiB: D bits 14-16
fill_bank:
        ld      a, d
        out     (0x99), a
        ld      a, #0x8E                ; register 14
        out     (0x99), a
        xor     a
        out     (0x99), a
        ld      a, #0x40
        out     (0x99), a
        ld      hl, #0
fill:                                   ; 56 T-states a byte
        ld      a, l
        xor     h
        xor     d
        out     (0x98), a
        inc     hl
        ld      a, h
        cp      #0x40
        jr      nz, fill
        inc     d
        ld      a, d
        cp      #8
        jr      nz, fill_bank
        ld      a, #ADDRESS_HIGH
        out     (0x99), a
        ld      a, #0x8E
        out     (0x99), a
        ld      a, #ADDRESS_LOW
        out     (0x99), a
        ld      a, #ADDRESS_MIDDLE | 0x40
        out     (0x99), a
        call    depack
        out     (0x2E), a               ; done
park:
        jr      park

;; SCREEN 5: Graphics 4, 212 lines, sprites off, the 128 KiB of video
;; memory addressed, page 0 shown.
registers:
        .db     R0, 0x80                ; R0: the mode
        .db     R1 + DISPLAY, 0x81      ; R1: the mode bits, the display as the case says, no interrupts
        .db     0x1F, 0x82              ; R2: page 0
        .db     R8, 0x88                ; R8: 64 Kbit chips (0x08), sprites off (0x02) or on
        .db     0x80, 0x89              ; R9: 212 lines
        .db     0x00, 0x87              ; R7: a black border
registers_end:

        .include "case.inc"

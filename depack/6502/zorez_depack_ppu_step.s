; SPDX-License-Identifier: Zlib
; zorez_depack_ppu_step: the resumable form of zorez_depack_ppu (ca65
; syntax): it unpacks a ZOR-EZ stream on the NES into the PPU's memory at
; most N bytes a call, so that a game streams a picture a slice each
; vertical blank while rendering is on.
;
; The state: a block of 6 bytes of zero page, zorez_step, the program's
; (ZOREZ_DEPACK_STATE_6502_SIZE in zorez_6502.h), laid out as the RAM
; step's (zorez_depack_step.s):
;       zorez_step+0    word    the next stream byte to read
;       zorez_step+2    word    the next PPU address to write
;       zorez_step+4    byte    bytes of the run taken still to write, 0: none
;       zorez_step+5    byte    that run's byte
; Begin: store the stream's address at +0, the PPU address at +2 and 0 at
; +4; that writes nothing. Then call, with the block as the last call left
; it, until it says done.
;
; Before each call: in vertical blank (or with rendering off); PPUCTRL
; bit 2 is 0 (the address steps by 1). The call reads PPUSTATUS (which
; resets the address latch and clears the vertical blank flag), writes
; the address from +2 to PPUADDR and the bytes to PPUDATA: set the scroll
; (PPUSCROLL twice and PPUCTRL) after it, as after any PPU update.
; In:   A = N, the most bytes to write, 0 to 255 (0 writes nothing)
; Out:  A = 1 and carry set once the stream is done, else A = 0 and
;       carry clear; X = 0; the block updated (+2: one past the last byte
;       written); Y and the other flags changed; one byte of stack used
;       (the return address aside)
;
; The end: a step returns done in the call that writes the last byte:
; when its budget runs out exactly at a token boundary it looks at the
; next token, and if that is the end marker it takes it and returns done.
; So an output of S bytes takes exactly ceil(S / N) calls of budget N (one
; call for an empty stream), and a call of budget 0 writes nothing and
; returns done only when the next token is the end marker. Once done,
; further calls write nothing and return done again: +0 stays on the end
; marker. A call may stop inside a run, or between the two bytes of an
; escape; the run's rest waits at +4 and +5 and the next call goes on
; exactly there.
;
; 259 bytes. As sim65 counts them (tests/step_6502_test.cpp holds them),
; with its code at the start of a page (elsewhere a taken branch that
; crosses a page costs a cycle more: align the segment to keep these),
; a call costs 99 cycles (JSR and RTS included) beside the tokens it
; writes, of which
;       a literal 22 cycles
;       a run of n bytes 70 + 9 * n (88 for 2, 2329 for 251)
;       an escaped 0x80 46
; and a call of budget 0 that stops on a literal 101; a call on an empty stream 130;
; a run that a call leaves unfinished 70 more beside the bytes it writes,
; and its rest 29 in the next call beside its bytes.
; Over the benchmark's corpus of real files (bench/targets/6502_step.sh),
; called in a loop until done: 16.26 cycles an output byte with N = 255,
; 19.72 with N = 30 (geometric means; zorez_depack_ppu takes 13.53).
;
; In a vertical blank: a call of budget N costs at most
;       207 + 48 * N cycles
; whatever the stream and wherever it lies, the code at the start of a
; page (link this object first in a page-aligned segment): the call, a run's rest at its
; start and a run cut at its end (99 + 29 + 70) and a step of the stream
; to its next page (9) beside 48 a byte: an escape, the dearest byte, 46,
; and 2 when its two reads cross a page (a run of 2 costs 44 a byte, a
; literal 22). The NTSC vertical blank lasts 20 lines of 113.67 cycles,
; 2273 cycles from the NMI: with G cycles of it kept for the NMI's entry
; and the game's own updates (a sprite DMA alone takes 514), the largest
; budget that fits whatever the stream is
;       N = (2273 - G - 207) / 48, rounded down:
;       G = 0: 43   G = 300: 36   G = 600: 30   G = 1000: 22
; (the MAME test streams with N = 30 from an NMI handler that does a
; sprite DMA first). A stream of literals alone allows more: at most
; 137 + 23 * N there (the end marker taken costs 29 more than a stop
; before a literal).
; No self-modifying code: it runs from ROM.
;
; Export the block from the program's zero page (.exportzp zorez_step). A
; source that defines zorez_step itself and then .includes this one gets
; the routine with that block and imports nothing; zorez_depack_ppu_step_cc65.s,
; the C entry for cc65, does so with the C runtime's ptr1 to ptr3: from C,
; link that object instead of this one. Build the object in your build
; folder:
;
;   ca65 -o build/zorez_depack_ppu_step.o <share>/zorez/6502/zorez_depack_ppu_step.s
;
; It trusts the stream and stops at the first 80 FF. Y walks the stream
; from +0, whose high byte steps at each page.

.ifndef zorez_step
        .importzp       zorez_step
.endif
        .export         zorez_depack_ppu_step

MARKER    = $80
END       = $FF
PPUSTATUS = $2002
PPUADDR   = $2006
PPUDATA   = $2007

src     = zorez_step
address = zorez_step + 2
count   = zorez_step + 4
value   = zorez_step + 5

        .code
zorez_depack_ppu_step:
        tax                     ; X = the budget left
        bit     PPUSTATUS
        ldy     address+1
        sty     PPUADDR
        ldy     address
        sty     PPUADDR
        clc                     ; the address N bytes on; the bytes left
        adc     address         ; unwritten come off it at the end
        sta     address
        bcc     :+
        inc     address+1
:       ldy     #0
        lda     count
        beq     start
resume:                         ; a run waits: count, value; X = the budget
        txa
        cmp     count
        bcs     :+
        jmp     cut             ; fewer bytes left than the run's
:       sbc     count
        pha                     ; the budget after the run
        ldx     count
        lda     value
:       sta     PPUDATA
        dex
        bne     :-
        stx     count           ; no run waits
        pla
        tax
start:
        txa
        beq     peek
literal:                        ; X > 0
        lda     (src),y
        cmp     #MARKER
        beq     marker
        sta     PPUDATA
        iny
        beq     literal_page
literal_next:
        dex
        bne     literal
peek:                           ; the budget is spent: the next token?
        lda     (src),y
        cmp     #MARKER
        beq     marker          ; else a literal waits for the next call
more:                           ; Y at where the next call goes on
        tya
        clc
        adc     src
        sta     src
        bcc     :+
        inc     src+1
:       txa                     ; the X bytes not written come off
        eor     #$FF
        sec
        adc     address
        sta     address
        bcs     :+
        dec     address+1
:       ldx     #0
        txa
        clc
        rts
literal_page:
        inc     src+1
        bne     literal_next    ; always: the stream never wraps to page 0
marker:
        iny
        bne     :+
        inc     src+1
:       lda     (src),y         ; run length, 00 for an escape, FF at the end
        beq     escape
        cmp     #END
        beq     done
        sta     count
        iny                     ; Y at the run's byte
        bne     :+
        inc     src+1
:       txa
        cmp     count
        bcc     fresh_cut       ; fewer bytes left than the run's
        sbc     count
        sta     value           ; the budget after the run, for now
        ldx     count
        lda     (src),y         ; the run's byte
:       sta     PPUDATA
        dex
        bne     :-
        stx     count           ; no run waits
        iny                     ; Y at the next token
        beq     run_page
run_next:
        ldx     value
        bne     literal
        beq     peek            ; always
run_page:
        inc     src+1
        bne     run_next        ; always
escape:
        iny                     ; Y at the next token
        bne     :+
        inc     src+1
:       txa
        beq     hold
        lda     #MARKER
        sta     PPUDATA
        dex
        bne     literal
        beq     peek            ; always
hold:                           ; no budget: the 0x80 waits as a run of one
        lda     #1
        sta     count
        lda     #MARKER
        sta     value
        bne     more            ; always
fresh_cut:
        lda     (src),y         ; the run's byte
        sta     value
        iny                     ; Y at the next token
        bne     :+
        inc     src+1
:       txa
        clc
cut:                            ; A = X < count, carry clear
        eor     #$FF
        sec
        adc     count           ; the run's rest after this call's X bytes
        sta     count
        txa
        beq     cut_end
        lda     value
:       sta     PPUDATA
        dex
        bne     :-
cut_end:
        jmp     more
done:                           ; Y at the FF after the marker
        tya
        clc
        adc     src
        sta     src
        bcc     :+
        inc     src+1
:       lda     src             ; back to the marker
        bne     :+
        dec     src+1
:       dec     src
        txa
        eor     #$FF
        sec
        adc     address
        sta     address
        bcs     :+
        dec     address+1
:       ldx     #0
        lda     #1
        sec
        rts

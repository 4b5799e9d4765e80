; SPDX-License-Identifier: Zlib
; zorez_depack_ppu_step: the resumable form of zorez_depack_ppu, for ACME
; (the twin of zorez_depack_ppu_step.s, written for ca65, in the folder
; above; both assemble to the very same code bytes): it unpacks a ZOR-EZ
; stream on the NES into the PPU's memory at most N bytes a call, so that a
; game streams a picture a slice each vertical blank while rendering is on.
;
; The state: a block of 6 bytes of zero page, zorez_step, the program's,
; laid out as the RAM step's (zorez_depack_step.asm):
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
; The block is the program's: set zorez_step, as a constant or as a label
; of six bytes in the zero page, before this file comes in, then take it
; in where the code goes:
;
;       zorez_step = $f0
;       !source "zorez_depack_ppu_step.asm"
;
; and assemble the program as usual:
;
;       acme -f plain -o program.bin program.a
;
; Its labels all begin with zorez_depack_ppu_step; it sets no origin and no
; segment of its own. 259 bytes; the figures of zorez_depack_ppu_step.s hold
; with the code at the start of a page (elsewhere a taken branch that
; crosses a page costs a cycle more): as sim65 counts them, a call 99 cycles
; beside the tokens it writes, a literal 22, a run of n 70 + 9 * n, an
; escape 46; and in a vertical blank a call of budget N costs at most 207 +
; 48 * N cycles whatever the stream, so a budget of 30 leaves some 600
; cycles of the NTSC vertical blank to the NMI's entry and the game's own
; updates. No self-modifying code: it runs from ROM. It trusts the stream
; and stops at the first 80 FF. Y walks the stream from +0, whose high byte
; steps at each page.

zorez_depack_ppu_step
        tax                     ; X = the budget left
        bit     $2002           ; PPUSTATUS
        ldy     zorez_step+3
        sty     $2006           ; PPUADDR
        ldy     zorez_step+2
        sty     $2006
        clc                     ; the address N bytes on; the bytes left
        adc     zorez_step+2    ; unwritten come off it at the end
        sta     zorez_step+2
        bcc     zorez_depack_ppu_step_begun
        inc     zorez_step+3
zorez_depack_ppu_step_begun
        ldy     #0
        lda     zorez_step+4
        beq     zorez_depack_ppu_step_start
zorez_depack_ppu_step_resume    ; a run waits at +4 and +5; X = the budget
        txa
        cmp     zorez_step+4
        bcs     zorez_depack_ppu_step_whole
        jmp     zorez_depack_ppu_step_cut ; fewer bytes left than the run's
zorez_depack_ppu_step_whole
        sbc     zorez_step+4
        pha                     ; the budget after the run
        ldx     zorez_step+4
        lda     zorez_step+5
zorez_depack_ppu_step_rest
        sta     $2007           ; PPUDATA
        dex
        bne     zorez_depack_ppu_step_rest
        stx     zorez_step+4    ; no run waits
        pla
        tax
zorez_depack_ppu_step_start
        txa
        beq     zorez_depack_ppu_step_peek
zorez_depack_ppu_step_literal   ; X > 0
        lda     (zorez_step),y
        cmp     #$80
        beq     zorez_depack_ppu_step_marker
        sta     $2007
        iny
        beq     zorez_depack_ppu_step_literal_page
zorez_depack_ppu_step_literal_next
        dex
        bne     zorez_depack_ppu_step_literal
zorez_depack_ppu_step_peek      ; the budget is spent: the next token?
        lda     (zorez_step),y
        cmp     #$80
        beq     zorez_depack_ppu_step_marker ; else a literal waits for the next call
zorez_depack_ppu_step_more      ; Y at where the next call goes on
        tya
        clc
        adc     zorez_step
        sta     zorez_step
        bcc     zorez_depack_ppu_step_unwritten
        inc     zorez_step+1
zorez_depack_ppu_step_unwritten
        txa                     ; the X bytes not written come off
        eor     #$ff
        sec
        adc     zorez_step+2
        sta     zorez_step+2
        bcs     zorez_depack_ppu_step_stop
        dec     zorez_step+3
zorez_depack_ppu_step_stop
        ldx     #0
        txa
        clc
        rts
zorez_depack_ppu_step_literal_page
        inc     zorez_step+1
        bne     zorez_depack_ppu_step_literal_next ; always: the stream never wraps to page 0
zorez_depack_ppu_step_marker
        iny
        bne     zorez_depack_ppu_step_length
        inc     zorez_step+1
zorez_depack_ppu_step_length
        lda     (zorez_step),y  ; run length, 00 for an escape, FF at the end
        beq     zorez_depack_ppu_step_escape
        cmp     #$ff
        beq     zorez_depack_ppu_step_done
        sta     zorez_step+4
        iny                     ; Y at the run's byte
        bne     zorez_depack_ppu_step_run
        inc     zorez_step+1
zorez_depack_ppu_step_run
        txa
        cmp     zorez_step+4
        bcc     zorez_depack_ppu_step_fresh_cut ; fewer bytes left than the run's
        sbc     zorez_step+4
        sta     zorez_step+5    ; the budget after the run, for now
        ldx     zorez_step+4
        lda     (zorez_step),y  ; the run's byte
zorez_depack_ppu_step_fill
        sta     $2007
        dex
        bne     zorez_depack_ppu_step_fill
        stx     zorez_step+4    ; no run waits
        iny                     ; Y at the next token
        beq     zorez_depack_ppu_step_run_page
zorez_depack_ppu_step_run_next
        ldx     zorez_step+5
        bne     zorez_depack_ppu_step_literal
        beq     zorez_depack_ppu_step_peek ; always
zorez_depack_ppu_step_run_page
        inc     zorez_step+1
        bne     zorez_depack_ppu_step_run_next ; always
zorez_depack_ppu_step_escape
        iny                     ; Y at the next token
        bne     zorez_depack_ppu_step_escaped
        inc     zorez_step+1
zorez_depack_ppu_step_escaped
        txa
        beq     zorez_depack_ppu_step_hold
        lda     #$80
        sta     $2007
        dex
        bne     zorez_depack_ppu_step_literal
        beq     zorez_depack_ppu_step_peek ; always
zorez_depack_ppu_step_hold      ; no budget: the 0x80 waits as a run of one
        lda     #1
        sta     zorez_step+4
        lda     #$80
        sta     zorez_step+5
        bne     zorez_depack_ppu_step_more ; always
zorez_depack_ppu_step_fresh_cut
        lda     (zorez_step),y  ; the run's byte
        sta     zorez_step+5
        iny                     ; Y at the next token
        bne     zorez_depack_ppu_step_fresh
        inc     zorez_step+1
zorez_depack_ppu_step_fresh
        txa
        clc
zorez_depack_ppu_step_cut       ; A = X, fewer than +4; carry clear
        eor     #$ff
        sec
        adc     zorez_step+4    ; the run's rest after this call's X bytes
        sta     zorez_step+4
        txa
        beq     zorez_depack_ppu_step_cut_end
        lda     zorez_step+5
zorez_depack_ppu_step_cut_fill
        sta     $2007
        dex
        bne     zorez_depack_ppu_step_cut_fill
zorez_depack_ppu_step_cut_end
        jmp     zorez_depack_ppu_step_more
zorez_depack_ppu_step_done      ; Y at the FF after the marker
        tya
        clc
        adc     zorez_step
        sta     zorez_step
        bcc     zorez_depack_ppu_step_back
        inc     zorez_step+1
zorez_depack_ppu_step_back
        lda     zorez_step      ; back to the marker
        bne     zorez_depack_ppu_step_back_low
        dec     zorez_step+1
zorez_depack_ppu_step_back_low
        dec     zorez_step
        txa
        eor     #$ff
        sec
        adc     zorez_step+2
        sta     zorez_step+2
        bcs     zorez_depack_ppu_step_end
        dec     zorez_step+3
zorez_depack_ppu_step_end
        ldx     #0
        lda     #1
        sec
        rts

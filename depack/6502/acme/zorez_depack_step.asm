; SPDX-License-Identifier: Zlib
; zorez_depack_step: the resumable form of zorez_depack, for ACME (the twin
; of zorez_depack_step.s, written for ca65, in the folder above; both
; assemble to the very same code bytes): it unpacks a ZOR-EZ stream into RAM
; at most N bytes a call, so that a game unpacks a slice each frame while it
; runs.
;
; The state: a block of 6 bytes of zero page, zorez_step, the program's:
;       zorez_step+0    word    the next stream byte to read
;       zorez_step+2    word    the next byte to write
;       zorez_step+4    byte    bytes of the run taken still to write, 0: none
;       zorez_step+5    byte    that run's byte
; Begin: store the stream's address at +0, the destination's at +2 and 0
; at +4; that writes nothing. Then call, with the block as the last call
; left it, until it says done.
;
; In:   A = N, the most bytes to write, 0 to 255 (0 writes nothing)
; Out:  A = 1 and carry set once the stream is done, else A = 0 and
;       carry clear; X = 0; the block updated (+2: one past the last byte
;       written); Y and the other flags changed; no stack besides the
;       return address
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
;       !source "zorez_depack_step.asm"
;
; and assemble the program as usual:
;
;       acme -f plain -o program.bin program.a
;
; Several streams at once: keep a block of 6 bytes for each wherever you
; like and copy it to zorez_step and back around each call.
;
; Its labels all begin with zorez_depack_step; it sets no origin and no
; segment of its own. 209 bytes; the figures of zorez_depack_step.s hold
; (sim65's counts, the code at the start of a page: a call 67 cycles beside
; the tokens it writes, a literal 22, a run of n 117 + 11 * n, an escape
; 64). No self-modifying code: it runs from ROM. It trusts the stream and
; stops at the first 80 FF. In place, with the margin that zorez-unpack
; prints: it reads each token whole before it writes any byte of it; a
; literal it looks at when its budget runs out it reads again in the next
; call, before that call writes anything.

zorez_depack_step
        tax                     ; X = the budget left
        ldy     #0
        lda     zorez_step+4
        beq     zorez_depack_step_start
zorez_depack_step_resume        ; a run waits; +0 past its token, Y = 0
        txa
        cmp     zorez_step+4
        bcs     zorez_depack_step_whole
        eor     #$ff            ; fewer bytes left than the run's: A = X
        sec
        adc     zorez_step+4    ; the run's rest after this call's X bytes
        sta     zorez_step+4
        txa
        beq     zorez_depack_step_cut_end
        tay
        lda     zorez_step+5
zorez_depack_step_cut_fill
        dey
        sta     (zorez_step+2),y
        bne     zorez_depack_step_cut_fill
        txa
        clc
        adc     zorez_step+2
        sta     zorez_step+2
        bcc     zorez_depack_step_cut_end
        inc     zorez_step+3
zorez_depack_step_cut_end       ; +0 and +2 where the next call goes on
        lda     #0
        tax
        clc
        rts
zorez_depack_step_whole
        sbc     zorez_step+4    ; the run whole: X = the budget after it
        tax
        ldy     zorez_step+4
        lda     zorez_step+5
zorez_depack_step_fill
        dey                     ; from the last byte down to the first
        sta     (zorez_step+2),y
        bne     zorez_depack_step_fill
        lda     zorez_step+4
        sty     zorez_step+4    ; no run waits
        clc
        adc     zorez_step+2
        sta     zorez_step+2
        bcc     zorez_depack_step_start
        inc     zorez_step+3
zorez_depack_step_start         ; Y = 0
        txa
        beq     zorez_depack_step_peek
zorez_depack_step_literal       ; X > 0
        lda     (zorez_step),y
        cmp     #$80
        beq     zorez_depack_step_marker
        sta     (zorez_step+2),y
        iny
        dex
        bne     zorez_depack_step_literal
zorez_depack_step_peek          ; the budget is spent: the next token?
        lda     (zorez_step),y
        cmp     #$80
        bne     zorez_depack_step_more ; a literal waits for the next call
zorez_depack_step_marker        ; carry set
        tya
        adc     zorez_step      ; + Y + 1: +0 at the token's second byte
        sta     zorez_step
        bcc     zorez_depack_step_source
        inc     zorez_step+1
        clc
zorez_depack_step_source
        tya
        adc     zorez_step+2    ; + Y: +2 where the token's output goes
        sta     zorez_step+2
        bcc     zorez_depack_step_token
        inc     zorez_step+3
zorez_depack_step_token
        ldy     #0
        lda     (zorez_step),y  ; run length, 00 for an escape, FF at the end
        beq     zorez_depack_step_escape
        cmp     #$ff
        beq     zorez_depack_step_done
        sta     zorez_step+4
        iny
        lda     (zorez_step),y  ; the run's byte: the token is read whole
        sta     zorez_step+5
        lda     zorez_step      ; + 2: +0 past the token
        clc
        adc     #2
        sta     zorez_step
        bcc     zorez_depack_step_run
        inc     zorez_step+1
zorez_depack_step_run
        ldy     #0
        jmp     zorez_depack_step_resume
zorez_depack_step_escape        ; Y = 0
        txa
        beq     zorez_depack_step_hold
        lda     #$80
        sta     (zorez_step+2),y
        iny                     ; +0 + 1 the next token, +2 + 1 past the 0x80
        dex
        bne     zorez_depack_step_literal
        beq     zorez_depack_step_peek ; always
zorez_depack_step_hold          ; no budget: the 0x80 waits as a run of one
        lda     #1
        sta     zorez_step+4
        lda     #$80
        sta     zorez_step+5
        inc     zorez_step
        bne     zorez_depack_step_more
        inc     zorez_step+1    ; Y = 0
zorez_depack_step_more          ; +0 + Y and +2 + Y: where the next call goes on
        tya
        clc
        adc     zorez_step
        sta     zorez_step
        bcc     zorez_depack_step_written
        inc     zorez_step+1
        clc
zorez_depack_step_written
        tya
        adc     zorez_step+2
        sta     zorez_step+2
        bcc     zorez_depack_step_stop
        inc     zorez_step+3
zorez_depack_step_stop
        ldx     #0
        txa
        clc
        rts
zorez_depack_step_done          ; +0 at the FF after the marker: back to it
        lda     zorez_step
        bne     zorez_depack_step_back
        dec     zorez_step+1
zorez_depack_step_back
        dec     zorez_step
        ldx     #0
        lda     #1
        sec
        rts

; SPDX-License-Identifier: Zlib
; zorez_depack_step: the resumable form of zorez_depack (ca65 syntax): it
; unpacks a ZOR-EZ stream into RAM at most N bytes a call, so that a game
; unpacks a slice each frame while it runs.
;
; The state: a block of 6 bytes of zero page, zorez_step, the program's
; (ZOREZ_DEPACK_STATE_6502_SIZE in zorez_6502.h):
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
; The block is the program's: define it in its zero page and export it,
; for example
;
;               .exportzp       zorez_step
;               .zeropage
;       zorez_step:     .res    6
;
; Several streams at once: keep a block of 6 bytes for each wherever you
; like and copy it to zorez_step and back around each call.
; From cc65 C, link zorez_depack_step_cc65.s too (zorez_6502.h declares
; its entries): it names the runtime's scratch pointers ptr1 to ptr3 as
; the block and keeps the C state in memory of the caller's.
; Build the object in your build folder, not beside this source:
;
;       ca65 -o build/zorez_depack_step.o <share>/zorez/6502/zorez_depack_step.s
;
; 209 bytes. As sim65 counts them (tests/step_6502_test.cpp holds them),
; with its code at the start of a page (elsewhere a taken branch that
; crosses a page costs a cycle more: align the segment to keep these),
; a call costs 67 cycles (JSR and RTS included) beside the tokens it
; writes, of which
;       a literal 22 cycles (23 when its read crosses a page)
;       a run of n bytes 117 + 11 * n (139 for 2, 2878 for 251)
;       an escaped 0x80 64
; and a call of budget 0 that stops on a literal 69; a call on an empty stream 91;
; a run that a call leaves unfinished 81 more beside the bytes it writes,
; and its rest 36 in the next call beside its bytes. A stretch of literals
; costs 22 a byte, a run from 11.5 a byte (251) to 69.5 (2).
; Over the benchmark's corpus of real files (bench/targets/6502_step.sh),
; called in a loop until done: 19.25 cycles an output byte with N = 255,
; 21.39 with N = 30 (geometric means; zorez_depack takes 17.29).
; No self-modifying code: it runs from ROM.
;
; It trusts the stream and stops at the first 80 FF. In place, with the
; margin that zorez-unpack prints: it reads each token whole before it
; writes any byte of it, as zorez_depack does; a literal it looks at when
; its budget runs out it reads again in the next call, before that call
; writes anything.

        .importzp       zorez_step
        .export         zorez_depack_step

MARKER  = $80
END     = $FF

src     = zorez_step
dst     = zorez_step + 2
count   = zorez_step + 4
value   = zorez_step + 5

; Literals go with one index, Y, into both pointers, as in zorez_depack:
; at a marker src moves to the token's second byte and dst to where its
; output goes. Y never passes 255: it starts again at each marker, and
; each literal takes one of the N <= 255 bytes of the budget in X.

        .code
zorez_depack_step:
        tax                     ; X = the budget left
        ldy     #0
        lda     count
        beq     start
resume:                         ; a run waits; src past its token, Y = 0
        txa
        cmp     count
        bcs     whole
        eor     #$FF            ; fewer bytes left than the run's: A = X
        sec
        adc     count           ; the run's rest after this call's X bytes
        sta     count
        txa
        beq     cut_end
        tay
        lda     value
:       dey
        sta     (dst),y
        bne     :-
        txa
        clc
        adc     dst
        sta     dst
        bcc     cut_end
        inc     dst+1
cut_end:                        ; src and dst where the next call goes on
        lda     #0
        tax
        clc
        rts
whole:  sbc     count           ; the run whole: X = the budget after it
        tax
        ldy     count
        lda     value
:       dey                     ; from the last byte down to the first
        sta     (dst),y
        bne     :-
        lda     count
        sty     count           ; no run waits
        clc
        adc     dst
        sta     dst
        bcc     start
        inc     dst+1
start:                          ; Y = 0
        txa
        beq     peek
literal:                        ; X > 0
        lda     (src),y
        cmp     #MARKER
        beq     marker
        sta     (dst),y
        iny
        dex
        bne     literal
peek:                           ; the budget is spent: the next token?
        lda     (src),y
        cmp     #MARKER
        bne     more            ; a literal waits for the next call
marker:                         ; carry set
        tya
        adc     src             ; + Y + 1: src at the token's second byte
        sta     src
        bcc     :+
        inc     src+1
        clc
:       tya
        adc     dst             ; + Y: dst where the token's output goes
        sta     dst
        bcc     :+
        inc     dst+1
:       ldy     #0
        lda     (src),y         ; run length, 00 for an escape, FF at the end
        beq     escape
        cmp     #END
        beq     done
        sta     count
        iny
        lda     (src),y         ; the run's byte: the token is read whole
        sta     value
        lda     src             ; + 2: src past the token
        clc
        adc     #2
        sta     src
        bcc     :+
        inc     src+1
:       ldy     #0
        jmp     resume
escape:                         ; Y = 0
        txa
        beq     hold
        lda     #MARKER
        sta     (dst),y
        iny                     ; src + 1 the next token, dst + 1 past the 0x80
        dex
        bne     literal
        beq     peek            ; always
hold:                           ; no budget: the 0x80 waits as a run of one
        lda     #1
        sta     count
        lda     #MARKER
        sta     value
        inc     src
        bne     more
        inc     src+1           ; Y = 0
more:                           ; src + Y and dst + Y: where the next call goes on
        tya
        clc
        adc     src
        sta     src
        bcc     :+
        inc     src+1
        clc
:       tya
        adc     dst
        sta     dst
        bcc     :+
        inc     dst+1
:       ldx     #0
        txa
        clc
        rts
done:                           ; src at the FF after the marker: back to it
        lda     src
        bne     :+
        dec     src+1
:       dec     src
        ldx     #0
        lda     #1
        sec
        rts

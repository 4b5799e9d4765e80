; SPDX-License-Identifier: Zlib
; The C entries of the 6502 resumable depacker for cc65 (fastcall), as
; zorez_6502.h declares them:
;
;   void __fastcall__ zorez_depack_begin_6502(zorez_depack_state_6502 *state,
;                                             const unsigned char *src, unsigned char *dst);
;   unsigned char __fastcall__ zorez_depack_step_6502(zorez_depack_state_6502 *state,
;                                                     unsigned char n);
;
; The begin sets the state up and writes nothing; each step writes at most
; n bytes (0 to 255) and returns 1 once the stream is done, else 0, by the
; end rule of zorez_depack_step.s. The state, 6 bytes, is the caller's,
; anywhere in memory; a step copies it to the routine's zero-page block,
; zorez_step, calls the routine and copies it back. This object names
; the C runtime's scratch pointers ptr1 to ptr3 (zeropage.inc) as that
; block and uses ptr4, so a C program gives the routine no zero page of
; its own: it links with the stock configurations of every cc65 target.
; Those pointers are scratch for all C code: do not call a step from an
; interrupt handler that may break into C code.
; 117 bytes; as sim65 counts them,
; a step costs 253 cycles more than the routine called from assembly,
; the caller's pushax of the state and the runtime's popax included. Build both objects in your build folder:
;
;   ca65 -o build/zorez_depack_step.o <share>/zorez/6502/zorez_depack_step.s
;   ca65 -o build/zorez_depack_step_cc65.o <share>/zorez/6502/zorez_depack_step_cc65.s
;   cl65 -t c64 -O -I <share>/zorez/6502 -o build/main main.c build/zorez_depack_step.o build/zorez_depack_step_cc65.o

        .importzp       ptr1, ptr2, ptr3, ptr4, tmp1, tmp2, tmp3, tmp4
        .import         zorez_depack_step, popax
        .export         _zorez_depack_begin_6502, _zorez_depack_step_6502

zorez_step = ptr1
        .exportzp       zorez_step
        .assert         ptr2 = ptr1 + 2 .and ptr3 = ptr1 + 4, lderror, "ptr1 to ptr3 are not one block"

        .code
_zorez_depack_begin_6502:
        sta     tmp3            ; dst
        stx     tmp4
        jsr     popax           ; src
        sta     tmp1
        stx     tmp2
        jsr     popax           ; state
        sta     ptr4
        stx     ptr4+1
        ldy     #3
:       lda     tmp1,y          ; src and dst in the block's order
        sta     (ptr4),y
        dey
        bpl     :-
        lda     #0              ; no run waits
        ldy     #4
        sta     (ptr4),y
        iny
        sta     (ptr4),y
        rts

_zorez_depack_step_6502:
        pha                     ; n
        jsr     popax           ; state
        sta     ptr4
        stx     ptr4+1
        ldy     #0              ; the state into the block
        .repeat 6, i
        lda     (ptr4),y
        sta     zorez_step+i
        .if i < 5
        iny
        .endif
        .endrepeat
        pla
        jsr     zorez_depack_step
        tax                     ; done or not
        ldy     #5              ; the block back into the state
        .repeat 6, i
        lda     zorez_step+5-i
        sta     (ptr4),y
        .if i < 5
        dey
        .endif
        .endrepeat
        txa
        ldx     #0
        rts

; SPDX-License-Identifier: Zlib
; The C entry of the 6502 depacker with unrolled runs for cc65 (fastcall:
; the last argument in A/X, the others on the C stack):
;
;   unsigned char *__fastcall__ zorez_depack_fast_6502(const unsigned char *src,
;                                                      unsigned char *dst);
;
; Returns one past the last byte written. It names the C runtime's
; scratch pointers ptr1 and ptr2 (zeropage.inc) as zorez_src and
; zorez_dst, which zorez_depack_fast (zorez_depack_fast.s) imports, so a
; C program gives the routine no zero page of its own: it links with the
; stock configurations of every cc65 target. It sets the two, pops src
; with the runtime's popax, which also changes Y, and goes on in
; zorez_depack_fast. 14 bytes, 21 cycles and those of popax before the
; routine's own, and no more stack than the routine. Build both objects
; in your build folder:
;
;   ca65 -o build/zorez_depack_fast.o <prefix>/share/zorez/6502/zorez_depack_fast.s
;   ca65 -o build/zorez_depack_fast_cc65.o <prefix>/share/zorez/6502/zorez_depack_fast_cc65.s
;   cl65 -t c64 -O -o build/main main.c build/zorez_depack_fast.o build/zorez_depack_fast_cc65.o

        .importzp       ptr1, ptr2
        .import         zorez_depack_fast, popax
        .export         _zorez_depack_fast_6502

zorez_src = ptr1
zorez_dst = ptr2
        .exportzp       zorez_src, zorez_dst

        .code
_zorez_depack_fast_6502:
        sta     zorez_dst
        stx     zorez_dst+1
        jsr     popax
        sta     zorez_src
        stx     zorez_src+1
        jmp     zorez_depack_fast

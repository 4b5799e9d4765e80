; SPDX-License-Identifier: Zlib
; The C entry of the 6502 depacker for cc65 (fastcall: the last argument
; in A/X, the others on the C stack):
;
;   unsigned char *__fastcall__ zorez_depack_6502(const unsigned char *src,
;                                                 unsigned char *dst);
;
; Returns one past the last byte written. It sets zorez_src and zorez_dst
; and goes on in zorez_depack (zorez_depack.s); it pops src with the cc65
; runtime's popax, which also changes Y. 14 bytes, 21 cycles and those of
; popax before the routine's own, and no more stack than the routine.

        .importzp       zorez_src, zorez_dst
        .import         zorez_depack, popax
        .export         _zorez_depack_6502

        .code
_zorez_depack_6502:
        sta     zorez_dst
        stx     zorez_dst+1
        jsr     popax
        sta     zorez_src
        stx     zorez_src+1
        jmp     zorez_depack

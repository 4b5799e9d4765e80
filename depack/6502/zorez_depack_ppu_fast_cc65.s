; SPDX-License-Identifier: Zlib
; The C entry of the NES PPU depacker with unrolled runs for cc65
; (fastcall: the argument in A/X):
;
;   const unsigned char *__fastcall__ zorez_depack_ppu_fast_6502(const unsigned char *src);
;
; Returns where the stream's end marker lies; the caller has turned
; rendering off and set the PPU address, as zorez_depack_ppu_fast.s says.
; With cc65's nes runtime turn its NMI off too (PPUCTRL = 0): its handler
; sets the PPU's address and scroll in every vertical blank.
; This object holds the routine too, assembled from zorez_depack_ppu_fast.s
; with the C runtime's scratch pointer ptr1 (zeropage.inc) as its stream
; pointer, a name of this object alone: link it instead of
; zorez_depack_ppu_fast.o. 4 bytes and 6 cycles before the routine's own,
; and no more stack than the routine. Build it in your build folder (ca65
; finds the routine's source beside this one):
;
;   ca65 -o build/zorez_depack_ppu_fast_cc65.o <share>/zorez/6502/zorez_depack_ppu_fast_cc65.s
;   cl65 -t nes -O -o build/main.nes main.c build/zorez_depack_ppu_fast_cc65.o

        .importzp       ptr1
        .export         _zorez_depack_ppu_fast_6502

zorez_src = ptr1

        .code
_zorez_depack_ppu_fast_6502:
        sta     zorez_src
        stx     zorez_src+1     ; and on into the routine, which follows
        .include        "zorez_depack_ppu_fast.s"

; SPDX-License-Identifier: Zlib
; The harness that times the NES PPU routine in sim65, for the figure
; tests and the target benchmark (bench/targets/6502_ppu.sh): it points
; zorez_src at the stream and calls the routine once; built with FASTCALL,
; it calls the C entry with the stream in A/X instead. Built without CALL,
; it makes no call, so that a whole run less a run without the call is
; what the call costs. The stream is stream.bin, in the folder ca65 runs
; in; ppu.cfg (sim65's own configuration with a segment for it) puts it
; at $2100: at a page's start, so that no read crosses a page, and above
; PPUDATA, which is plain memory in sim65.
;
;   ca65 -D CALL [-D FASTCALL] -o main.o ppu.s
;   ld65 -C ppu.cfg -o main main.o <routine>.o sim6502.lib
        .export         _main
.ifdef FASTCALL
        .import         _zorez_depack_ppu_6502
.else
        .import         zorez_depack_ppu
        .exportzp       zorez_src
        .zeropage
zorez_src:      .res    2
.endif
        .code
_main:
.ifdef FASTCALL
        lda     #<stream
        ldx     #>stream
.else
        lda     #<stream
        sta     zorez_src
        lda     #>stream
        sta     zorez_src+1
.endif
.ifdef CALL
.ifdef FASTCALL
        jsr     _zorez_depack_ppu_6502
.else
        jsr     zorez_depack_ppu
.endif
.endif
        lda     #0
        tax
        rts
        .segment "STREAM"
stream: .incbin "stream.bin"

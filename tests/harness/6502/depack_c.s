; SPDX-License-Identifier: Zlib
; The harness that times the portable C depacker, built by cc65 -O, in
; sim65 for the target benchmark (bench/targets/6502.sh): main copies the
; stream (copy.inc) and calls zorez_depack as C does (src pushed, dst in
; A/X). The stream is stream.bin, in the folder ca65 runs in.
;
;   cl65 -t sim6502 -o main depack_c.s <the C depacker's object>
        .import         _zorez_depack, pushax
        .importzp       ptr1, ptr2
        .export         _main
        .include        "copy.inc"
from = ptr1
to = ptr2
        .code
_main:  copy_stream
        lda     #<STREAM
        ldx     #>STREAM
        jsr     pushax
        lda     #<buffer
        ldx     #>buffer
        jsr     _zorez_depack
        lda     #0
        tax
        rts
        .rodata
stream: .incbin "stream.bin"
        .bss
buffer: .res    16384

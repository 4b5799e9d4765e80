; SPDX-License-Identifier: Zlib
; The harness that times the 6502 routine in sim65 for the target
; benchmark (bench/targets/6502.sh): main copies the stream (copy.inc),
; unpacks it into a buffer and returns. The stream is stream.bin, in the
; folder ca65 runs in.
;
;   cl65 -t sim6502 -o main depack.s <the routine's object>
        .exportzp       zorez_src, zorez_dst
        .import         zorez_depack
        .export         _main
        .include        "copy.inc"
        .zeropage
zorez_src:      .res    2
zorez_dst:      .res    2
from = zorez_src
to = zorez_dst
        .code
_main:  copy_stream
        lda     #<STREAM
        sta     zorez_src
        lda     #>STREAM
        sta     zorez_src+1
        lda     #<buffer
        sta     zorez_dst
        lda     #>buffer
        sta     zorez_dst+1
        jsr     zorez_depack
        lda     #0
        tax
        rts
        .rodata
stream: .incbin "stream.bin"
        .bss
buffer: .res    16384

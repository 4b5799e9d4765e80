; SPDX-License-Identifier: Zlib
; The harness that times the 6502 routine in sim65, for the table of its
; costs and the target benchmark (bench/targets/6502.sh): main copies the
; stream (copy.inc), unpacks it into a buffer (at OUTPUT when ca65 is
; given -D OUTPUT=<address>) and returns. The stream is stream.bin, in
; the folder ca65 runs in. Built with NOCALL it makes no call, and all
; else lies where it did, so that a whole run less a run without the
; call is what the call costs.
;
;   cl65 -t sim6502 [--asm-define STREAM=<address>] [--asm-define OUTPUT=<address>]
;        [--asm-define NOCALL] -o main depack.s <the routine's object>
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
        lda     #<OUTPUT
        sta     zorez_dst
        lda     #>OUTPUT
        sta     zorez_dst+1
.ifndef NOCALL
        jsr     zorez_depack
.endif
        lda     #0
        tax
        rts
.ifdef NOCALL
        .res    3               ; the call's bytes, so that nothing after them moves
.endif
        .rodata
stream: .incbin "stream.bin"
        .bss
buffer: .res    16384
.ifndef OUTPUT
OUTPUT = buffer
.endif

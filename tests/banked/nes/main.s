; SPDX-License-Identifier: Zlib
; Unpacks each part of `big` (PARTS of them, part i in bank FIRST_BANK + i,
; both given on ca65's command line) into the cartridge's RAM at $6000,
; one part at a time, and hands over after each: it leaves one past the
; last byte written at Ended, writes the part's number, from 1, to Ready
; and waits until the one watching writes it to Ack. $FF in Ready: done.

        .exportzp       zorez_src, zorez_dst
        .import         zorez_depack
        .import         __BUFFER_RUN__
        .repeat PARTS, i
        .import         .ident(.sprintf("_big_%d", i))
        .endrepeat

Ready   = $0200
Ack     = $0201
Ended   = $0202

        .zeropage
zorez_src:      .res    2
zorez_dst:      .res    2
part:           .res    1

        .segment "HEADER"
        .byte   "NES", $1A
        .byte   16              ; 16 KiB banks of program ROM
        .byte   0               ; pattern RAM
        .byte   $20             ; mapper 2
        .byte   $00
        .res    8, 0

        .code
reset:  sei
        cld
        ldx     #$FF
        txs
        lda     #0
        sta     Ready
        sta     Ack
        sta     part
next:   ldx     part
        cpx     #PARTS
        beq     done
        ; UxROM has bus conflicts: write the bank's number over a ROM
        ; byte that holds the same.
        lda     banks, x
        sta     banks, x
        lda     low, x
        sta     zorez_src
        lda     high, x
        sta     zorez_src + 1
        lda     #<__BUFFER_RUN__
        sta     zorez_dst
        lda     #>__BUFFER_RUN__
        sta     zorez_dst + 1
        jsr     zorez_depack
        sta     Ended
        stx     Ended + 1
        inc     part
        lda     part
        sta     Ready
wait:   cmp     Ack
        bne     wait
        jmp     next
done:   lda     #$FF
        sta     Ready
idle:   jmp     idle

nothing:
        rti

        .rodata
banks:
        .repeat PARTS, i
        .byte   FIRST_BANK + i
        .endrepeat
low:
        .repeat PARTS, i
        .byte   <.ident(.sprintf("_big_%d", i))
        .endrepeat
high:
        .repeat PARTS, i
        .byte   >.ident(.sprintf("_big_%d", i))
        .endrepeat

        .segment "BUFFER"
        .res    $2000

        .segment "VECTORS"
        .word   nothing, reset, nothing

; SPDX-License-Identifier: Zlib
; The NES example: with rendering off, unpacks the tiles into pattern
; RAM and the screen into the first nametable, straight from the packed
; streams in ROM through PPUDATA, sets the palettes and shows the picture.
; The Makefile packs tiles.bin and screen.bin into streams, each taken in
; by a wrapper of its own between the labels _<name> and _<name>_end.

        .import         zorez_depack_ppu
        .import         _tiles, _screen
        .exportzp       zorez_src

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007

        .segment "HEADER"
        .byte   "NES", $1A
        .byte   2               ; 32 KiB of program ROM
        .byte   0               ; no CHR ROM: 8 KiB of pattern RAM
        .byte   $00, $00        ; NROM, horizontal mirroring
        .res    8, 0

        .zeropage
zorez_src:      .res    2       ; the stream, for zorez_depack_ppu

        .code
reset:  sei
        cld
        ldx     #$FF
        txs
        lda     #0
        sta     PPUCTRL         ; no NMI, +1 after each PPUDATA byte
        sta     PPUMASK         ; rendering off
        bit     PPUSTATUS
:       bit     PPUSTATUS       ; the PPU wakes up in two vertical blanks
        bpl     :-
:       bit     PPUSTATUS
        bpl     :-

        lda     #$00            ; the tiles into pattern table 0
        ldx     #<_tiles
        ldy     #>_tiles
        jsr     unpack
        lda     #$20            ; the screen into nametable 0
        ldx     #<_screen
        ldy     #>_screen
        jsr     unpack

        lda     #$3F            ; the palettes
        sta     PPUADDR
        lda     #$00
        sta     PPUADDR
        ldx     #0
:       lda     palettes,x
        sta     PPUDATA
        inx
        cpx     #16
        bne     :-

        lda     #0              ; scroll to the top left, then show it
        sta     PPUSCROLL
        sta     PPUSCROLL
        sta     PPUCTRL
        lda     #%00001010      ; the background, in the left column too
        sta     PPUMASK
forever:
        jmp     forever

; Unpacks the stream at Y:X (high:low) to the PPU address A:00.
unpack:
        bit     PPUSTATUS       ; PPUADDR takes the high byte next
        sta     PPUADDR
        lda     #$00
        sta     PPUADDR
        stx     zorez_src
        sty     zorez_src+1
        jmp     zorez_depack_ppu

nmi:
irq:    rti

        .rodata
palettes:
        .byte   $0F, $01, $11, $30      ; blue stripes, white text
        .byte   $0F, $06, $16, $27      ; red
        .byte   $0F, $09, $19, $2A      ; green
        .byte   $0F, $04, $14, $24      ; purple

        .segment "VECTORS"
        .word   nmi, reset, irq

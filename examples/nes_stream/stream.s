; SPDX-License-Identifier: Zlib
; The NES streaming example: the picture is unpacked into the PPU while
; the game runs, a slice in every vertical blank, with rendering on and a
; ball bouncing over the screen. The NMI handler copies the sprites (a
; sprite DMA), then lets the installed zorez_depack_ppu_step write at most
; BUDGET bytes to the PPU: first the whole pattern table (4096 bytes),
; then the nametable with its attributes (1024 bytes). The picture comes
; in row by row once its tiles are there.
;
; BUDGET is the largest that zorez_depack_ppu_step.s gives for 600 cycles
; of the vertical blank kept for the NMI's entry and the sprite DMA, so
; that no PPU write falls outside the blank whatever the stream holds.
; STATUS ($0300) holds the frame the picture was whole in, 0 before; a
; check in MAME reads it. The Makefile packs tiles.bin and screen.bin
; into streams, each taken in by a wrapper that exports its label.

        .import         zorez_depack_ppu_step
        .import         _tiles, _screen
        .exportzp       zorez_step

.ifndef BUDGET
BUDGET    = 30                  ; make BUDGET=n builds it with another
.endif
STATUS    = $0300
OAM       = $0200

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014

CONTROL   = %10001000           ; NMI on, sprites from pattern table 1
MASK      = %00011110           ; background and sprites, in the left column too

        .segment "HEADER"
        .byte   "NES", $1A
        .byte   2               ; 32 KiB of program ROM
        .byte   0               ; no CHR ROM: 8 KiB of pattern RAM
        .byte   $01, $00        ; NROM, vertical mirroring
        .res    8, 0

        .zeropage
zorez_step:     .res    6       ; the stream's state, for zorez_depack_ppu_step
stage:          .res    1       ; 0: the tiles, 1: the screen, 2: whole
frame:          .res    1       ; counts the vertical blanks
ball_dx:        .res    1
ball_dy:        .res    1

        .code
reset:  sei
        cld
        ldx     #$FF
        txs
        lda     #0
        sta     PPUCTRL         ; no NMI yet, +1 after each PPUDATA byte
        sta     PPUMASK         ; rendering off
        sta     stage
        sta     frame
        sta     STATUS
        sta     STATUS+1
        bit     PPUSTATUS
:       bit     PPUSTATUS       ; the PPU wakes up in two vertical blanks
        bpl     :-
:       bit     PPUSTATUS
        bpl     :-

        lda     #$20            ; blank nametables, tile 0 and palette 0
        ldx     #8
        jsr     clear
        lda     #$00            ; blank tiles in all the pattern RAM
        ldx     #32
        jsr     clear
        lda     #$10            ; the ball: tile 0 of pattern table 1
        sta     PPUADDR
        lda     #$00
        sta     PPUADDR
        ldx     #0
:       lda     ball,x
        sta     PPUDATA
        inx
        cpx     #16
        bne     :-
        lda     #$3F            ; the palettes
        sta     PPUADDR
        lda     #$00
        sta     PPUADDR
        ldx     #0
:       lda     palettes,x
        sta     PPUDATA
        inx
        cpx     #32
        bne     :-

        lda     #$FF            ; every sprite but the ball off the screen
        ldx     #0
:       sta     OAM,x
        inx
        bne     :-
        lda     #40             ; the ball: y, tile, attributes, x
        sta     OAM
        lda     #0
        sta     OAM+1
        sta     OAM+2
        lda     #60
        sta     OAM+3
        lda     #1
        sta     ball_dx
        sta     ball_dy

        lda     #<_tiles        ; the first stream: the tiles to 0000
        sta     zorez_step
        lda     #>_tiles
        sta     zorez_step+1
        lda     #$00
        sta     zorez_step+2
        sta     zorez_step+3
        sta     zorez_step+4

        lda     #0
        sta     PPUSCROLL
        sta     PPUSCROLL
        lda     #CONTROL
        sta     PPUCTRL
        lda     #MASK
        sta     PPUMASK

; The game: moves the ball once each frame.
main:   lda     frame
:       cmp     frame
        beq     :-
        lda     OAM+3           ; x, between 8 and 240
        clc
        adc     ball_dx
        sta     OAM+3
        cmp     #240
        bcs     :+
        cmp     #8
        bcs     @y
:       lda     ball_dx
        eor     #$FF
        adc     #0              ; carry set: -dx
        sta     ball_dx
@y:     lda     OAM             ; y, between 8 and 220
        clc
        adc     ball_dy
        sta     OAM
        cmp     #220
        bcs     :+
        cmp     #8
        bcs     main
:       lda     ball_dy
        eor     #$FF
        adc     #0
        sta     ball_dy
        jmp     main

; In each vertical blank: the sprites, then a slice of the stream.
nmi:    pha
        txa
        pha
        tya
        pha
        lda     #0
        sta     OAMADDR
        lda     #>OAM
        sta     OAMDMA          ; 514 cycles
        lda     stage
        cmp     #2
        bcs     show
        lda     #BUDGET
        jsr     zorez_depack_ppu_step
        bcc     show            ; not done yet
        inc     stage
        lda     stage
        cmp     #2
        beq     whole
        lda     #<_screen       ; the second stream: the screen to 2000
        sta     zorez_step
        lda     #>_screen
        sta     zorez_step+1
        lda     #$00
        sta     zorez_step+2
        sta     zorez_step+4
        lda     #$20
        sta     zorez_step+3
        jmp     show
whole:  lda     frame
        sta     STATUS
        lda     #1
        sta     STATUS+1
show:   lda     #0              ; the scroll again, as after any PPU update
        sta     PPUSCROLL
        sta     PPUSCROLL
        lda     #CONTROL
        sta     PPUCTRL
        inc     frame
        pla
        tay
        pla
        tax
        pla
irq:    rti

; Writes X pages of zeros to the PPU from A:00.
clear:  bit     PPUSTATUS
        sta     PPUADDR
        lda     #0
        sta     PPUADDR
        ldy     #0
:       sta     PPUDATA
        iny
        bne     :-
        dex
        bne     :-
        rts

        .rodata
ball:   .byte   $3C, $7E, $FF, $FF, $FF, $FF, $7E, $3C
        .byte   $00, $18, $3C, $7C, $78, $30, $00, $00
palettes:
        .byte   $0F, $01, $21, $31      ; the picture: blues
        .byte   $0F, $06, $26, $36      ; reds
        .byte   $0F, $09, $29, $39      ; greens
        .byte   $0F, $00, $10, $2D      ; the backdrop and the frame
        .byte   $0F, $16, $27, $30      ; the ball
        .byte   $0F, $16, $27, $30
        .byte   $0F, $16, $27, $30
        .byte   $0F, $16, $27, $30

        .segment "VECTORS"
        .word   nmi, reset, irq

; SPDX-License-Identifier: Zlib
; zorez_depack_ppu_fast: unpacks a ZOR-EZ stream on the NES straight into
; the PPU's memory (ca65 syntax), as zorez_depack_ppu does, but its literal
; loop is unrolled four times and each run of 6 or more goes out through
; 64 STA PPUDATA in a row, entered by RTS where the run's length modulo 64
; says, and round again for each 64 more: 4 cycles a byte.
;
; Before: rendering is off (PPUMASK = 0) or the call ends within vertical
;         blank; PPUCTRL bit 2 is 0 (the address steps by 1, or set it for
;         32, a column of the nametable); the destination address has been
;         written to PPUADDR ($2006), high byte first.
; In:   zorez_src (zero page, 2 bytes) = the packed stream
; Out:  zorez_src and A/X (low/high) = the stream's end marker (80 FF 80 FF)
;       the PPU's address one past the last byte written
;       A, X, Y and the flags changed; two bytes of zero page, the pointer,
;       and two bytes of stack besides the return address (a long run's
;       entry into the stores, taken by RTS)
;
; 520 bytes. As sim65 counts them (bench/targets/6502_ppu.sh), with the
; stream within a page: 17 cycles for each literal, one more for every
; fourth in a row (17.25 a literal on a stretch), 36 for an escape; a run
; of n, 2 to 5, 41 + 9n; 6 to 63, 69 + 4n; 64 to 251, 96 + 4n + 9 * (n /
; 64), the last for each pass round the 64 stores (zorez_depack_ppu: 42 +
; 9n), 1127 for 251 where zorez_depack_ppu takes 2301; 75 for the call on
; an empty stream, 11 more than zorez_depack_ppu. One more for each byte
; read across a page of the stream and 4 to 7 more each time the stream
; crosses a page. Every token costs at most what it costs with
; zorez_depack_ppu; only the call and the end marker, once a stream, cost
; more (its FF is told apart after the tests for the runs). A whole
; nametable with its attributes, 1024 bytes of runs of 251, takes some
; 4.6k cycles, against 9.4k; a vertical blank lasts about 2270. No
; self-modifying code: it runs from ROM.
;
; Against the floor of bench/floors.md for the PPU (a literal 17, a run of
; n 53 + 4n, or 32 + 9n by a loop where that is less, an escape 27), every
; run of 8 or more is within 1.2 times it (1.18 at worst, for a run of 8)
; and so is the benchmark's corpus of real files, within 1.15 (1.09, the
; geometric mean).
;
; zorez_src is the program's, as for zorez_depack_ppu: define it in its
; zero page and export it (.exportzp), or define it and .include this
; source. Build the object in your build folder:
;
;   ca65 -o build/zorez_depack_ppu_fast.o <share>/zorez/6502/zorez_depack_ppu_fast.s
;
; It trusts the stream and stops at the first 80 FF. Y walks the stream
; from the pointer; zorez_src's high byte steps at each page.

.ifndef zorez_src
        .importzp       zorez_src
.endif
        .export         zorez_depack_ppu_fast

MARKER  = $80
END     = $FF
PPUDATA = $2007
LONG    = 6                     ; runs this long or longer take the stores
BLOCK   = 64                    ; the unrolled stores

        .code
zorez_depack_ppu_fast:
        ldy     #0
        jmp     literal
stores:
        .repeat BLOCK
        sta     PPUDATA
        .endrep
closing:
        bcc     next            ; a run shorter than 64: one pass
        dex
        bmi     next            ; the passes done
        jmp     stores
next:                           ; Y at the token's last byte
        iny
        bne     literal
        inc     zorez_src+1     ; and on: the stream never wraps to page 0
literal:
        .repeat 3, i
        lda     (zorez_src),y
        cmp     #MARKER
        beq     marker
        sta     PPUDATA
        iny
        beq     .ident(.sprintf("page%d", i))
.ident(.sprintf("copy%d", i)):
        .endrep
        lda     (zorez_src),y
        cmp     #MARKER
        beq     marker
        sta     PPUDATA
        iny
        bne     literal
        inc     zorez_src+1
        bne     literal         ; always
        .repeat 3, i
.ident(.sprintf("page%d", i)):
        inc     zorez_src+1
        bne     .ident(.sprintf("copy%d", i)) ; always
        .endrep
marker:
        iny
        beq     count_page
count:  lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     escape
        cmp     #LONG
        bcc     short
        cmp     #BLOCK
        bcs     long            ; a run of 64 or more, or the end
        tax                     ; A = n, 6 to 63, and the carry clear:
        lda     entry_high,x    ; one pass through the stores, entered
        pha                     ; n stores before their end
        lda     entry_low,x
        pha                     ; where RTS goes
        iny
        beq     value_page
value:  lda     (zorez_src),y   ; the run's byte
        rts
short:                          ; A = n, 2 to 5
        tax
        iny
        beq     short_page
short_value:
        lda     (zorez_src),y   ; the run's byte
fill:
        sta     PPUDATA
        dex
        bne     fill
short_next:                     ; Y at the token's last byte
        iny
        bne     literal
        inc     zorez_src+1
        bne     literal         ; always
escape:
        lda     #MARKER
        sta     PPUDATA
        bne     short_next      ; always: A = $80
count_page:
        inc     zorez_src+1
        bne     count           ; always
short_page:
        inc     zorez_src+1
        bne     short_value     ; always
value_page:
        inc     zorez_src+1
        bne     value           ; always
done:                           ; Y at the FF after the marker
        dey
        cpy     #$FF
        bne     :+
        dec     zorez_src+1     ; the marker ended a page: back to it
:       tya
        clc
        adc     zorez_src
        sta     zorez_src
        bcc     :+
        inc     zorez_src+1
:       ldx     zorez_src+1
        rts
long:                           ; A = n, 64 or more
        cmp     #END
        beq     done
        and     #BLOCK - 1      ; the first pass through the stores makes
        tax                     ; n mod 64 of them
        lda     entry_high,x
        pha
        lda     entry_low,x
        pha                     ; where RTS goes
        lda     (zorez_src),y   ; n again
        asl
        rol
        rol
        and     #3
        tax                     ; X = the passes of 64 after the first, n / 64
        sec                     ; the carry set: the stores go round
        iny
        beq     value_page
        lda     (zorez_src),y   ; the run's byte
        rts
entry_low:                      ; for n mod 64 = 0 to 63, less one for RTS
        .lobytes closing - 1
        .repeat BLOCK - 1, i
        .lobytes stores + 3 * (BLOCK - 1 - i) - 1
        .endrep
entry_high:
        .hibytes closing - 1
        .repeat BLOCK - 1, i
        .hibytes stores + 3 * (BLOCK - 1 - i) - 1
        .endrep

; SPDX-License-Identifier: Zlib
; zorez_depack_fast: unpacks a ZOR-EZ stream on the 6502 (ca65 syntax), as
; zorez_depack does and with the same two pointers, but faster: its
; literal loop is unrolled four times, a run of 2 or 3 has stores of its
; own, one of 4 to 32 goes out through 32 stores in a row upwards from
; where Y already is, and a longer one through a loop of 32 stores
; downwards, each entered by RTS where the run's length says (the same
; source and code for --cpu 6502, 65c02, huc6280 and 65816 in emulation
; mode).
;
; In:   zorez_src (zero page, 2 bytes) = the packed stream
;       zorez_dst (zero page, 2 bytes) = the destination
; Out:  zorez_dst and A/X (low/high) = one past the last byte written
;       A, X, Y, the flags and zorez_src changed; three bytes of stack
;       used (the return address aside): a run's entry into the stores,
;       taken by RTS, and a long run's length
;
; The two pointers are the program's, as for zorez_depack: the routine
; imports them. From cc65 C, link zorez_depack_fast_cc65.s too (the C
; entry, with the runtime's ptr1 and ptr2 as the two pointers). Build the
; object in your build folder:
;       ca65 -o build/zorez_depack_fast.o <prefix>/share/zorez/6502/zorez_depack_fast.s
;
; 642 bytes (96 of them the upward stores, 96 the downward ones and 180
; their tables). As sim65 counts them (bench/targets/6502.sh), each token
; costs, the read of its first byte included:
;       a literal               19 cycles, 20 for every fourth in a row
;                               (19.25 a literal on a stretch)
;       a run of 2              72
;       a run of 3              74
;       a run of n, 4 to 32     81 + 8 * n
;       a run of n, 33 to 251   116 + 8 * n + 3 * ((n + 31) / 32), the last
;                               for each pass through the 32 stores
;                               (2148 for 251, with zorez_depack 2845)
;       an escaped 0x80         53
; and the call, the end marker and the return 65. A read, a table read
; or a branch taken across a page costs one more (the figures above are
; those of the benchmark's harness, which has the branch to the long runs
; cross one); a run of 4 to 32 costs 7 more where it takes zorez_src
; back across a page, and one that would take Y past 255 (or a token
; whose count or byte starts the next page) is taken again from Y = 0
; after both pointers move on, some 60 cycles more. Every token but
; such a one costs less than with zorez_depack. Over the benchmark's
; corpus of real files it takes 14.49 cycles an output byte (geometric
; mean), 0.838 times what zorez_depack takes. No self-modifying code: it
; runs from ROM.
;
; Against the floor of bench/floors.md (a run of n the lesser of 64 + 8n
; and 43 + 11n), every run of 8 to 251 is within 1.2 times it in the
; benchmark (1.16 for 8 at worst, 1.11 for 16, 1.09 for 32, 1.10 for 64,
; 1.04 for 251), and the corpus within 1.09. Beyond the floor's steps, a
; run of 4 to 32 pays 2 for the test of its count's page, 4 for a second
; test that tells it from a run of 2 or 3, 8 for the test that its stores
; keep Y below 256, 4 for the two steps of Y back from the run's byte to
; where its output goes and 2 to move zorez_src back by n - 3 from a
; table, less the 3 of the jump back, as it runs on into the literals; a
; long one moves both pointers to the token and zorez_dst on after it.

; It trusts the stream and stops at the first 80 FF. In place: the packed
; data may lie at the end of the destination area when it sticks out past
; that area's end by the margin that zorez-unpack prints. Each byte is
; read before anything is written at or past its address: a token whole
; before its run is filled, and nothing is read again after.
;
; Literals go with one index, Y, into both pointers, and so do runs of 2
; to 32: at a marker at Y = m, a run of n is stored at zorez_dst + m on,
; Y goes on to m + n, and zorez_src moves back by n - 3 (on by 1 for a
; run of 2 or an escape), so that zorez_src + Y is the next token and
; zorez_dst + Y the next byte to write. A longer run first moves both
; pointers to the token, as zorez_depack does at every token.

        .importzp       zorez_src, zorez_dst
        .export         zorez_depack_fast

MARKER  = $80
END     = $FF
SHORT   = 4                     ; runs this long or longer take the stores
LONG    = 33                    ; runs this long or longer take the loop
BLOCK   = 32                    ; the stores up, for a run of 4 to 32

        .code
zorez_depack_fast:
        ldy     #0
        jmp     literal
down_low:                       ; for n mod 32 = 0 to 31, less one for RTS
        .lobytes down - 1
        .repeat BLOCK - 1, i
        .lobytes down + 3 * (BLOCK - 1 - i) - 1
        .endrep
down_high:
        .hibytes down - 1
        .repeat BLOCK - 1, i
        .hibytes down + 3 * (BLOCK - 1 - i) - 1
        .endrep
up:                             ; a run of n from Y = m up to m + n - 1
        .repeat BLOCK
        sta     (zorez_dst),y
        iny
        .endrep
        lda     back - SHORT,x  ; 3 - n, the carry clear: zorez_src moves
        adc     zorez_src       ; back by n - 3, so that zorez_src + Y is
        sta     zorez_src       ; the next token
        bcs     literal
        dec     zorez_src+1
        jmp     literal
down:
        .repeat BLOCK
        dey
        sta     (zorez_dst),y
        .endrep
        bne     down
        pla                     ; n; the carry still clear
        adc     #$FD            ; n - 3, the carry set
        adc     zorez_dst       ; zorez_dst + 2: past the run
        sta     zorez_dst
        bcc     :+
        inc     zorez_dst+1
:       ldy     #2              ; zorez_src + 2: the next token
literal:
        .repeat 3, i
        lda     (zorez_src),y
        cmp     #MARKER
        beq     marker
        sta     (zorez_dst),y
        iny
        beq     .ident(.sprintf("page%d", i))
.ident(.sprintf("copy%d", i)):
        .endrep
        lda     (zorez_src),y
        cmp     #MARKER
        beq     marker
        sta     (zorez_dst),y
        iny
        bne     literal
next_page:
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     literal         ; always: the stream never wraps to page 0
        .repeat 3, i
.ident(.sprintf("page%d", i)):
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     .ident(.sprintf("copy%d", i)) ; always
        .endrep
tiny:                           ; A = n, 0 (an escape), 2 or 3; Y = m + 1
        lsr                     ; the carry set for 3
        beq     escape
        iny
        beq     tiny_page       ; m = 254: the run's byte is in the next page
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        dey
        dey
        sta     (zorez_dst),y
        iny
        sta     (zorez_dst),y
        iny
        bcc     one_on
        sta     (zorez_dst),y
        iny                     ; Y = m + 3 for both pointers
        bne     literal
        beq     next_page       ; always: the run ends a page
escape:                         ; Y = m + 1
        dey
        lda     #MARKER
        sta     (zorez_dst),y
        iny                     ; zorez_dst + Y: past the 0x80
one_on: inc     zorez_src       ; zorez_src + Y: the next token
        bne     literal
        inc     zorez_src+1
        jmp     literal
marker:                         ; Y = m, where the marker is; carry set
        iny
        beq     marker_page     ; m = 255: the count is in the next page
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        cmp     #LONG
        bcs     long            ; a long run, or the end
        cmp     #SHORT
        bcc     tiny            ; an escape, or a run of 2 or 3
        tax                     ; X = n, 4 to 32; the carry set
        tya
        adc     test - SHORT,x  ; m + 1 + (n - 2) + 1: a carry when the
        bcs     wrap            ; stores would take Y past 255
        lda     up_high - SHORT,x
        pha
        lda     up_low - SHORT,x
        pha                     ; where RTS goes
        iny
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        dey
        dey                     ; Y = m, the carry clear
        rts
tiny_page:                      ; Y = 0 = m + 2
        dey
marker_page:                    ; Y = 0 = m + 1
        dey
        bne     rebase          ; always
wrap:                           ; Y = m + 1
        dey
rebase:                         ; Y = m: both pointers move on by m, to the
        tya                     ; marker and to where its output goes, and
        clc                     ; the token is taken again from Y = 0
        adc     zorez_src
        sta     zorez_src
        bcc     :+
        inc     zorez_src+1
        clc
:       tya
        adc     zorez_dst
        sta     zorez_dst
        bcc     :+
        inc     zorez_dst+1
:       ldy     #0
        sec
        jmp     marker
done:                           ; Y = m + 1
        dey
        tya
        clc
        adc     zorez_dst       ; zorez_dst + m: past the last byte
        sta     zorez_dst
        ldx     zorez_dst+1
        bcc     :+
        inx
        stx     zorez_dst+1
:       rts
long:                           ; A = n, 33 or more; Y = m + 1
        cmp     #END
        beq     done            ; the carry clear from here on
        pha                     ; n, for after the stores
        and     #BLOCK - 1      ; the first pass makes n mod 32 stores,
        tax                     ; or all 32
        lda     down_high,x
        pha
        lda     down_low,x
        pha                     ; where RTS goes
        tya
        adc     zorez_src       ; zorez_src + m + 1: the count
        sta     zorez_src
        bcc     :+
        inc     zorez_src+1
        clc
:       dey
        tya
        adc     zorez_dst       ; zorez_dst + m: where the run goes
        sta     zorez_dst
        bcc     :+
        inc     zorez_dst+1
        clc
:       ldy     #1
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        tax
        dey
        lda     (zorez_src),y   ; n again
        tay                     ; the stores go from the last byte down
        txa
        rts
up_low:                         ; for n = 4 to 32, less one for RTS
        .repeat BLOCK - SHORT + 1, i
        .lobytes up + 3 * (BLOCK - SHORT - i) - 1
        .endrep
up_high:
        .repeat BLOCK - SHORT + 1, i
        .hibytes up + 3 * (BLOCK - SHORT - i) - 1
        .endrep
test:                           ; n - 2, for n = 4 to 32
        .repeat BLOCK - SHORT + 1, i
        .byte   SHORT + i - 2
        .endrep
back:                           ; 3 - n
        .repeat BLOCK - SHORT + 1, i
        .byte   <(3 - SHORT - i)
        .endrep

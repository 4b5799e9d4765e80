; SPDX-License-Identifier: Zlib
; zorez_depack_fast: unpacks a ZOR-EZ stream on the 6502 (ca65 syntax), as
; zorez_depack does and with the same two pointers, but faster: its
; literal loop is unrolled four times and each run of 12 or more goes out
; through 32 stores in a row, entered where the run's length modulo 32
; says (the same source and code for --cpu 6502, 65c02, huc6280 and
; 65816 in emulation mode).
;
; In:   zorez_src (zero page, 2 bytes) = the packed stream
;       zorez_dst (zero page, 2 bytes) = the destination
; Out:  zorez_dst and A/X (low/high) = one past the last byte written
;       A, X, Y, the flags and zorez_src changed; three bytes of stack
;       used (the return address aside): a long run's length, and its
;       entry into the stores, taken by RTS
;
; The two pointers are the program's, as for zorez_depack: the routine
; imports them. From cc65 C, link zorez_depack_fast_cc65.s too (the C
; entry, with the runtime's ptr1 and ptr2 as the two pointers). Build the
; object in your build folder:
;       ca65 -o build/zorez_depack_fast.o <prefix>/share/zorez/6502/zorez_depack_fast.s
;
; 346 bytes. As sim65 counts them (bench/targets/6502.sh), each token
; costs, the read of its first byte included:
;       a literal               19 cycles, 20 for every fourth in a row
;                               (19.25 a literal on a stretch)
;       a run of n, 2 to 11     84 + 11 * n, as zorez_depack
;       a run of n, 12 to 251   116 + 8 * n + 3 * ((n + 31) / 32), the last
;                               for each pass through the 32 stores
;                               (2148 for 251, with zorez_depack 2845)
;       an escaped 0x80         55, as zorez_depack
; and the call, the end marker and the return 71, 5 more than with
; zorez_depack: the end marker's FF is told apart after the long runs'
; test. One more cycle for a literal read across a page. Every other
; token costs at most what it costs with zorez_depack. Over the
; benchmark's corpus of real files it takes 15.35 cycles an output byte
; (geometric mean), 0.888 times what zorez_depack takes. No
; self-modifying code: it runs from ROM.
;
; Against the floor of bench/floors.md (a literal 17, a run of n the
; lesser of 64 + 8n and 43 + 11n), runs of 32 or more are within 1.2
; times it (1.17 for 32, 1.10 for 64, 1.04 for 251); runs of 8 to 20
; are not (1.34 for 8, 1.35 at worst for 11, 1.25 for 20), nor is the
; corpus (1.18, where 1.15 was the aim):
; each run moves both pointers by an addition of 16 bits and a long one
; goes through the stack (its length kept across the stores, the entry
; into them), where the floor has one addition and no stack, and a run of
; 2 to 11 stores in a loop at 11 cycles a byte, as zorez_depack does,
; since its entry into the stores would cost more than the loop.
;
; It trusts the stream and stops at the first 80 FF. In place: the packed
; data may lie at the end of the destination area when it sticks out past
; that area's end by the margin that zorez-unpack prints. Each byte is
; read before anything is written at or past its address: a token whole
; before its run is filled, and nothing is read again after.
;
; Literals go with one index, Y, into both pointers. At a token,
; zorez_src moves to the token's second byte and zorez_dst to where its
; output goes; after a run zorez_dst moves on by its length less 2 and Y
; starts again from 2, after an escape from 1, so that zorez_src + Y is
; the next token and zorez_dst + Y the next byte to write.

        .importzp       zorez_src, zorez_dst
        .export         zorez_depack_fast

MARKER  = $80
END     = $FF
LONG    = 12                    ; runs this long or longer take the stores
BLOCK   = 32                    ; the unrolled stores

        .code
zorez_depack_fast:
        ldy     #0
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
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     literal         ; always: the stream never wraps to page 0
        .repeat 3, i
.ident(.sprintf("page%d", i)):
        inc     zorez_dst+1
        inc     zorez_src+1
        bne     .ident(.sprintf("copy%d", i)) ; always
        .endrep
marker:                         ; Y = the literals before it; carry set
        tya
        adc     zorez_src       ; + Y + 1: zorez_src points at the length
        sta     zorez_src
        bcc     :+
        inc     zorez_src+1
        clc
:       tya
        adc     zorez_dst       ; + Y: zorez_dst points where the token goes
        sta     zorez_dst
        bcc     :+
        inc     zorez_dst+1
:       ldy     #0
        lda     (zorez_src),y   ; run length, 00 for an escape, FF at the end
        beq     escape
        cmp     #LONG
        bcs     long            ; a long run, or the end
        tax                     ; X = run length, 2 to 11
        iny
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        pha
        txa
        tay
        pla
fill:                           ; from the last byte down to the first
        dey
        sta     (zorez_dst),y
        bne     fill
        txa                     ; carry clear since cmp #LONG
        sbc     #1              ; run length - 2, carry set
        clc
        adc     zorez_dst       ; zorez_dst + 2 = past the run
        sta     zorez_dst
        bcc     next
        inc     zorez_dst+1
next:   ldy     #2              ; zorez_src + 2 = the next token
        bne     literal         ; always
escape:                         ; Y = 0
        lda     #MARKER
        sta     (zorez_dst),y
        iny                     ; zorez_src + 1 = the next token and
        jmp     literal         ; zorez_dst + 1 = past the 0x80
done:
        lda     zorez_dst
        ldx     zorez_dst+1
        rts
long:                           ; A = n, 12 or more; Y = 0
        cmp     #END
        beq     done            ; carry clear from here on
        pha                     ; n, for after the stores
        and     #BLOCK - 1      ; the first pass through the stores makes
        tay                     ; n mod 32 of them, or all 32
        lda     entry_high,y
        pha
        lda     entry_low,y
        pha                     ; where RTS goes
        ldy     #1
        lda     (zorez_src),y   ; the run's byte; the token is read whole
        tax
        dey
        lda     (zorez_src),y   ; n again
        tay                     ; the stores go from the last byte down
        txa
        rts
stores:
        .repeat BLOCK
        dey
        sta     (zorez_dst),y
        .endrep
        bne     stores
        pla                     ; n; the carry still clear
        adc     #$FD            ; n - 3, carry set
        adc     zorez_dst       ; zorez_dst + 2 = past the run
        sta     zorez_dst
        bcc     :+
        inc     zorez_dst+1
:       ldy     #2              ; zorez_src + 2 = the next token
        jmp     literal
entry_low:                      ; for n mod 32 = 0 to 31, less one for RTS
        .lobytes stores - 1
        .repeat BLOCK - 1, i
        .lobytes stores + 3 * (BLOCK - 1 - i) - 1
        .endrep
entry_high:
        .hibytes stores - 1
        .repeat BLOCK - 1, i
        .hibytes stores + 3 * (BLOCK - 1 - i) - 1
        .endrep

/* SPDX-License-Identifier: Zlib */
/*
 * The 6502 depackers' C entries for cc65, as their sources in this folder
 * define them (each source says what it costs and what it needs).
 *
 * One-shot: zorez_depack_cc65.s with zorez_depack.s,
 * zorez_depack_fast_cc65.s with zorez_depack_fast.s, and
 * zorez_depack_ppu_cc65.s (which holds its routine).
 * Resumable: zorez_depack_step_cc65.s with zorez_depack_step.s, and
 * zorez_depack_ppu_step_cc65.s (which holds its routine).
 */
#ifndef ZOREZ_6502_H
#define ZOREZ_6502_H

/* Unpacks the stream at `src` into `dst`; returns one past the last byte
 * written. */
unsigned char *__fastcall__ zorez_depack_6502(const unsigned char *src, unsigned char *dst);

/* The same, faster, with unrolled literals and runs (three bytes of stack
 * besides the return address). */
unsigned char *__fastcall__ zorez_depack_fast_6502(const unsigned char *src, unsigned char *dst);

/* Unpacks the stream at `src` to PPUDATA with rendering off, the PPU's
 * address set; returns where the stream's end marker lies. */
const unsigned char *__fastcall__ zorez_depack_ppu_6502(const unsigned char *src);

/*
 * The resumable forms: a state the caller owns, anywhere in memory, set
 * up by a begin that writes nothing; then each step writes at most n
 * bytes (0 to 255) and returns 1 once the stream is done, else 0. A step
 * may stop inside a run; the next goes on exactly there.
 *
 * The end: a step returns done in the call that writes the last byte:
 * when its budget runs out exactly at a token boundary it looks at the
 * next token, and if that is the end marker it takes it and returns done.
 * So an output of S bytes takes exactly ceil(S / n) calls of budget n (one
 * call for an empty stream), and a call of budget 0 writes nothing and
 * returns done only when the next token is the end marker. Once done,
 * further calls write nothing and return done again.
 */
typedef struct {
    const unsigned char *src;  /* the next stream byte to read */
    unsigned dst;              /* the next address to write, in RAM or in the PPU */
    unsigned char count;       /* bytes of the run taken still to write */
    unsigned char value;       /* that run's byte */
} zorez_depack_state_6502;

#define ZOREZ_DEPACK_STATE_6502_SIZE 6

void __fastcall__ zorez_depack_begin_6502(zorez_depack_state_6502 *state, const unsigned char *src,
                                          unsigned char *dst);
unsigned char __fastcall__ zorez_depack_step_6502(zorez_depack_state_6502 *state, unsigned char n);

/* In vertical blank or with rendering off, PPUCTRL's increment 1; each
 * step sets PPUADDR itself: set the scroll after it. */
void __fastcall__ zorez_depack_ppu_begin_6502(zorez_depack_state_6502 *state, const unsigned char *src,
                                              unsigned ppu_address);
unsigned char __fastcall__ zorez_depack_ppu_step_6502(zorez_depack_state_6502 *state, unsigned char n);

#endif

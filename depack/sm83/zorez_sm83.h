/* SPDX-License-Identifier: Zlib */
/* The Game Boy depackers from C, for sdcc -msm83. Each prototype names
 * the calling convention its routine expects (__sdcccall(1): the first
 * pointer in DE, the second in BC or an 8-bit value in A, a pointer back
 * in BC, a byte back in A), so it is right under --sdcccall 0 and 1.
 *
 * Build, with the objects in your own build folder (sdasgb without -o
 * writes no object at all, and says nothing):
 *   sdasgb -o build/zorez_depack.rel      <prefix>/share/zorez/sm83/zorez_depack.s
 *   (or zorez_depack_fast.s, for zorez_depack_fast_sm83)
 *   sdasgb -o build/zorez_depack_vram.rel <prefix>/share/zorez/sm83/zorez_depack_vram.s
 *   sdasgb -o build/zorez_depack_step.rel <prefix>/share/zorez/sm83/zorez_depack_step.s
 *   sdcc -msm83 -I<prefix>/share/zorez/sm83 -c -o build/main.rel main.c
 *   sdcc -msm83 -o build/game.ihx build/main.rel build/zorez_depack.rel build/zorez_depack_vram.rel
 *   makebin -Z -yn GAME build/game.ihx build/game.gb
 * Only the routines a program calls need to be assembled and linked. */
#ifndef ZOREZ_SM83_H
#define ZOREZ_SM83_H

/* Unpacks the stream at src to dst in ordinary memory (WRAM, HRAM,
 * cartridge RAM, or video memory with the LCD off) and returns one past
 * the last byte written. */
unsigned char *zorez_depack_sm83(const unsigned char *src, unsigned char *dst) __sdcccall(1);

/* The same, built for speed (zorez_depack_fast.s; zorez_depack_fast is
 * 389 bytes, and this entry 10): every token costs less than with the
 * small routine, a run of 23 or more less than half as much. */
unsigned char *zorez_depack_fast_sm83(const unsigned char *src, unsigned char *dst) __sdcccall(1);

/* Unpacks the stream at src to dst in video memory ($8000-$9FFF), correct
 * with the LCD on: it writes no byte while the LCD reads video memory.
 * Returns one past the last byte written. */
unsigned char *zorez_depack_vram_sm83(const unsigned char *src, unsigned char *dst) __sdcccall(1);

/* The resumable forms: a slice of at most n bytes (0 to 255) a call, for
 * work spread over frames. zorez_depack_step_sm83 (zorez_depack_step.s)
 * writes to ordinary memory and unpacks in place with the margin that
 * zorez-unpack prints, as zorez_depack_sm83 does; zorez_depack_vram_step_sm83
 * (zorez_depack_vram.s) writes to video memory with the LCD on. Both keep
 * the same state, which the caller owns: set it up with the begin call of
 * the same source, then call the step until it returns 1. A step may stop
 * inside a run or between the two bytes of a token; the next call goes on
 * exactly there.
 *
 * The end rule: a step returns done in the call that writes the last
 * byte: when its budget runs out exactly at a token boundary it looks at
 * the next token, and if that is the end marker it takes it and returns
 * done. So an output of S bytes takes exactly ceil(S / n) calls of budget
 * n (one call for an empty stream), and a call of budget 0 writes nothing
 * and returns done only when the next token is the end marker. Once done,
 * further calls write nothing and return done again. (1 KiB at
 * n = 64 takes 16 calls; the 16th returns done.) */
#define ZOREZ_SM83_STATE_SIZE 6
typedef struct zorez_sm83_state {
    const unsigned char *src; /* the next stream byte to read */
    unsigned char *dst;       /* the next byte to write */
    unsigned char left;       /* bytes of a run still to write, 0: none */
    unsigned char value;      /* that run's byte */
} zorez_sm83_state;
typedef zorez_sm83_state zorez_vram_state; /* its earlier name */

/* Set *state up to unpack the stream at src to dst; they write nothing
 * else. The stack convention, named so that it holds under --sdcccall 0
 * and 1. */
void zorez_depack_begin_sm83(zorez_sm83_state *state, const unsigned char *src, unsigned char *dst) __sdcccall(0);
void zorez_depack_vram_begin_sm83(zorez_sm83_state *state, const unsigned char *src, unsigned char *dst)
    __sdcccall(0);

/* Write at most n bytes of the stream that *state describes and update
 * *state; return 1 once the stream is done, 0 while bytes remain. The
 * video memory one is made for the vertical blank, and right with the LCD
 * on: a game calls it once a frame until it returns 1. */
unsigned char zorez_depack_step_sm83(zorez_sm83_state *state, unsigned char n) __sdcccall(1);
unsigned char zorez_depack_vram_step_sm83(zorez_sm83_state *state, unsigned char n) __sdcccall(1);
/* The video memory step under its earlier name. */
unsigned char zorez_depack_vram_step(zorez_sm83_state *state, unsigned char n) __sdcccall(1);

#endif

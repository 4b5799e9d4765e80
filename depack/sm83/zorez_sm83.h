/* SPDX-License-Identifier: Zlib */
/* The Game Boy depackers from C, for sdcc -msm83. Each prototype names
 * the calling convention its routine expects (__sdcccall(1): the first
 * pointer in DE, the second in BC or an 8-bit value in A, a pointer back
 * in BC, a byte back in A), so it is right under --sdcccall 0 and 1.
 *
 * Build, with the objects in your own build folder (sdasgb without -o
 * writes no object at all, and says nothing):
 *   sdasgb -o build/zorez_depack.rel      <prefix>/share/zorez/sm83/zorez_depack.s
 *   sdasgb -o build/zorez_depack_vram.rel <prefix>/share/zorez/sm83/zorez_depack_vram.s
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

/* Unpacks the stream at src to dst in video memory ($8000-$9FFF), correct
 * with the LCD on: it writes no byte while the LCD reads video memory.
 * Returns one past the last byte written. */
unsigned char *zorez_depack_vram_sm83(const unsigned char *src, unsigned char *dst) __sdcccall(1);

/* Where a resumable unpacking into video memory stands between calls.
 * Set src and dst to the stream and the destination and left to 0 before
 * the first call; the routine keeps the rest. */
typedef struct zorez_vram_state {
    const unsigned char *src; /* the next stream byte to read */
    unsigned char *dst;       /* the next byte of video memory to write */
    unsigned char left;       /* bytes of a run still to write, 0: none */
    unsigned char value;      /* that run's byte */
} zorez_vram_state;

/* Writes at most `most` bytes (1 to 255; 0 stands for 256) of the stream
 * that *state describes, as zorez_depack_vram_sm83 writes them, and
 * updates *state. Returns 1 once the end marker has been read, 0 while
 * bytes remain. Made for the vertical blank: a game calls it once a frame
 * until it returns 1. */
unsigned char zorez_depack_vram_step(zorez_vram_state *state, unsigned char most) __sdcccall(1);

#endif

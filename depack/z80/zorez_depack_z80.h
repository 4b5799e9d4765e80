/* SPDX-License-Identifier: Zlib */
/*
 * The hand-written Z80 routines from C, with sdcc (-mz80). Each routine
 * takes the stream in HL and the destination in DE and returns one past
 * the last byte written in DE: that is sdcc's register calling
 * convention, which the prototypes name with __sdcccall(1), so that they
 * are called right whether the program is built with --sdcccall 1 (the
 * default since sdcc 4.2) or with --sdcccall 0 (which would otherwise
 * pass both pointers on the stack and leave HL and DE as they happen to
 * be). IX and IY are kept, as sdcc wants.
 *
 * Assemble the routine's source from this folder into your own build
 * folder and link the object with the program, here the small routine
 * (<prefix> is the install prefix: /usr for the Debian package):
 *
 *   mkdir -p build
 *   sdasz80 -o build/zorez_depack.rel <prefix>/share/zorez/z80/zorez_depack.s
 *   sdcc -mz80 -I <prefix>/share/zorez/z80 main.c build/zorez_depack.rel
 *
 * sdasz80 without -o writes no object and says nothing, and -o without a
 * name writes the object beside the source, which may be read-only: name
 * the object. The fast routine is zorez_depack_fast.s, the resumable one
 * zorez_depack_step.s, built the same way.
 *
 * With --sdcccall 0, sdcc 4.2 turns a function that ends in
 * "return zorez_depack_z80(src, dst);" into a jump to the routine, and the
 * function's caller then looks for the result in HL instead of DE: keep
 * the result in a variable and return that.
 */
#ifndef ZOREZ_DEPACK_Z80_H
#define ZOREZ_DEPACK_Z80_H

/* Unpacks the stream at src to dst; returns one past the last byte
   written. The small routine, zorez_depack.s: 32 bytes. */
unsigned char *zorez_depack_z80(const unsigned char *src, unsigned char *dst) __sdcccall(1);

/* The same, built for speed: zorez_depack_fast.s, 119 bytes. */
unsigned char *zorez_depack_fast_z80(const unsigned char *src, unsigned char *dst) __sdcccall(1);

/* The same, faster still on runs of 8 or more, which it fills with PUSH:
   zorez_depack_turbo.s, 422 bytes. Call it with the interrupts off
   (__asm di __endasm; before, __asm ei __endasm; after, if they were on):
   from its first such run to the end of the stream the stack pointer lies
   inside the destination. It puts SP back before it returns and keeps IX
   and IY, using 4 bytes of stack besides the return address. */
unsigned char *zorez_depack_turbo_z80(const unsigned char *src, unsigned char *dst) __sdcccall(1);

/* The resumable form, zorez_depack_step.s: a slice of at most n bytes a
   call, for work spread over frames. The caller owns the state, which
   the routines keep; set it up with zorez_depack_begin_z80, then call
   zorez_depack_step_z80 until it returns 1.

   The end rule: a step returns done in the call that writes the last
   byte: when its budget runs out exactly at a token boundary it looks at
   the next token, and if that is the end marker it takes it and returns
   done. So an output of S bytes takes exactly ceil(S / n) calls of budget
   n (one call for an empty stream), and a call of budget 0 writes nothing
   and returns done only when the next token is the end marker. Once done,
   further calls write nothing and return done again. (1 KiB at
   n = 64 takes 16 calls; the 16th returns done.) */
#define ZOREZ_Z80_STATE_SIZE 6
typedef struct zorez_z80_state {
    const unsigned char *src; /* the next stream byte to read */
    unsigned char *dst;       /* the next byte to write */
    unsigned char left;       /* bytes of a run still to write, 0: none */
    unsigned char value;      /* that run's byte */
} zorez_z80_state;

/* Sets *state up to unpack the stream at src to dst; writes nothing else.
   The stack convention, named so that it holds under --sdcccall 0 and 1. */
void zorez_depack_begin_z80(zorez_z80_state *state, const unsigned char *src, unsigned char *dst) __sdcccall(0);

/* Writes at most n bytes (0 to 65535) and updates *state; returns 1 once
   the stream is done, 0 while bytes remain. It may stop inside a run or
   between the two bytes of a token; the next call goes on exactly there.
   Unpacks in place with the margin that zorez-unpack prints, as
   zorez_depack_z80 does. */
unsigned char zorez_depack_step_z80(zorez_z80_state *state, unsigned int n) __sdcccall(1);

/* The routine that unpacks to the video chip's memory through its data
   port, zorez_depack_vram.s (HL = stream, C = port), takes its port in a
   register that no sdcc convention uses: it comes with C entries of its
   own, declared in zorez_depack_vram.h beside this file. */

#endif

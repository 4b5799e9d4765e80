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
 * the object. The fast routine is zorez_depack_fast.s, built the same way.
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

/* The routine that unpacks to the video chip's memory through its data
   port, zorez_depack_vram.s (HL = stream, C = port), takes its port in a
   register that no sdcc convention uses: it comes with C entries of its
   own, declared in zorez_depack_vram.h beside this file. */

#endif

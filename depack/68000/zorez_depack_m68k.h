/* SPDX-License-Identifier: Zlib */
/* The 68000 routines of this folder, called from C with gcc's m68k
 * convention (arguments on the stack, the result in D0 and, for a pointer,
 * in A0 too; D0-D1/A0-A1 scratch, D2-D7/A2-A6 kept), as the Mega Drive's C
 * kits and m68k-linux-gnu-gcc use it. Assemble the routines into your own
 * build folder and link them with the program:
 *   m68k-linux-gnu-as -m68000 -o build/zorez_depack.o <prefix>/share/zorez/68000/zorez_depack.s
 *   m68k-linux-gnu-as -m68000 -o build/zorez_depack_vdp.o <prefix>/share/zorez/68000/zorez_depack_vdp.s
 *   m68k-linux-gnu-as -m68000 -o build/zorez_depack_step.o <prefix>/share/zorez/68000/zorez_depack_step.s
 *   m68k-linux-gnu-as -m68000 -o build/zorez_depack_vdp_step.o <prefix>/share/zorez/68000/zorez_depack_vdp_step.s
 * Their headers give the registers, sizes and cycle counts. */
#ifndef ZOREZ_DEPACK_M68K_H
#define ZOREZ_DEPACK_M68K_H

#ifdef __cplusplus
extern "C" {
#endif

/* Unpacks the stream at src into dst, at any addresses, even or odd;
 * returns one past the last byte written. It trusts the stream. In place:
 * the packed data may lie at the end of the destination area when it
 * sticks out past that area's end by the margin that zorez-unpack prints.
 * zorez_depack.s. */
unsigned char *zorez_depack_m68k(const unsigned char *src, unsigned char *dst);

/* Unpacks the stream at src into the Mega Drive's video memory through the
 * VDP's data port, the caller having set the write address and an
 * auto-increment of 2. Returns 1 when the output's length was odd: its last
 * byte went out as the high half of a word whose low half is 0. A stream
 * that follows another at the next address needs the one before it of even
 * length. zorez_depack_vdp.s. */
int zorez_depack_vdp_m68k(const unsigned char *src);

/* The resumable form, zorez_depack_step.s: a slice of at most n bytes a
 * call. The state is the caller's, at an even address, and left alone
 * between calls; begin sets it up and writes nothing else. step writes at
 * most n bytes (0 to 65535) and returns non-zero once the stream is done.
 * It returns done in the call that writes the last byte: when its budget
 * runs out exactly at a token boundary it looks at the next token, and if
 * that is the end marker it takes it. So an output of S bytes takes
 * exactly ceil(S / n) calls of budget n (one call for an empty stream); a
 * call of budget 0 writes nothing and returns done only when the end
 * marker is next; once done, further calls write nothing and return done. */
#define ZOREZ_M68K_STATE_SIZE 12
typedef struct zorez_m68k_state {
    const unsigned char *src;  /* the next stream byte */
    unsigned char *dst;        /* the next destination byte */
    unsigned short run;        /* bytes of a run still to write */
    unsigned char value;       /* that run's byte */
    unsigned char unused;
} zorez_m68k_state;

void zorez_depack_begin_m68k(zorez_m68k_state *state, const unsigned char *src, unsigned char *dst);
int zorez_depack_step_m68k(zorez_m68k_state *state, unsigned n);

/* The resumable form for the VDP, zorez_depack_vdp_step.s, by the same
 * rule; vram is the even VRAM address the output starts at. Each step sets
 * the write address itself, so the game may use the VDP between steps;
 * during a step the auto-increment must be 2. A byte that waits for its
 * pair stays in the state until the next step; when the output's length
 * is odd, the step that returns done writes the last byte as the high
 * half of a word whose low half is 0. */
#define ZOREZ_M68K_VDP_STATE_SIZE 12
typedef struct zorez_m68k_vdp_state {
    const unsigned char *src;  /* the next stream byte */
    unsigned short vram;       /* the VRAM address of the next word */
    unsigned short run;        /* bytes of a run still to write */
    unsigned char value;       /* that run's byte */
    unsigned char waiting;     /* 1 when a byte waits for its pair */
    unsigned char byte;        /* the byte that waits */
    unsigned char unused;
} zorez_m68k_vdp_state;

void zorez_depack_vdp_begin_m68k(zorez_m68k_vdp_state *state, const unsigned char *src, unsigned vram);
int zorez_depack_vdp_step_m68k(zorez_m68k_vdp_state *state, unsigned n);

#ifdef __cplusplus
}
#endif

#endif

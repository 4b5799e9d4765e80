/* SPDX-License-Identifier: Zlib */
/*
 * zorez_depack_vram: unpacks a ZOR-EZ stream on the Z80 straight into the
 * video memory of a TMS9918-family VDP, through its data port, for sdcc.
 * The routines are in zorez_depack_vram.s; assemble it into your build
 * folder and link the object:
 *   sdasz80 -o build/zorez_depack_vram.rel <prefix>/share/zorez/z80/zorez_depack_vram.s
 *
 * Set the VRAM write address through the control port first (0x99 on the
 * MSX, 0xBF on the others), then pass the data port (0x98 on the MSX, 0xBE
 * on the others). Keep interrupts away from the VDP until the call returns.
 *
 * On the Master System and the Game Gear (ports 0xBE and 0xBF, any mode,
 * mode 4 included) the display-on routine is safe too: the Sega VDP takes
 * writes in active display faster than the 29 T-states it keeps (see
 * zorez_depack_vram.s for the figures and their sources).
 *
 * On the MSX2's V9938 set bits 14-16 of the address in register 14 first;
 * the address then counts across 16 KiB and 64 KiB by itself. In its bitmap
 * modes (SCREEN 5 to 8) the blank routine serves with the display on too,
 * while no VDP command runs (see zorez_depack_vram.s).
 *
 * Each prototype names its calling convention, so that it holds under
 * --sdcccall 0 and 1 alike.
 */
#ifndef ZOREZ_DEPACK_VRAM_H
#define ZOREZ_DEPACK_VRAM_H

/* Safe with the display on: 29 T-states or more between two writes. */
void zorez_depack_vram_z80(const void *src, unsigned char port) __sdcccall(0);

/* Runs about twice as fast, for a display turned off (register 1 bit 6
 * clear) or writes that all fall within the vertical blank. */
void zorez_depack_vram_blank_z80(const void *src, unsigned char port) __sdcccall(0);

/* The resumable form, zorez_depack_vram_step.s: a slice of at most n
 * bytes a call with the display on, for an update spread over frames from
 * the interrupt handler. The caller owns the state, which the routines
 * keep; set it up with zorez_depack_vram_begin_z80, then call
 * zorez_depack_vram_step_z80 until it returns 1. Each call sets the VDP's
 * write address from the state (through the control port after the data
 * port), so the program may use the VDP between calls; nothing else may
 * touch the VDP during one (call it from the interrupt handler, or with
 * interrupts off). 29 T-states or more between any two writes to the data
 * port, within a call and across calls.
 *   sdasz80 -o build/zorez_depack_vram_step.rel <prefix>/share/zorez/z80/zorez_depack_vram_step.s
 *
 * The end rule: a step returns done in the call that writes the last
 * byte: when its budget runs out exactly at a token boundary it looks at
 * the next token, and if that is the end marker it takes it and returns
 * done. So an output of S bytes takes exactly ceil(S / n) calls of budget
 * n (one call for an empty stream), and a call of budget 0 writes nothing
 * and returns done only when the next token is the end marker. Once done,
 * further calls write nothing and return done again. (1 KiB at
 * n = 64 takes 16 calls; the 16th returns done.) */
#define ZOREZ_VDP_STATE_SIZE 7
typedef struct zorez_vdp_state {
    const unsigned char *src; /* the next stream byte to read */
    unsigned int vram;        /* the next VRAM address to write */
    unsigned char left;       /* bytes of a run still to write, 0: none */
    unsigned char value;      /* that run's byte */
    unsigned char port;       /* the data port: 0x98 on the MSX, 0xBE on the others */
} zorez_vdp_state;

/* Sets *state up to unpack the stream at src to VRAM from the address
 * vram (0x0000 to 0x3FFF) through the data port `port`; writes nothing
 * else and leaves the VDP alone. */
void zorez_depack_vram_begin_z80(zorez_vdp_state *state, const unsigned char *src, unsigned int vram,
                                 unsigned char port) __sdcccall(0);

/* Writes at most n bytes (0 to 65535) to VRAM and updates *state; returns
 * 1 once the stream is done, 0 while bytes remain. It may stop inside a
 * run or between the two bytes of a token; the next call goes on exactly
 * there. */
unsigned char zorez_depack_vram_step_z80(zorez_vdp_state *state, unsigned int n) __sdcccall(1);

#endif

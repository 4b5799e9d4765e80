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
 * The prototypes name sdcc's stack convention, so that they hold under
 * --sdcccall 0 and 1 alike.
 */
#ifndef ZOREZ_DEPACK_VRAM_H
#define ZOREZ_DEPACK_VRAM_H

/* Safe with the display on: 29 T-states or more between two writes. */
void zorez_depack_vram_z80(const void *src, unsigned char port) __sdcccall(0);

/* Runs about twice as fast, for a display turned off (register 1 bit 6
 * clear) or writes that all fall within the vertical blank. */
void zorez_depack_vram_blank_z80(const void *src, unsigned char port) __sdcccall(0);

#endif

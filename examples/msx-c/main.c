/* SPDX-License-Identifier: Zlib */
/* The MSX example in C: the picture of the assembly example (picture.vram,
 * the first 14 KiB of video memory in Screen 2), unpacked straight into
 * video memory from a C program built with sdcc and the installed start-up
 * file, msx_crt0.s, which makes the cartridge and calls main(). The
 * Makefile packs picture.vram at build time into picture.c, the array
 * `picture`, and picture.h, its declaration and sizes. */
#include "picture.h"
#include "zorez_depack_vram.h"

/* The VDP's ports. */
__sfr __at 0x98 vdp_data;
__sfr __at 0x99 vdp_control;

/* Graphics II: names at 0x1800, colours at 0x2000, patterns at 0x0000,
 * the display on, no interrupts; value, then 0x80 + register number. */
static const unsigned char registers[] = {
    0x02, 0x80, 0xc0, 0x81, 0x06, 0x82, 0xff, 0x83, 0x03, 0x84, 0x36, 0x85, 0x07, 0x86, 0x01, 0x87,
};

void main(void)
{
    unsigned char i;
    for (i = 0; i < sizeof registers; ++i)
        vdp_control = registers[i];
    vdp_control = 0x00; /* the VRAM write address: 0x0000 */
    vdp_control = 0x40;
    zorez_depack_vram_z80(picture, 0x98);
    for (;;) {
    }
}

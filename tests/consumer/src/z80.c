/* SPDX-License-Identifier: Zlib */
/* Unpacks two assets on the Z80: logo (the C form) with the portable C
   depacker, tiles (the asxxxx form) with the small Z80 routine, each once
   apart and once in place, and leaves what it found at fixed addresses
   for the simulator to dump: per asset six words from RESULTS on (the
   three sizes of its header, the bytes between its labels, the bytes
   each call wrote), the bytes unpacked apart and in place in its areas. */
#include <string.h>

#include "zorez_depack.h"
#include "logo.h"
#include "logo.h" /* twice: the header has its guard */
#include "tiles.h"

extern const unsigned char tiles_end[];
unsigned char *zorez_depack_z80(const unsigned char *src, unsigned char *dst);

#define RESULTS ((volatile unsigned *)0x9000)
#define LOGO_APART ((unsigned char *)0xA000)
#define LOGO_IN_PLACE ((unsigned char *)0xB000)
#define TILES_APART ((unsigned char *)0xC000)
#define TILES_IN_PLACE ((unsigned char *)0xD000)

void main(void)
{
    unsigned char *packed;

    RESULTS[0] = LOGO_SIZE;
    RESULTS[1] = LOGO_UNPACKED_SIZE;
    RESULTS[2] = LOGO_MARGIN;
    RESULTS[3] = 0; /* the C form has no end label */
    RESULTS[4] = (unsigned)(zorez_depack(logo, LOGO_APART) - LOGO_APART);
    packed = LOGO_IN_PLACE + LOGO_UNPACKED_SIZE + LOGO_MARGIN - LOGO_SIZE;
    memcpy(packed, logo, LOGO_SIZE);
    RESULTS[5] = (unsigned)(zorez_depack(packed, LOGO_IN_PLACE) - LOGO_IN_PLACE);

    RESULTS[6] = TILES_SIZE;
    RESULTS[7] = TILES_UNPACKED_SIZE;
    RESULTS[8] = TILES_MARGIN;
    RESULTS[9] = (unsigned)(tiles_end - tiles);
    RESULTS[10] = (unsigned)(zorez_depack_z80(tiles, TILES_APART) - TILES_APART);
    packed = TILES_IN_PLACE + TILES_UNPACKED_SIZE + TILES_MARGIN - TILES_SIZE;
    memcpy(packed, tiles, TILES_SIZE);
    RESULTS[11] = (unsigned)(zorez_depack_z80(packed, TILES_IN_PLACE) - TILES_IN_PLACE);
}

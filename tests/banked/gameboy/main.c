/* SPDX-License-Identifier: Zlib */
/* Unpacks each part of `big`, from its own ROM bank, into a cartridge RAM
 * bank of its own ($A000, RAM bank i for part i), then `small` into the
 * RAM bank after them, and leaves in high RAM one past the last byte each
 * stream wrote ($FF90 on, a word each) and 0xA5 at $FF82 once done,
 * with the cartridge RAM left on for the one who reads it. */
#include "zorez_sm83.h"

#include "big.h"
#include "small.h"

#define REG(a) (*(volatile unsigned char *)(a))
#define ENDS ((volatile unsigned int *)0xFF90)
#define CART_RAM ((unsigned char *)0xA000)

static const unsigned char *const streams[] = BIG_PART_STREAMS;
static const unsigned char banks[] = BIG_PART_BANKS;

/* Maps ROM bank `rom` at $4000 and RAM bank `ram` at $A000 (MBC5), and
 * unpacks `src`, which lies in that ROM bank, to the RAM bank. */
static void unpack(unsigned char rom, unsigned char ram, const unsigned char *src)
{
    REG(0x2000) = rom;
    REG(0x4000) = ram;
    ENDS[ram] = (unsigned int)zorez_depack_sm83(src, CART_RAM);
}

void main(void)
{
    unsigned char i;
    REG(0x0000) = 0x0A; /* cartridge RAM on */
    for (i = 0; i < BIG_PARTS; ++i)
        unpack(banks[i], i, streams[i]);
    unpack(SMALL_BANK, BIG_PARTS, small);
    REG(0xFF82) = 0xA5;
    for (;;) {
    }
}

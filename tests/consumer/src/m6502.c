/* SPDX-License-Identifier: Zlib */
/* Unpacks two assets on the 6502 with the portable C depacker: logo (the
   C form) and music (the stream, taken in by ca65), each once apart and
   once in place, into areas sized from their headers, and writes what it
   found to standard output: per asset six 16-bit words (the three sizes
   of its header, the bytes between its labels, the bytes each call
   wrote), then the bytes unpacked apart and in place. */
#include <string.h>
#include <unistd.h>

#include "zorez_depack.h"
#include "logo.h"
#include "music.h"
#include "music.h" /* twice: the header has its guard */

extern const unsigned char music_end[];

static unsigned char logo_apart[LOGO_UNPACKED_SIZE];
static unsigned char logo_in_place[LOGO_UNPACKED_SIZE + LOGO_MARGIN];
static unsigned char music_apart[MUSIC_UNPACKED_SIZE];
static unsigned char music_in_place[MUSIC_UNPACKED_SIZE + MUSIC_MARGIN];

static void word(unsigned value)
{
    write(1, &value, 2);
}

/* Unpacks `size` packed bytes at `packed` apart and in place. */
static void show(const unsigned char *packed, unsigned size, unsigned unpacked, unsigned margin,
                 unsigned linked, unsigned char *apart, unsigned char *in_place)
{
    unsigned char *from = in_place + unpacked + margin - size;

    word(size);
    word(unpacked);
    word(margin);
    word(linked);
    word((unsigned)(zorez_depack(packed, apart) - apart));
    memcpy(from, packed, size);
    word((unsigned)(zorez_depack(from, in_place) - in_place));
    write(1, apart, unpacked);
    write(1, in_place, unpacked);
}

int main(void)
{
    show(logo, LOGO_SIZE, LOGO_UNPACKED_SIZE, LOGO_MARGIN, 0, logo_apart, logo_in_place);
    show(music, MUSIC_SIZE, MUSIC_UNPACKED_SIZE, MUSIC_MARGIN, (unsigned)(music_end - music), music_apart,
         music_in_place);
    return 0;
}

/* SPDX-License-Identifier: Zlib */
/*
 * Draws the example's picture, a sunset over the sea with a title, and
 * writes it as the first 14 KiB of video memory in Graphics II (Screen 2),
 * ready to be packed and unpacked straight to VRAM from address 0:
 *   0x0000  patterns, three thirds of 256 tiles, 8 bytes each
 *   0x1800  names: 0 to 255 in each third
 *   0x1B00  sprite attributes: D0, no sprites
 *   0x2000  colours, laid out as the patterns: foreground << 4 | background
 * Each row of 8 pixels of a tile takes two colours at most; the drawing
 * keeps to that and the program checks it.
 *
 * The example keeps picture.vram; after a change to the drawing, write it
 * anew in the example's folder with
 *
 *   cc -o /tmp/picture picture.c && /tmp/picture picture.vram
 */
#include <stdio.h>
#include <stdlib.h>

#define WIDTH 256
#define HEIGHT 192
#define VRAM_SIZE 0x3800
#define HORIZON 120

static unsigned char vram[VRAM_SIZE];

/* "ZOREZ" in a font of 5 by 7 */
static const char *const title[7] = {
    "##### ###  ####  ##### #####",
    "    # #  # #   # #         #",
    "   #  #  # #   # #        # ",
    "  #   #  # ####  ####    #  ",
    " #    #  # # #   #      #   ",
    "#     #  # #  #  #     #    ",
    "#####  ##  #   # ##### #####",
};
#define TITLE_X 16
#define TITLE_Y 16
#define TITLE_SCALE 4

/* The sky's colour at row y, dithered near the edges of its bands. */
static int sky(int x, int y)
{
    static const int edges[] = {40, 72, 100};
    static const int colours[] = {4, 5, 7, 9};
    int band = 0, i;
    for (i = 0; i < 3; i++)
        if (y >= edges[i])
            band = i + 1;
    for (i = 0; i < 3; i++)
        if (y >= edges[i] - 3 && y < edges[i] + 3 && ((x + y) & 1))
            return colours[y < edges[i] ? i + 1 : i];
    return colours[band];
}

static int plain_sky(int y) { return y < 40 ? 4 : y < 72 ? 5 : y < 100 ? 7 : 9; }

/* The colour of an object at (x, y), or 0 where there is none. */
static int object(int x, int y)
{
    int dx = x - 190, dy = y - 84;
    if (y < HORIZON) {
        int tx = (x - TITLE_X) / TITLE_SCALE, ty = (y - TITLE_Y) / TITLE_SCALE;
        if (x >= TITLE_X && y >= TITLE_Y && ty < 7 && tx < 28 && title[ty][tx] == '#')
            return 15;
        if (dx * dx + dy * dy <= 30 * 30)
            return 11;
        return 0;
    }
    /* the sun's path on the water: dashes that narrow towards the shore */
    if ((y - HORIZON) % 6 < 3 && abs(dx) < 36 - (y - HORIZON) / 2 && ((x / 4 + y) % 3 != 0))
        return 11;
    return 0;
}

static int water(int x, int y)
{
    int wave = (x / 8 + (y - HORIZON) / 5) % 4;
    return (y - HORIZON) % 5 == 0 && wave == 0 ? 5 : 4;
}

int main(int argc, char **argv)
{
    int x, y, i;
    FILE *out;
    if (argc != 2) {
        fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 1;
    }
    for (y = 0; y < HEIGHT; y++)
        for (x = 0; x < WIDTH; x += 8) {
            /* the segment's objects first: where one is, its row of sky is plain */
            int fg = 0, bg, bits = 0, at;
            for (i = 0; i < 8; i++)
                if (object(x + i, y))
                    fg = object(x + i, y);
            for (i = 0; i < 8; i++) {
                int c = object(x + i, y);
                if (c && c != fg) {
                    fprintf(stderr, "picture: two objects in the row at %d, %d\n", x, y);
                    return 1;
                }
            }
            if (fg) {
                bg = y < HORIZON ? plain_sky(y) : 4;
                for (i = 0; i < 8; i++)
                    if (object(x + i, y))
                        bits |= 0x80 >> i;
            } else {
                int a = y < HORIZON ? sky(x, y) : water(x, y), b = a;
                for (i = 0; i < 8; i++) {
                    int c = y < HORIZON ? sky(x + i, y) : water(x + i, y);
                    if (c != a)
                        b = c;
                }
                fg = b > a ? b : a;
                bg = b > a ? a : b;
                for (i = 0; i < 8; i++)
                    if (fg != bg && (y < HORIZON ? sky(x + i, y) : water(x + i, y)) == fg)
                        bits |= 0x80 >> i;
            }
            at = (y / 64) * 0x800 + ((y % 64) / 8 * 32 + x / 8) * 8 + y % 8;
            vram[at] = (unsigned char)bits;
            vram[0x2000 + at] = (unsigned char)(fg << 4 | bg);
        }
    for (i = 0; i < 768; i++)
        vram[0x1800 + i] = (unsigned char)(i & 0xFF);
    vram[0x1B00] = 0xD0;
    out = fopen(argv[1], "wb");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    if (fwrite(vram, 1, sizeof vram, out) != sizeof vram) {
        perror(argv[1]);
        fclose(out);
        return 1;
    }
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}

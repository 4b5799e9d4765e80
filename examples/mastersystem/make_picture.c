/* SPDX-License-Identifier: Zlib */
/* Draws the Master System example's picture in the VDP's mode 4:
 * tiles.bin (the tile patterns for VRAM 0x0000, four bit planes a row,
 * 32 bytes a tile) and map.bin (the name table for VRAM 0x3800, a
 * little-endian word a cell, 32 x 24 cells: the whole screen).
 *
 * The example keeps both files; after a change to the drawing, write them
 * anew in the example's folder with
 *
 *   cc -o /tmp/make_picture make_picture.c && /tmp/make_picture . */
#include <errno.h>
#include <stdio.h>
#include <string.h>

enum { Blank, Block, Dots, Border, Bar0, Tiles = Bar0 + 8 };

/* Letters three cells wide and five high, one row a string. */
static const char *const Letters[][5] = {
    {"###", "  #", " # ", "#  ", "###"}, /* Z */
    {"###", "# #", "# #", "# #", "###"}, /* O */
    {"## ", "# #", "## ", "# #", "# #"}, /* R */
    {"###", "#  ", "## ", "#  ", "###"}, /* E */
    {"###", "  #", " # ", "#  ", "###"}, /* Z */
};

/* Sets pixel x, y of a tile to colour c, 0 to 15. */
static void Pixel(unsigned char *tile, int x, int y, int c)
{
    const unsigned char bit = (unsigned char)(0x80 >> x);
    for (int plane = 0; plane < 4; ++plane) {
        unsigned char *row = tile + 4 * y + plane;
        *row = (unsigned char)((*row & ~bit) | (c >> plane & 1 ? bit : 0));
    }
}

static int Save(const char *folder, const char *name, const unsigned char *bytes, size_t size)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE *f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "make_picture: cannot create %s: %s\n", path, strerror(errno));
        return 0;
    }
    const int wrote = fwrite(bytes, 1, size, f) == size;
    const int writeErrno = errno;
    if (fclose(f) != 0 || !wrote) {
        fprintf(stderr, "make_picture: cannot write %s: %s\n", path, strerror(wrote ? errno : writeErrno));
        return 0;
    }
    return 1;
}

int main(int argc, char **argv)
{
    static unsigned char tiles[Tiles * 32], map[32 * 24 * 2];
    if (argc != 2) {
        fprintf(stderr, "usage: make_picture OUTPUT_FOLDER\n");
        return 1;
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Pixel(tiles + Block * 32, x, y, x == 7 || y == 7 ? 3 : 2);
            Pixel(tiles + Dots * 32, x, y, (x + y) % 4 == 0 ? 4 : 1);
            Pixel(tiles + Border * 32, x, y, y == 3 || y == 4 ? 5 : 1);
            for (int b = 0; b < 8; ++b)
                Pixel(tiles + (Bar0 + b) * 32, x, y, 8 + b);
        }
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 32; ++column) {
            int t = Dots;
            if (row == 1 || row == 22)
                t = Border;
            else if (row >= 16 && row <= 17 && column >= 8 && column < 24)
                t = Bar0 + (column - 8) / 2;
            map[2 * (row * 32 + column)] = (unsigned char)t;
        }
    for (int letter = 0; letter < 5; ++letter)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (Letters[letter][y][x] == '#')
                    map[2 * ((6 + y) * 32 + 7 + letter * 4 + x)] = Block;
    return Save(argv[1], "tiles.bin", tiles, sizeof tiles) && Save(argv[1], "map.bin", map, sizeof map) ? 0 : 1;
}

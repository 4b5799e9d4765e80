/* SPDX-License-Identifier: Zlib */
/* Draws the Mega Drive example's picture for plane A: tiles.bin (the tile
 * patterns for VRAM 0x0000, two pixels a byte, the left one in the high
 * half, 32 bytes a tile) and map.bin (the name table for VRAM 0xC000, a
 * big-endian word a cell, 64 cells a row as the VDP's plane of 64 x 32
 * has it, the 28 rows the screen shows).
 *
 * The example keeps both files; after a change to the drawing, write them
 * anew in the example's folder with
 *
 *   cc -o /tmp/make_picture make_picture.c && /tmp/make_picture . */
#include <errno.h>
#include <stdio.h>
#include <string.h>

enum { Blank, Block, Waves, Border, Bar0, Tiles = Bar0 + 8 };
enum { Columns = 64, Rows = 28, Shown = 40 };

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
    unsigned char *byte = tile + 4 * y + x / 2;
    *byte = (unsigned char)(x % 2 ? (*byte & 0xF0) | c : (*byte & 0x0F) | c << 4);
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

static void Cell(unsigned char *map, int row, int column, int tile)
{
    map[2 * (row * Columns + column) + 1] = (unsigned char)tile;
}

int main(int argc, char **argv)
{
    static unsigned char tiles[Tiles * 32], map[Columns * Rows * 2];
    if (argc != 2) {
        fprintf(stderr, "usage: make_picture OUTPUT_FOLDER\n");
        return 1;
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Pixel(tiles + Block * 32, x, y, x == 7 || y == 7 ? 3 : 2);
            Pixel(tiles + Waves * 32, x, y, (x + (y < 4 ? y : 7 - y)) % 8 == 0 ? 4 : 1);
            Pixel(tiles + Border * 32, x, y, y == 3 || y == 4 ? 5 : 1);
            for (int b = 0; b < 8; ++b)
                Pixel(tiles + (Bar0 + b) * 32, x, y, 8 + b);
        }
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Shown; ++column) {
            int t = Waves;
            if (row == 1 || row == Rows - 2)
                t = Border;
            else if (row >= 19 && row <= 20 && column >= 12 && column < 28)
                t = Bar0 + (column - 12) / 2;
            Cell(map, row, column, t);
        }
    for (int letter = 0; letter < 5; ++letter)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (Letters[letter][y][x] == '#')
                    Cell(map, 8 + y, 11 + letter * 4 + x, Block);
    return Save(argv[1], "tiles.bin", tiles, sizeof tiles) && Save(argv[1], "map.bin", map, sizeof map) ? 0 : 1;
}

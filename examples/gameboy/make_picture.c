/* SPDX-License-Identifier: Zlib */
/* Draws the example's picture for the Game Boy's background: tiles.bin
 * (the tile patterns for $8000, two bit planes a row) and map.bin (the
 * 32 x 32 tile map for $9800, of which the screen shows 20 x 18).
 *
 * The example keeps both files; after a change to the drawing, write them
 * anew in the example's folder with
 *
 *   cc -o /tmp/make_picture make_picture.c && /tmp/make_picture . */
#include <errno.h>
#include <stdio.h>
#include <string.h>

enum { Blank, Block, Dots, Border, Shade0, Tiles = Shade0 + 4 };

/* Letters three tiles wide and five high, one row a string. */
static const char *const Letters[][5] = {
    {"###", "  #", " # ", "#  ", "###"}, /* Z */
    {"###", "# #", "# #", "# #", "###"}, /* O */
    {"## ", "# #", "## ", "# #", "# #"}, /* R */
    {"###", "#  ", "## ", "#  ", "###"}, /* E */
    {"###", "  #", " # ", "#  ", "###"}, /* Z */
};

/* Sets pixel x, y of a tile to colour c (0 light to 3 dark). */
static void Pixel(unsigned char *tile, int x, int y, int c)
{
    const unsigned char bit = (unsigned char)(0x80 >> x);
    tile[2 * y] = (unsigned char)((tile[2 * y] & ~bit) | (c & 1 ? bit : 0));
    tile[2 * y + 1] = (unsigned char)((tile[2 * y + 1] & ~bit) | (c & 2 ? bit : 0));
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
    static unsigned char tiles[Tiles * 16], map[32 * 32];
    if (argc != 2) {
        fprintf(stderr, "usage: make_picture OUTPUT_FOLDER\n");
        return 1;
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Pixel(tiles + Block * 16, x, y, x == 7 || y == 7 ? 2 : 3);
            Pixel(tiles + Dots * 16, x, y, (x + y) % 4 == 0 ? 1 : 0);
            Pixel(tiles + Border * 16, x, y, y == 3 || y == 4 ? 3 : 2);
            for (int s = 0; s < 4; ++s)
                Pixel(tiles + (Shade0 + s) * 16, x, y, s);
        }
    for (int row = 0; row < 18; ++row)
        for (int column = 0; column < 20; ++column) {
            int t = Dots;
            if (row == 0 || row == 17)
                t = Border;
            else if (row >= 13 && row <= 14 && column >= 2 && column < 18)
                t = Shade0 + (column - 2) / 4;
            map[row * 32 + column] = (unsigned char)t;
        }
    for (int letter = 0; letter < 5; ++letter)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 3; ++x)
                if (Letters[letter][y][x] == '#')
                    map[(4 + y) * 32 + 1 + letter * 4 + x] = Block;
    return Save(argv[1], "tiles.bin", tiles, sizeof tiles) && Save(argv[1], "map.bin", map, sizeof map) ? 0 : 1;
}

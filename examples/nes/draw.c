/* SPDX-License-Identifier: Zlib */
/* Draws the example's picture: tiles.bin, the tiles in the PPU's pattern
 * format (16 bytes each: bit plane 0, then bit plane 1), and screen.bin,
 * the nametable (32 x 30 tile numbers) with its 64 attribute bytes.
 *
 * The example keeps both files; after a change to the drawing, write them
 * anew in the example's folder with
 *
 *   cc -o /tmp/draw draw.c && /tmp/draw tiles.bin screen.bin
 */
#include <stdio.h>
#include <string.h>

enum { BLANK = 0, BAND = 2, BLOCK = 4, STRIPES = 5, CHECKER = 6, GLYPHS = 16 };

/* 5 x 7 letters, a row to a string, for both sizes of text */
static const char *const letters = "ZOREUNPACKDTHS-";
static const char *const glyphs[][7] = {
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}, /* Z */
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, /* O */
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}, /* R */
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}, /* E */
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}, /* U */
    {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}, /* N */
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}, /* P */
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, /* A */
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}, /* C */
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}, /* K */
    {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}, /* D */
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}, /* T */
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}, /* H */
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."}, /* S */
    {".....", ".....", ".....", "#####", ".....", ".....", "....."}, /* - */
};

static unsigned char chr[(GLYPHS + 16) * 16];
static unsigned char screen[1024];

/* colour (0 to 3) of pixel x, y in tile t */
static void plot(int t, int x, int y, int colour)
{
    unsigned char bit = (unsigned char)(0x80 >> x);
    if (colour & 1)
        chr[t * 16 + y] |= bit;
    if (colour & 2)
        chr[t * 16 + 8 + y] |= bit;
}

static int glyph(char c)
{
    const char *at = strchr(letters, c);
    return at ? (int)(at - letters) : -1;
}

static void put(int column, int row, int tile) { screen[row * 32 + column] = (unsigned char)tile; }

/* palette (0 to 3) of the 2 x 2 tiles whose top left is column, row */
static void paint(int column, int row, int palette)
{
    unsigned char *a = &screen[960 + (row / 4) * 8 + column / 4];
    int shift = ((row & 2) ? 4 : 0) + ((column & 2) ? 2 : 0);
    *a = (unsigned char)((*a & ~(3 << shift)) | palette << shift);
}

static void text(int column, int row, const char *s)
{
    for (; *s; ++s, ++column)
        put(column, row, *s == ' ' ? BLANK : GLYPHS + glyph(*s));
}

static int write_file(const char *path, const unsigned char *data, size_t size)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        perror(path);
        return 0;
    }
    if (fwrite(data, 1, size, f) != size) {
        perror(path);
        fclose(f);
        return 0;
    }
    if (fclose(f) != 0) {
        perror(path);
        return 0;
    }
    return 1;
}

int main(int argc, char **argv)
{
    int x, y, t, k;
    const int palettes[] = {1, 2, 3, 1, 2};

    if (argc != 3) {
        fprintf(stderr, "usage: %s tiles.bin screen.bin\n", argv[0]);
        return 1;
    }
    /* the tiles: solid colours, a bevelled block, stripes, a checker */
    for (y = 0; y < 8; ++y)
        for (x = 0; x < 8; ++x) {
            plot(1, x, y, 1);
            plot(2, x, y, 2);
            plot(3, x, y, 3);
            plot(BLOCK, x, y, x == 7 || y == 7 ? 1 : x == 0 || y == 0 ? 3 : 2);
            plot(STRIPES, x, y, (x + y) % 8 < 2 ? 1 : 0);
            plot(CHECKER, x, y, ((x / 2) + (y / 2)) % 2 ? 2 : 1);
        }
    for (t = 0; t < (int)(sizeof glyphs / sizeof glyphs[0]); ++t)
        for (y = 0; y < 7; ++y)
            for (x = 0; x < 5; ++x)
                if (glyphs[t][y][x] == '#')
                    plot(GLYPHS + t, x + 1, y, 3);

    /* the screen: stripes, bands of colour, the name in big letters */
    memset(screen, STRIPES, 960);
    for (x = 0; x < 32; ++x) {
        put(x, 3, BAND);
        put(x, 4, BAND);
        for (y = 7; y < 16; ++y)
            put(x, y, BLANK);
        for (y = 18; y < 21; ++y)
            put(x, y, BLANK);
        put(x, 25, CHECKER);
        put(x, 26, CHECKER);
    }
    for (k = 0; k < 5; ++k)
        for (y = 0; y < 7; ++y)
            for (x = 0; x < 5; ++x)
                if (glyphs[glyph("ZOREZ"[k])][y][x] == '#')
                    put(6 * k + 1 + x, 8 + y, BLOCK);
    text(6, 19, "UNPACKED TO THE PPU");
    for (y = 0; y < 30; y += 2)
        for (x = 0; x < 32; x += 2)
            paint(x, y, y >= 8 && y < 16 ? palettes[x / 6 < 5 ? x / 6 : 4] : y >= 24 ? 2 : 0);
    return write_file(argv[1], chr, sizeof chr) && write_file(argv[2], screen, sizeof screen) ? 0 : 1;
}

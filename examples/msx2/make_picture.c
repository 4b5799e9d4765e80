/* SPDX-License-Identifier: Zlib */
/* Draws the MSX2 example's picture: picture.bin, SCREEN 5's page 0 as
 * video memory holds it from address 0 (256 x 212 pixels, two to a byte,
 * the left one in the high half: 27,136 bytes), in the palette that
 * main.s sets.
 *
 * The example keeps the file; after a change to the drawing, write it
 * anew in the example's folder with
 *
 *   cc -o /tmp/make_picture make_picture.c && /tmp/make_picture . */
#include <errno.h>
#include <stdio.h>
#include <string.h>

enum { Width = 256, Height = 212 };

/* Letters three cells wide and five high, one row a string. */
static const char *const Letters[][5] = {
    {"###", "  #", " # ", "#  ", "###"}, /* Z */
    {"###", "# #", "# #", "# #", "###"}, /* O */
    {"## ", "# #", "## ", "# #", "# #"}, /* R */
    {"###", "#  ", "## ", "#  ", "###"}, /* E */
    {"###", "  #", " # ", "#  ", "###"}, /* Z */
};

static unsigned char screen[Width / 2 * Height];

static void Pixel(int x, int y, int c)
{
    unsigned char *byte = screen + y * (Width / 2) + x / 2;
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

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_picture OUTPUT_FOLDER\n");
        return 1;
    }
    /* A sky of bands that darken to the horizon, ground below it. */
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            Pixel(x, y, y < 150 ? 1 + y / 25 : (y - 150) % 12 < 2 ? 8 : 7);
    /* The letters, sixteen pixels a cell, with a shadow. */
    for (int letter = 0; letter < 5; ++letter)
        for (int row = 0; row < 5; ++row)
            for (int cell = 0; cell < 3; ++cell)
                if (Letters[letter][row][cell] == '#')
                    for (int y = 0; y < 14; ++y)
                        for (int x = 0; x < 14; ++x) {
                            const int left = 12 + letter * 48 + cell * 14, top = 30 + row * 14;
                            Pixel(left + x + 3, top + y + 3, 9);
                            Pixel(left + x, top + y, 15);
                        }
    /* A bar of every colour. */
    for (int y = 160; y < 180; ++y)
        for (int x = 0; x < 240; ++x)
            Pixel(8 + x, y, x / 15);
    return Save(argv[1], "picture.bin", screen, sizeof screen) ? 0 : 1;
}

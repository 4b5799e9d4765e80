/* SPDX-License-Identifier: Zlib */
/* Draws the streaming example's picture: tiles.bin, a whole pattern table
 * (256 tiles of 16 bytes: bit plane 0, then bit plane 1), and screen.bin,
 * the nametable (32 x 30 tile numbers) with its 64 attribute bytes.
 * Tile 0 is blank; tiles 1 to 240 are a picture of 16 x 15 tiles, each of
 * its own; 241 to 255 draw the frame around it and the backdrop.
 *
 *   cc -o draw draw.c && ./draw tiles.bin screen.bin
 */
#include <stdio.h>
#include <string.h>

enum { COLUMNS = 16, ROWS = 15, LEFT = 8, TOP = 7 };

static unsigned char tiles[256][16];
static unsigned char screen[1024];

/* One pixel of the picture, 0 to 3, at x < 128, y < 120. */
static int picture(int x, int y)
{
    const int dx = x - 64, dy = y - 60;
    const int r2 = dx * dx + dy * dy;
    int ring = 0, quarter = (dx >= 0) + 2 * (dy >= 0);
    while ((ring + 1) * (ring + 1) * 36 <= r2)
        ++ring;
    if (r2 < 64)
        return 3;
    if (ring >= 10)
        return ((x / 4 + y / 4) & 1) ? 1 : 0;
    return (ring + quarter + ((dx * dy > 0) ? 1 : 0)) % 3 + 1;
}

/* A tile from a function of its 8 x 8 pixels. */
static void draw_tile(int t, int (*pixel)(int x, int y, int t))
{
    int x, y;
    for (y = 0; y < 8; ++y) {
        unsigned char p0 = 0, p1 = 0;
        for (x = 0; x < 8; ++x) {
            const int c = pixel(x, y, t);
            p0 = (unsigned char)(p0 << 1 | (c & 1));
            p1 = (unsigned char)(p1 << 1 | (c >> 1 & 1));
        }
        tiles[t][y] = p0;
        tiles[t][8 + y] = p1;
    }
}

static int picture_tile(int x, int y, int t)
{
    return picture((t - 1) % COLUMNS * 8 + x, (t - 1) / COLUMNS * 8 + y);
}

/* 241 to 248: the frame's corners and sides; 249 to 255: the backdrop. */
static int frame_tile(int x, int y, int t)
{
    const int edge = 3;
    switch (t) {
    case 241: return (x >= edge && y >= edge) ? 3 : 0;         /* top left */
    case 242: return (x <= 7 - edge && y >= edge) ? 3 : 0;     /* top right */
    case 243: return (x >= edge && y <= 7 - edge) ? 3 : 0;     /* bottom left */
    case 244: return (x <= 7 - edge && y <= 7 - edge) ? 3 : 0; /* bottom right */
    case 245: return y >= edge && y <= 7 - edge + 1 ? 3 : 0;   /* top and bottom */
    case 246: return x >= edge && x <= 7 - edge + 1 ? 3 : 0;   /* the sides */
    default: return ((x + y + t) % 8 == 0) ? 1 : ((x * y + t) % 13 == 0 ? 2 : 0);
    }
}

static void put(int column, int row, int tile)
{
    screen[row * 32 + column] = (unsigned char)tile;
}

static int write_file(const char *path, const void *data, size_t size)
{
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        fprintf(stderr, "draw: cannot write %s\n", path);
        return 0;
    }
    return 1;
}

int main(int argc, char **argv)
{
    int t, column, row, i;
    if (argc != 3) {
        fprintf(stderr, "usage: draw tiles.bin screen.bin\n");
        return 1;
    }
    memset(tiles, 0, sizeof tiles);
    for (t = 1; t <= COLUMNS * ROWS; ++t)
        draw_tile(t, picture_tile);
    for (t = 241; t < 256; ++t)
        draw_tile(t, frame_tile);
    for (row = 0; row < 30; ++row)
        for (column = 0; column < 32; ++column)
            put(column, row, 249 + (row * 3 + column * 5) % 7);
    for (row = 0; row < ROWS; ++row)
        for (column = 0; column < COLUMNS; ++column)
            put(LEFT + column, TOP + row, 1 + row * COLUMNS + column);
    for (i = 0; i < COLUMNS; ++i) {
        put(LEFT + i, TOP - 1, 245);
        put(LEFT + i, TOP + ROWS, 245);
    }
    for (i = 0; i < ROWS; ++i) {
        put(LEFT - 1, TOP + i, 246);
        put(LEFT + COLUMNS, TOP + i, 246);
    }
    put(LEFT - 1, TOP - 1, 241);
    put(LEFT + COLUMNS, TOP - 1, 242);
    put(LEFT - 1, TOP + ROWS, 243);
    put(LEFT + COLUMNS, TOP + ROWS, 244);
    /* Attributes: palette 3 for the backdrop, the picture's quarters 0 to 2. */
    for (i = 0; i < 64; ++i) {
        const int ax = i % 8, ay = i / 8;
        const int inside = ax >= 2 && ax <= 5 && ay >= 2 && ay <= 5;
        const int p = inside ? (ax + ay) % 3 : 3;
        screen[960 + i] = (unsigned char)(p | p << 2 | p << 4 | p << 6);
    }
    return write_file(argv[1], tiles, sizeof tiles) && write_file(argv[2], screen, sizeof screen) ? 0 : 1;
}

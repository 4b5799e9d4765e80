/* SPDX-License-Identifier: Zlib */
#include "gb_png.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Takes and returns the finished, complemented value, so calls chain: the complement here undoes
   the one at the end of the call before. With n of 0 the value comes back unchanged and p is not
   read. */
static uint32_t Crc(uint32_t crc, const unsigned char *p, size_t n)
{
    crc = ~crc;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; ++k)
            crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

/* Most significant byte first, the order of PNG's integers and of the checksum that ends a zlib
   stream. */
static void Be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

/* One chunk: length, type, data, CRC over type and data. */
static int Chunk(FILE *f, const char *type, const unsigned char *data, size_t n)
{
    unsigned char head[8], tail[4];
    Be32(head, (uint32_t)n);
    memcpy(head + 4, type, 4);
    /* The length counts the data alone, while the CRC runs on from the four type bytes into the
       data. */
    Be32(tail, Crc(Crc(0, head + 4, 4), data, n));
    return fwrite(head, 1, 8, f) == 8 && (n == 0 || fwrite(data, 1, n, f) == n) && fwrite(tail, 1, 4, f) == 4;
}

/* The index of pixel p's colour in the palette, adding it while there is
 * room; -1 when the picture has more than four colours. */
static int Index(const unsigned char *p, unsigned char *palette, int *colours)
{
    for (int i = 0; i < *colours; ++i)
        if (memcmp(palette + 3 * i, p, 3) == 0)
            return i;
    if (*colours == 4)
        return -1;
    memcpy(palette + 3 * *colours, p, 3);
    return (*colours)++;
}

int WritePng(const char *path, const unsigned char *rgb, unsigned width, unsigned height, char *why, size_t size)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    /* Four colours or fewer (a Game Boy screen) go as two-bit indices. */
    unsigned char palette[12] = {0};
    int colours = 0, indexed = 1;
    /* This pass both decides the format and fills the palette in order of first appearance. It
       stops at the first pixel of a fifth colour. */
    for (size_t p = 0; p < (size_t)width * height && indexed; ++p)
        indexed = Index(rgb + 3 * p, palette, &colours) >= 0;
    /* A row is one filter byte and its pixels, four to a byte rounded up when indexed. For 160 x
       144 that is 41 bytes a row and 5904 in all; as RGB it is 481 and 69264. */
    const size_t row = (indexed ? ((size_t)width + 3) / 4 : (size_t)width * 3) + 1, raw = row * height;
    const size_t blocks = (raw + 65534) / 65535;
    /* Two bytes of zlib header, five before each stored block and four of checksum. 69264 bytes
       need two blocks, hence 69280; an empty picture still needs one block. */
    unsigned char *z = malloc(2 + raw + 5 * (blocks ? blocks : 1) + 4);
    /* Must start zeroed, since the indices are ORed into their bytes. */
    unsigned char *filtered = calloc(raw ? raw : 1, 1);
    if (!z || !filtered) {
        snprintf(why, size, "%s: out of memory", path);
        free(z);
        free(filtered);
        return 0;
    }
    for (unsigned y = 0; y < height; ++y) {
        unsigned char *line = filtered + y * row;
        line[0] = 0;  /* filter type: none */
        if (!indexed) {
            memcpy(line + 1, rgb + (size_t)y * width * 3, row - 1);
            continue;
        }
        for (unsigned x = 0; x < width; ++x) {
            /* Never -1 here: the first pass has put each colour of the picture into the palette. */
            const int i = Index(rgb + 3 * ((size_t)y * width + x), palette, &colours);
            /* The leftmost pixel takes the top two bits. Pixel 5 with index 2 goes into line[2] as
               2 << 4, or 0x20. */
            line[1 + x / 4] = (unsigned char)(line[1 + x / 4] | i << (6 - 2 * (x % 4)));
        }
    }
    size_t n = 0;
    z[n++] = 0x78;  /* deflate, 32 KiB window */
    z[n++] = 0x01;
    size_t at = 0;
    /* The body runs once even for no data, because the stream needs a block marked as last. */
    do {
        const size_t len = raw - at > 65535 ? 65535 : raw - at;
        z[n++] = at + len == raw ? 1 : 0;  /* last block? stored */
        /* A stored block gives its length low byte first, then the complement of that length. */
        z[n++] = (unsigned char)len;
        z[n++] = (unsigned char)(len >> 8);
        z[n++] = (unsigned char)~len;
        z[n++] = (unsigned char)(~len >> 8);
        memcpy(z + n, filtered + at, len);
        n += len;
        at += len;
    } while (at < raw);
    /* Adler-32 over the rows before they are cut into blocks, filter bytes included. */
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < raw; ++i) {
        a = (a + filtered[i]) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z + n, b << 16 | a);
    n += 4;

    unsigned char header[13];
    Be32(header, width);
    Be32(header + 4, height);
    header[8] = indexed ? 2 : 8;  /* bits per sample */
    header[9] = indexed ? 3 : 2;  /* palette indices, or RGB */
    header[10] = 0;  /* deflate */
    header[11] = 0;  /* adaptive filters */
    header[12] = 0;  /* not interlaced */
    FILE *f = fopen(path, "wb");
    if (!f) {
        snprintf(why, size, "%s: cannot create: %s", path, strerror(errno));
        free(z);
        free(filtered);
        return 0;
    }
    int ok = fwrite(signature, 1, 8, f) == 8 && Chunk(f, "IHDR", header, 13) &&
             (!indexed || Chunk(f, "PLTE", palette, 3 * (size_t)(colours ? colours : 1))) &&
             Chunk(f, "IDAT", z, n) && Chunk(f, "IEND", NULL, 0);
    /* Kept before fclose, which may set errno itself. */
    const int writeErrno = errno;
    if (!ok)
        snprintf(why, size, "%s: cannot write: %s", path, strerror(writeErrno));
    /* The file is closed whether or not the writes worked. Buffered data may fail only now, but an
       earlier reason in why is not overwritten. */
    if (fclose(f) != 0 && ok) {
        snprintf(why, size, "%s: cannot close: %s", path, strerror(errno));
        ok = 0;
    }
    free(z);
    free(filtered);
    return ok;
}

/* SPDX-License-Identifier: Zlib */
/* Turns the screen memory that fuse's debugger printed into a PNG file:
 * reads the printed bytes (lines "0x" and one or two hexadecimal digits,
 * the 6912 bytes from 0x4000 on, in order) from standard input and draws
 * the 256 x 192 pixels as the Spectrum shows them: ink and paper from
 * each 8 x 8 cell's attribute, 0xD7 of each of red, green and blue that
 * the colour has, 0xFF when bright. No border, no flashing.
 *
 *   screenshot OUTPUT.png < printed-bytes
 *
 * Exit status 0 when the picture is written, 1 otherwise, having said why. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { Width = 256, Height = 192, Bitmap = 6144, ScreenSize = 6912 };

static unsigned long crc_table[256];

static void make_crc_table(void)
{
    for (unsigned n = 0; n < 256; ++n) {
        unsigned long c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

static unsigned long crc(unsigned long c, const unsigned char *p, size_t n)
{
    while (n--)
        c = crc_table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

static void put32(unsigned char *p, unsigned long v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

/* One chunk: length, type, data, CRC of type and data; returns 0 when
 * the file takes it whole. */
static int chunk(FILE *f, const char *type, const unsigned char *data, size_t size)
{
    unsigned char head[8], tail[4];
    put32(head, (unsigned long)size);
    memcpy(head + 4, type, 4);
    put32(tail, crc(crc(0xFFFFFFFFul, head + 4, 4), data, size) ^ 0xFFFFFFFFul);
    return fwrite(head, 1, 8, f) == 8 && fwrite(data, 1, size, f) == size && fwrite(tail, 1, 4, f) == 4 ? 0
                                                                                                        : -1;
}

/* The pixels as an 8-bit RGB PNG file, the image data in stored (not
 * compressed) deflate blocks; returns 0 on success. */
static int write_png(FILE *f, const unsigned char *rgb)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[13] = {0};
    put32(header, Width);
    put32(header + 4, Height);
    header[8] = 8; /* bits a sample */
    header[9] = 2; /* RGB */
    const size_t row = 1 + 3 * Width, raw = row * Height;
    const size_t blocks = (raw + 65534) / 65535;
    const size_t size = 2 + raw + 5 * blocks + 4;
    unsigned char *z = malloc(size);
    if (!z)
        return -1;
    unsigned char *p = z;
    *p++ = 0x78; /* deflate, 32 KiB window, no dictionary */
    *p++ = 0x01;
    unsigned long a = 1, b = 0;
    size_t done = 0;
    for (size_t k = 0; k < blocks; ++k) {
        const size_t n = raw - done < 65535 ? raw - done : 65535;
        *p++ = k + 1 == blocks; /* the last block's mark, stored */
        *p++ = (unsigned char)n;
        *p++ = (unsigned char)(n >> 8);
        *p++ = (unsigned char)~n;
        *p++ = (unsigned char)(~n >> 8);
        for (size_t i = done; i < done + n; ++i) {
            const unsigned char byte =
                i % row ? rgb[i / row * 3 * Width + i % row - 1] : 0; /* filter: none */
            *p++ = byte;
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
        }
        done += n;
    }
    put32(p, b << 16 | a);
    const int status = fwrite(signature, 1, 8, f) == 8 && chunk(f, "IHDR", header, sizeof header) == 0 &&
                               chunk(f, "IDAT", z, size) == 0 && chunk(f, "IEND", NULL, 0) == 0
                           ? 0
                           : -1;
    free(z);
    return status;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: screenshot OUTPUT.png < printed-bytes\n", stderr);
        return 1;
    }
    static unsigned char screen[ScreenSize];
    size_t count = 0;
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        char *end;
        if (line[0] != '0' || line[1] != 'x')
            continue;
        const unsigned long v = strtoul(line + 2, &end, 16);
        if (end == line + 2 || end > line + 4 || (*end != '\n' && *end != '\0') || v > 0xFF)
            continue;
        if (count == ScreenSize) {
            fputs("screenshot: more bytes than a screen holds\n", stderr);
            return 1;
        }
        screen[count++] = (unsigned char)v;
    }
    if (ferror(stdin) || count != ScreenSize) {
        fprintf(stderr, "screenshot: %zu bytes of the screen's %d were printed\n", count, ScreenSize);
        return 1;
    }

    static unsigned char rgb[3 * Width * Height];
    for (unsigned y = 0; y < Height; ++y)
        for (unsigned x = 0; x < Width; ++x) {
            /* the bitmap's lines go by thirds, then by line in a cell,
             * then by cell row */
            const unsigned at = (y & 0xC0) << 5 | (y & 7) << 8 | (y & 0x38) << 2 | x >> 3;
            const unsigned attribute = screen[Bitmap + (y / 8) * 32 + x / 8];
            const unsigned colour = screen[at] >> (7 - (x & 7)) & 1 ? attribute & 7 : attribute >> 3 & 7;
            const unsigned char level = attribute & 0x40 ? 0xFF : 0xD7;
            unsigned char *p = &rgb[3 * (y * Width + x)];
            p[0] = colour & 2 ? level : 0; /* the colour's bits: green, red, blue */
            p[1] = colour & 4 ? level : 0;
            p[2] = colour & 1 ? level : 0;
        }

    make_crc_table();
    FILE *f = fopen(argv[1], "wb");
    if (!f) {
        fprintf(stderr, "screenshot: cannot create %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    if (write_png(f, rgb) != 0) {
        fprintf(stderr, "screenshot: cannot write %s: %s\n", argv[1], strerror(errno));
        fclose(f);
        remove(argv[1]);
        return 1;
    }
    if (fclose(f) != 0) {
        fprintf(stderr, "screenshot: cannot close %s: %s\n", argv[1], strerror(errno));
        remove(argv[1]);
        return 1;
    }
    return 0;
}

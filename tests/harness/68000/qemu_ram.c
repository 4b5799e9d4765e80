/* SPDX-License-Identifier: Zlib */
/* The 68000 RAM routine through its C entry, in a static m68k Linux
 * program: qemu_ram STREAM SIZE MARGIN FOLDER unpacks the stream file
 * whose output is SIZE bytes, from even and odd stream addresses into even
 * and odd destinations, and in place with MARGIN bytes of overlap, each
 * time into a window of GUARD bytes of pattern on either side. It writes
 * each window to FOLDER/<case>.bin and prints "<case> <end offset>" a
 * line, the end the routine returned less the destination. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zorez_depack_m68k.h"

#define GUARD 16

static unsigned char pattern(size_t i) { return (unsigned char)(i * 7 + 0x5A); }

static void fill(unsigned char *window, size_t size)
{
    size_t i;
    for (i = 0; i < size; ++i)
        window[i] = pattern(i);
}

static void save(const char *folder, const char *name, const unsigned char *window, size_t size)
{
    char path[4096];
    FILE *out;
    snprintf(path, sizeof path, "%s/%s.bin", folder, name);
    out = fopen(path, "wb");
    if (!out || fwrite(window, 1, size, out) != size || fclose(out) != 0) {
        perror(path);
        exit(2);
    }
}

int main(int argc, char **argv)
{
    FILE *in;
    unsigned char *stream, *copy, *window;
    long streamSize;
    size_t size, margin, windowSize;
    int streamOdd, destinationOdd;
    char name[32];

    if (argc != 5)
        return 2;
    size = strtoul(argv[2], NULL, 10);
    margin = strtoul(argv[3], NULL, 10);
    in = fopen(argv[1], "rb");
    if (!in || fseek(in, 0, SEEK_END) != 0 || (streamSize = ftell(in)) < 0 || fseek(in, 0, SEEK_SET) != 0)
        return 2;
    stream = malloc(streamSize + 2);
    copy = malloc(streamSize + 2);
    windowSize = size + margin + 2 * GUARD + 1;
    window = malloc(windowSize);
    if (!stream || !copy || !window || fread(stream, 1, streamSize, in) != (size_t)streamSize)
        return 2;
    fclose(in);

    for (streamOdd = 0; streamOdd < 2; ++streamOdd)
        for (destinationOdd = 0; destinationOdd < 2; ++destinationOdd) {
            unsigned char *from = copy + streamOdd, *to = window + destinationOdd + GUARD;
            memcpy(from, stream, streamSize);
            fill(window + destinationOdd, windowSize - 1);
            sprintf(name, "plain_%s_to_%s", streamOdd ? "odd" : "even", destinationOdd ? "odd" : "even");
            printf("%s %ld\n", name, (long)(zorez_depack_m68k(from, to) - to));
            save(argv[4], name, window + destinationOdd, size + 2 * GUARD);
        }
    for (destinationOdd = 0; destinationOdd < 2; ++destinationOdd) {
        unsigned char *to = window + destinationOdd + GUARD;
        fill(window + destinationOdd, windowSize - 1);
        memcpy(to + size + margin - streamSize, stream, streamSize);
        sprintf(name, "in_place_to_%s", destinationOdd ? "odd" : "even");
        printf("%s %ld\n", name, (long)(zorez_depack_m68k(to + size + margin - streamSize, to) - to));
        save(argv[4], name, window + destinationOdd, size + margin + 2 * GUARD);
    }
    return fclose(stdout) == 0 ? 0 : 2;
}

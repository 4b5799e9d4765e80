/* SPDX-License-Identifier: Zlib */
/* The 68000 resumable routine through its C entries, in a static m68k
 * Linux program: qemu_step STREAM SIZE MARGIN BUDGETS FOLDER unpacks the
 * stream file, whose output is SIZE bytes, a step at a time, at an even
 * and an odd destination and in place with MARGIN bytes of overlap, each
 * into a window with GUARD bytes of pattern on either side, the state
 * block between guards too. BUDGETS is a number, every call's budget, or
 * "mix", budgets from a fixed sequence of 0 to 300. For each case it
 * writes the window to FOLDER/<case>.bin and prints
 * "<case> <calls> <end offset> <state guards kept> <done again>": the
 * calls until one returned done, where the destination then stood, 1 when
 * the bytes around the state kept their pattern, and 1 when a further
 * call wrote nothing and returned done again. */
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

/* The budgets of "mix": the small ones often, now and then a large one. */
static unsigned budget(const char *spec, unsigned call)
{
    static const unsigned mix[] = {0, 1, 2, 3, 7, 255, 1, 0, 64, 5, 300, 2, 17, 0, 3, 251, 250, 252};
    if (strcmp(spec, "mix") != 0)
        return (unsigned)strtoul(spec, NULL, 10);
    return mix[call % (sizeof mix / sizeof mix[0])];
}

/* The state between two guards, as a struct of its own keeps them beside it. */
struct guarded_state {
    unsigned char before[GUARD];
    zorez_m68k_state state;
    unsigned char after[GUARD];
};

static void run(const char *name, const unsigned char *from, unsigned char *to, unsigned char *window,
                size_t windowSize, const char *spec, const char *folder)
{
    struct guarded_state g;
    unsigned char reference[GUARD];
    unsigned calls = 0, kept;
    int doneAgain;
    unsigned char *end;
    fill(reference, GUARD);
    memcpy(g.before, reference, GUARD);
    memcpy(g.after, reference, GUARD);
    zorez_depack_begin_m68k(&g.state, from, to);
    while (!zorez_depack_step_m68k(&g.state, budget(spec, calls)))
        if (++calls > 1000000) {
            printf("%s never done\n", name);
            exit(2);
        }
    ++calls;
    end = g.state.dst;
    doneAgain = zorez_depack_step_m68k(&g.state, 255) != 0 && g.state.dst == end;
    kept = memcmp(g.before, reference, GUARD) == 0 && memcmp(g.after, reference, GUARD) == 0;
    printf("%s %u %ld %u %d\n", name, calls, (long)(end - to), kept, doneAgain);
    save(folder, name, window, windowSize);
}

int main(int argc, char **argv)
{
    FILE *in;
    unsigned char *stream, *window;
    long streamSize;
    size_t size, margin, windowSize;
    int odd;

    if (argc != 6)
        return 2;
    size = strtoul(argv[2], NULL, 10);
    margin = strtoul(argv[3], NULL, 10);
    in = fopen(argv[1], "rb");
    if (!in || fseek(in, 0, SEEK_END) != 0 || (streamSize = ftell(in)) < 0 || fseek(in, 0, SEEK_SET) != 0)
        return 2;
    stream = malloc(streamSize);
    windowSize = size + margin + 2 * GUARD + 1;
    window = malloc(windowSize);
    if (!stream || !window || fread(stream, 1, streamSize, in) != (size_t)streamSize)
        return 2;
    fclose(in);

    for (odd = 0; odd < 2; ++odd) {
        fill(window + odd, size + 2 * GUARD);
        run(odd ? "plain_to_odd" : "plain_to_even", stream, window + odd + GUARD, window + odd, size + 2 * GUARD,
            argv[4], argv[5]);
    }
    for (odd = 0; odd < 2; ++odd) {
        unsigned char *to = window + odd + GUARD;
        fill(window + odd, size + margin + 2 * GUARD);
        memcpy(to + size + margin - streamSize, stream, streamSize);
        run(odd ? "in_place_to_odd" : "in_place_to_even", to + size + margin - streamSize, to, window + odd,
            size + margin + 2 * GUARD, argv[4], argv[5]);
    }
    return fclose(stdout) == 0 ? 0 : 2;
}

/* SPDX-License-Identifier: Zlib */
/* Runs a Game Boy cartridge in libmgba, headless, then prints memory the
 * test names and can write the screen's pixels to a file:
 *
 *   gb_run ROM [--frames N] [--until ADDR] [--dump ADDR LENGTH]...
 *          [--bank B --dump ADDR LENGTH]... [--ppm FILE] [--cycles FROM TO]
 *
 * It runs up to N frames (600 unless told), and stops early after the
 * frame in which the byte at ADDR reads 0xA5 (the test program's "done").
 * Each dump prints lines of "ADDR: " and up to 16 hex bytes, read after
 * the last frame, as stored, whatever the LCD does. After --bank B, the
 * dumps that follow read bank B of what is banked at their addresses
 * (cartridge RAM at $A000-$BFFF, ROM at $4000-$7FFF) instead of the bank
 * mapped there at the end; --bank -1 goes back to that.
 * --ppm writes the Game Boy's 160 x 144 screen as it stands after the
 * last frame, as a binary PPM file (P6, 8-bit RGB), which the tests turn
 * into a PNG file where they keep one. --cycles runs instruction by instruction instead of frames
 * and prints "cycles: " and the clock cycles (4194304 a second) from the
 * first time the program counter reaches FROM to the first time after
 * that it reaches TO (within some 200 emulated seconds).
 * Exit status 0 when the program said it was done (or no ADDR was given),
 * 2 when it did not within N frames, 1 on any failure. */
#define _DEFAULT_SOURCE 1 /* PATH_MAX, which the library's headers use */

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/core/timing.h>

enum { MaxDumps = 16, DoneMark = 0xA5 };

struct Dump {
    unsigned address, length;
    int bank; /* -1: what the bus sees */
};

static void Quiet(struct mLogger *logger, int category, enum mLogLevel level, const char *format, va_list args)
{
    (void)logger;
    (void)category;
    (void)level;
    (void)format;
    (void)args;
}

static unsigned Number(const char *text)
{
    char *end;
    const unsigned long n = strtoul(text, &end, 0);
    if (*text == '\0' || *end != '\0' || n > 0xFFFFFFul) {
        printf("gb_run: not a number: %s\n", text);
        exit(1);
    }
    return (unsigned)n;
}

/* Reads memory as stored: the core's bus view for a debugger, which the
 * LCD does not lock, so video memory reads back whole in any mode. */
static unsigned Peek(struct mCore *core, unsigned address)
{
    return core->busRead8(core, address) & 0xFF;
}

/* The same through a bank of the cartridge's own: the core's raw view,
 * which takes the bank to read. */
static unsigned PeekBank(struct mCore *core, unsigned address, int bank)
{
    return bank < 0 ? Peek(core, address) : core->rawRead8(core, address, bank) & 0xFF;
}

/* Writes width x height pixels of three bytes each as a binary PPM file;
 * returns 0, having said why, when the file cannot be written whole. */
static int WritePpm(const char *path, const unsigned char *rgb, unsigned width, unsigned height)
{
    FILE *f = fopen(path, "wb");
    if (!f) {
        printf("gb_run: cannot create %s: %s\n", path, strerror(errno));
        return 0;
    }
    const size_t size = (size_t)width * height * 3;
    int ok = fprintf(f, "P6\n%u %u\n255\n", width, height) > 0 && fwrite(rgb, 1, size, f) == size;
    if (!ok)
        printf("gb_run: cannot write %s: %s\n", path, strerror(errno));
    if (fclose(f) != 0 && ok) {
        printf("gb_run: cannot close %s: %s\n", path, strerror(errno));
        ok = 0;
    }
    return ok;
}

int main(int argc, char **argv)
{
    struct Dump dumps[MaxDumps];
    int dumpCount = 0, until = -1, bank = -1;
    unsigned frames = 600;
    const char *ppm = NULL;
    long from = -1, to = -1;
    if (argc < 2) {
        puts("usage: gb_run ROM [--frames N] [--until ADDR] [[--bank B] --dump ADDR LENGTH]... [--ppm FILE]");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = Number(argv[++i]);
        } else if (strcmp(argv[i], "--until") == 0 && i + 1 < argc) {
            until = (int)Number(argv[++i]);
        } else if (strcmp(argv[i], "--dump") == 0 && i + 2 < argc && dumpCount < MaxDumps) {
            dumps[dumpCount].bank = bank;
            dumps[dumpCount].address = Number(argv[++i]);
            dumps[dumpCount++].length = Number(argv[++i]);
        } else if (strcmp(argv[i], "--bank") == 0 && i + 1 < argc) {
            bank = strcmp(argv[++i], "-1") == 0 ? -1 : (int)Number(argv[i]);
        } else if (strcmp(argv[i], "--cycles") == 0 && i + 2 < argc) {
            from = (long)Number(argv[++i]);
            to = (long)Number(argv[++i]);
        } else if (strcmp(argv[i], "--ppm") == 0 && i + 1 < argc) {
            ppm = argv[++i];
        } else {
            printf("gb_run: unknown or incomplete option: %s\n", argv[i]);
            return 1;
        }
    }

    static struct mLogger quiet = {Quiet, NULL};
    mLogSetDefaultLogger(&quiet);
    struct mCore *core = mCoreFind(argv[1]);
    if (!core) {
        printf("gb_run: no core takes %s\n", argv[1]);
        return 1;
    }
    if (!core->init(core)) {
        printf("gb_run: the core does not start\n");
        return 1;
    }
    mCoreInitConfig(core, NULL);
    unsigned width, height;
    core->desiredVideoDimensions(core, &width, &height);
    color_t *screen = calloc((size_t)width * height, sizeof *screen);
    if (!screen) {
        printf("gb_run: no memory for the screen\n");
        return 1;
    }
    core->setVideoBuffer(core, screen, width);
    if (!mCoreLoadFile(core, argv[1])) {
        printf("gb_run: cannot load %s\n", argv[1]);
        return 1;
    }
    core->reset(core);

    if (from >= 0) {
        uint64_t start = 0;
        int started = 0;
        for (unsigned long steps = 0; steps < 400000000ul; ++steps) {
            uint32_t pc = 0;
            if (!core->readRegister(core, "pc", &pc)) {
                printf("gb_run: the core does not tell its program counter\n");
                return 1;
            }
            pc &= 0xFFFF;
            if (!started && pc == (uint32_t)from) {
                start = mTimingGlobalTime(core->timing);
                started = 1;
            } else if (started && pc == (uint32_t)to) {
                /* The core's time runs at twice the clock (a NOP takes 8
                 * of its units), so that the Color's double speed is whole. */
                printf("cycles: %llu\n", (unsigned long long)(mTimingGlobalTime(core->timing) - start) / 2);
                mCoreConfigDeinit(&core->config);
                core->deinit(core);
                free(screen);
                return fflush(stdout) == 0 ? 0 : 1;
            }
            core->step(core);
        }
        printf("gb_run: the program counter did not reach %s\n", started ? "TO" : "FROM");
        return 2;
    }

    int done = until < 0;
    unsigned ran = 0;
    while (ran < frames) {
        core->runFrame(core);
        ++ran;
        if (until >= 0 && Peek(core, (unsigned)until) == DoneMark) {
            done = 1;
            break;
        }
    }
    printf("frames: %u\ndone: %s\n", ran, done ? "yes" : "no");
    for (int d = 0; d < dumpCount; ++d) {
        for (unsigned at = 0; at < dumps[d].length; at += 16) {
            printf("%04x:", dumps[d].address + at);
            for (unsigned i = at; i < dumps[d].length && i < at + 16; ++i)
                printf(" %02x", PeekBank(core, dumps[d].address + i, dumps[d].bank));
            putchar('\n');
        }
    }
    int status = done ? 0 : 2;
    if (ppm) {
        /* The core's buffer is made for the Super Game Boy's border; the
         * Game Boy's own screen is its top left 160 x 144 pixels, each
         * 0xXXBBGGRR. */
        const unsigned shown = width < 160 ? width : 160, rows = height < 144 ? height : 144;
        unsigned char *rgb = malloc((size_t)shown * rows * 3);
        if (!rgb) {
            printf("gb_run: no memory for the picture\n");
            return 1;
        }
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = 0; x < shown; ++x) {
                const color_t c = screen[(size_t)y * width + x];
                unsigned char *p = rgb + 3 * ((size_t)y * shown + x);
                p[0] = (unsigned char)(c & 0xFF);
                p[1] = (unsigned char)(c >> 8 & 0xFF);
                p[2] = (unsigned char)(c >> 16 & 0xFF);
            }
        if (!WritePpm(ppm, rgb, shown, rows))
            status = 1;
        free(rgb);
    }
    mCoreConfigDeinit(&core->config);
    core->deinit(core);
    free(screen);
    if (fflush(stdout) != 0)
        return 1;
    return status;
}

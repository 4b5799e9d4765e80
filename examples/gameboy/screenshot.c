/* SPDX-License-Identifier: Zlib */
/* Runs a Game Boy cartridge headless in libmgba (Debian's libmgba-dev)
 * for a number of frames, then saves the screen, 160 x 144 pixels, as a
 * PNG file, with mGBA's own screenshot. No boot ROM is needed.
 *
 *   screenshot ROM FRAMES OUTPUT.png
 *
 * Exit status 0 when the picture is written, 1 otherwise, having said why. */
#define _DEFAULT_SOURCE 1 /* PATH_MAX, which the library's headers use */

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <mgba-util/vfs.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>

/* The library's own log lines stay out of the build's output. */
static void quiet(struct mLogger *logger, int category, enum mLogLevel level, const char *format,
                  va_list args)
{
    (void)logger;
    (void)category;
    (void)level;
    (void)format;
    (void)args;
}

int main(int argc, char **argv)
{
    char *end;
    const unsigned long frames = argc == 4 ? strtoul(argv[2], &end, 10) : 0;
    if (argc != 4 || *argv[2] == '\0' || *end != '\0' || frames == 0 || frames > 100000) {
        fputs("usage: screenshot ROM FRAMES OUTPUT.png (FRAMES from 1 to 100000)\n", stderr);
        return 1;
    }
    static struct mLogger logger = {quiet, NULL};
    mLogSetDefaultLogger(&logger);
    struct mCore *core = mCoreFind(argv[1]);
    if (!core) {
        fprintf(stderr, "screenshot: no core of libmgba takes %s\n", argv[1]);
        return 1;
    }
    if (!core->init(core)) {
        fputs("screenshot: libmgba's core does not start\n", stderr);
        return 1;
    }
    mCoreInitConfig(core, NULL);
    unsigned width, height;
    core->desiredVideoDimensions(core, &width, &height);
    color_t *screen = calloc((size_t)width * height, sizeof *screen);
    if (!screen) {
        fputs("screenshot: no memory for the screen\n", stderr);
        return 1;
    }
    core->setVideoBuffer(core, screen, width);
    if (!mCoreLoadFile(core, argv[1])) {
        fprintf(stderr, "screenshot: cannot load %s\n", argv[1]);
        return 1;
    }
    core->reset(core);
    for (unsigned long i = 0; i < frames; ++i)
        core->runFrame(core);

    int status = 0;
    struct VFile *file = VFileOpen(argv[3], O_WRONLY | O_CREAT | O_TRUNC);
    if (!file) {
        fprintf(stderr, "screenshot: cannot create %s\n", argv[3]);
        status = 1;
    } else {
        if (!mCoreTakeScreenshotVF(core, file)) {
            fprintf(stderr, "screenshot: cannot write %s\n", argv[3]);
            status = 1;
        }
        if (!file->close(file) && status == 0) {
            fprintf(stderr, "screenshot: cannot close %s\n", argv[3]);
            status = 1;
        }
        if (status)
            remove(argv[3]);
    }
    mCoreConfigDeinit(&core->config);
    core->deinit(core);
    free(screen);
    return status;
}

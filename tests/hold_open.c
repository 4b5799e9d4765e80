/* SPDX-License-Identifier: Zlib */
/* A library the tests preload into a program to hold it still at one
 * step of its look-up of a path: once an open() of the path named by
 * ZOREZ_HOLD_PATH has returned, the first time only, it creates the file
 * named by ZOREZ_HOLD_HELD and waits, for ten seconds at most, for the
 * file named by ZOREZ_HOLD_GO to appear. The test meanwhile changes what
 * the path leads to, as another user racing the program would. Nothing
 * else of the program is touched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int held = 0;

static void HoldAfter(const char* path)
{
    const char* watched = getenv("ZOREZ_HOLD_PATH");
    const char* signal = getenv("ZOREZ_HOLD_HELD");
    const char* go = getenv("ZOREZ_HOLD_GO");
    if (held || !watched || !signal || !go || strcmp(path, watched) != 0)
        return;
    held = 1;
    const int cause = errno;
    const int fd = open(signal, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    const struct timespec tick = {0, 1000000};
    for (int ticks = 0; ticks < 10000 && access(go, F_OK) != 0; ++ticks)
        nanosleep(&tick, NULL);
    errno = cause;
}

typedef int (*OpenFunction)(const char*, int, ...);

static int CallOpen(const char* name, const char* path, int flags, va_list args)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    OpenFunction real = NULL;
    memcpy(&real, &symbol, sizeof real);
    int mode = 0;
    if (flags & (O_CREAT | O_TMPFILE))
        mode = va_arg(args, int);
    const int fd = real ? real(path, flags, mode) : (errno = ENOSYS, -1);
    HoldAfter(path);
    return fd;
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = CallOpen("open", path, flags, args);
    va_end(args);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = CallOpen("open64", path, flags, args);
    va_end(args);
    return fd;
}

// SPDX-License-Identifier: Zlib
// The hidden names of temporary files, and the clean-up signals that
// remove the pending one before they end the run.
#include "fileio_posix.h"

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

void HiddenName(char* name)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = 0;
    if (state == 0) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        state = ((static_cast<unsigned long long>(now.tv_nsec) << 20) ^
                 static_cast<unsigned long long>(now.tv_sec) ^
                 (static_cast<unsigned long long>(getpid()) << 40)) |
                1;
    }
    memcpy(name, ".zorez-", 7);
    for (int k = 0; k < 6; ++k) {
        state ^= state << 13;  // xorshift64
        state ^= state >> 7;
        state ^= state << 17;
        name[7 + k] = letters[state % (sizeof letters - 1)];
    }
    name[13] = '\0';
}

// The hidden name to remove when a signal ends the run, relative to its
// folder; fixed storage, so that the handler needs nothing but unlinkat().
static int PendingFolder = -1;
static char PendingName[LongestPath];

static void RemovePendingAndDie(int signum)
{
    if (PendingName[0] != '\0')
        unlinkat(PendingFolder, PendingName, 0);
    signal(signum, SIG_DFL);
    raise(signum);
}

// An interrupted build (Ctrl-C, a killed make) leaves no temporary file.
// A signal ignored at start stays ignored: under nohup or trap '' INT the
// caller asked for the run to go on.
void GuardSignals()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const int guarded[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signum : guarded) {
        struct sigaction now;
        if (sigaction(signum, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            signal(signum, RemovePendingAndDie);
    }
}

static sigset_t MaskBefore;

void HoldSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigprocmask(SIG_BLOCK, &set, &MaskBefore);
}

void ReleaseSignals()
{
    sigprocmask(SIG_SETMASK, &MaskBefore, nullptr);
}

void SetPending(int folder, const char* name)
{
    PendingFolder = folder;
    memcpy(PendingName, name, strlen(name) + 1);
}

void ReleasePending()
{
    PendingName[0] = '\0';
}

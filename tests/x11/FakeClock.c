/* Preloaded into skyvale by its tests, to make a run a function of its ticks alone: the
 * monotonic clock moves only while the display waits, and the CPU time it reads is scripted.
 *
 *   The monotonic clock starts at 1000 s and stands still while the display works. A wait of
 *   ppoll with a timeout returns at once with what is ready; when nothing is, the clock moves
 *   on by the whole timeout, as if it had passed. A wait without a timeout is a real one.
 *
 *   SKYVALE_FAKE_CPU=S1,S2,...  the CPU seconds that getrusage reports for RUSAGE_SELF, call
 *                               after call; the last is repeated. Without it, always 0.
 *
 * With the events of the server read as soon as they are queued, the display ticks, composes
 * and presents at the same clock values in every run, and its --fps counts are the same. Only
 * a display that waits for the server (the shared image's completion) still depends on it. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

static const long long Billion = 1000000000LL;
static long long g_now = 1000LL * 1000000000LL;
static int g_cpuCalls;

/* The next definition of a function, as the loader would have bound it without this library. */
static void FindNext(const char* name, void* function, size_t size)
{
    void* found = dlsym(RTLD_NEXT, name);
    memcpy(function, &found, size);
}

int clock_gettime(clockid_t clock, struct timespec* value)
{
    if (clock != CLOCK_MONOTONIC) {
        int (*real)(clockid_t, struct timespec*);
        FindNext("clock_gettime", &real, sizeof real);
        return real(clock, value);
    }
    value->tv_sec = (time_t)(g_now / Billion);
    value->tv_nsec = (long)(g_now % Billion);
    return 0;
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask)
{
    int (*real)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
    FindNext("ppoll", &real, sizeof real);
    if (timeout == NULL) {
        return real(fds, count, NULL, mask);
    }
    const struct timespec none = {0, 0};
    const int ready = real(fds, count, &none, mask);
    if (ready == 0) {
        g_now += (long long)timeout->tv_sec * Billion + timeout->tv_nsec;
    }
    return ready;
}

/* The scripted seconds of call `index` (from 0): the script's value of that place, or its last
 * one past its end (a word that is no number ends it); 0 without a script. */
static double ScriptedSeconds(const char* script, int index)
{
    double seconds = 0;
    for (int i = 0; script != NULL && i <= index; ++i) {
        char* end;
        const double value = strtod(script, &end);
        if (end == script) {
            break;
        }
        seconds = value;
        if (*end != ',') {
            break;
        }
        script = end + 1;
    }
    return seconds;
}

int getrusage(int who, struct rusage* usage)
{
    memset(usage, 0, sizeof *usage);
    if (who != RUSAGE_SELF) {
        return 0;
    }
    const double seconds = ScriptedSeconds(getenv("SKYVALE_FAKE_CPU"), g_cpuCalls++);
    usage->ru_utime.tv_sec = (time_t)seconds;
    usage->ru_utime.tv_usec = (long)((seconds - (double)(long long)seconds) * 1e6);
    return 0;
}

/* Preloaded into skyvale-add-to-xscreensaver by its tests: another program writes the settings
 * file at a chosen moment of the edit, once. It runs on a thread of its own, started at that
 * moment, so that the edit's lease on the file holds its open back as it would any other
 * program's (a lease is broken by any other open, the holder's own too): the edit waits a
 * moment for it and then goes on, and at its exit it waits for it to end. A thread, not a
 * process, since forking hangs under qemu's user-mode emulator.
 *
 *   SKYVALE_WRITER_AT    "read": just after the edit's first read; "fsync": just after its copy
 *                        is flushed, before its last look at the file and its swap;
 *                        "last-look": when the edit closes the file it looked at last, before
 *                        it is replaced; "swapped": just after the edit swapped its copy in;
 *                        "settle": when the edit waits after swapping its copy in, the other
 *                        program writing through the old file, which it found just before the
 *                        swap
 *   SKYVALE_WRITER_PATH  the settings file
 *   SKYVALE_WRITER_TEXT  what the other program writes
 *   SKYVALE_WRITER_HOW   "rename": a copy beside it renamed over it, as the settings dialog
 *                        writes; "in-place": truncated and written through the same file;
 *                        "hold": opened for reading and writing, read, and 100 ms later
 *                        truncated and written through the same descriptor;
 *                        "same-time": in place, with the file's old modification time put back;
 *                        "put-back": in place, then its old bytes and time put back; "run": runs
 *                        the program SKYVALE_WRITER_TEXT names, not preloaded, to its end;
 *                        "pause": makes the file SKYVALE_WRITER_TEXT and waits until it is gone
 *   SKYVALE_WRITER_FROZEN where set, every change time the program is given is 0, as on a file
 *                        system whose times do not move within a second
 *   SKYVALE_WRITER_NO_SWAP where set, renameat2 cannot swap two names (EINVAL), as on a file
 *                        system without RENAME_EXCHANGE
 *   SKYVALE_WRITER_NO_LEASE where set, no lease is given (EINVAL), as on a file system without
 *                        leases; with nothing else set, only that */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int g_done;
/* The other program's thread, and what it has done so far. */
static pthread_t g_writer;
static int g_started;
static volatile int g_opened;
static volatile int g_finished;
static const char* g_at;
static char g_oldFile[64];

static void Fault(const char* what)
{
    fprintf(stderr, "list writer: %s\n", what);
    _exit(99);
}

static void WriteInPlace(const char* path, const char* text, size_t length)
{
    const int fd = open(path, O_WRONLY | O_TRUNC | O_CREAT, 0644);
    if (fd < 0 || write(fd, text, length) != (ssize_t)length || close(fd) != 0) {
        Fault("cannot write in place");
    }
}

/* What the other program does, on its own thread. */
static void Write(const char* at, const char* path, const char* text, const char* how,
                  const char* oldFile)
{
    const size_t length = strlen(text);
    if (strcmp(at, "settle") == 0) {
        path = oldFile;
        how = strcmp(how, "hold") == 0 ? how : "in-place";
    }
    struct stat old;
    const int existed = stat(path, &old) == 0;
    if (strcmp(how, "rename") == 0) {
        char copy[4096];
        snprintf(copy, sizeof copy, "%s.writer", path);
        WriteInPlace(copy, text, length);
        if (rename(copy, path) != 0) {
            Fault("cannot rename");
        }
    } else if (strcmp(how, "in-place") == 0) {
        WriteInPlace(path, text, length);
    } else if (strcmp(how, "hold") == 0) {
        char before[65536];
        const int fd = open(path, O_RDWR);
        const struct timespec hold = {0, 100 * 1000 * 1000};
        /* The edit goes on once the file is open here, or has gone on already. */
        g_opened = 1;
        if (fd < 0 || read(fd, before, sizeof before) < 0 || nanosleep(&hold, NULL) != 0 ||
            ftruncate(fd, 0) != 0 || pwrite(fd, text, length, 0) != (ssize_t)length ||
            close(fd) != 0) {
            Fault("cannot write through the descriptor held");
        }
    } else if (strcmp(how, "same-time") == 0 || strcmp(how, "put-back") == 0) {
        char before[65536];
        ssize_t got = 0;
        const int fd = open(path, O_RDONLY);
        if (!existed || fd < 0 || (got = read(fd, before, sizeof before)) < 0) {
            Fault("cannot read the file");
        }
        close(fd);
        WriteInPlace(path, text, length);
        if (strcmp(how, "put-back") == 0) {
            const struct timespec pause = {0, 20 * 1000 * 1000};
            nanosleep(&pause, NULL);
            WriteInPlace(path, before, (size_t)got);
        }
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        if (utimensat(AT_FDCWD, path, times, 0) != 0) {
            Fault("cannot put the time back");
        }
    } else {
        Fault("unknown SKYVALE_WRITER_HOW");
    }
}

static void* Writer(void* unused)
{
    (void)unused;
    Write(g_at, getenv("SKYVALE_WRITER_PATH"), getenv("SKYVALE_WRITER_TEXT"),
          getenv("SKYVALE_WRITER_HOW"), g_oldFile);
    g_finished = 1;
    return NULL;
}

static void Act(const char* at)
{
    const char* when = getenv("SKYVALE_WRITER_AT");
    const char* path = getenv("SKYVALE_WRITER_PATH");
    const char* text = getenv("SKYVALE_WRITER_TEXT");
    const char* how = getenv("SKYVALE_WRITER_HOW");
    if (g_done || when == NULL || strcmp(when, at) != 0 || path == NULL || text == NULL ||
        how == NULL) {
        return;
    }
    g_done = 1;
    /* Past the clock's tick, so that the file's change time moves. */
    const struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
    if (strcmp(how, "pause") == 0) {
        WriteInPlace(text, "", 0);
        const struct timespec poll = {0, 5 * 1000 * 1000};
        for (int i = 0; access(text, F_OK) == 0; ++i) {
            if (i == 2000) {
                Fault("never let go on");
            }
            nanosleep(&poll, NULL);
        }
        return;
    }
    if (strcmp(how, "run") == 0) {
        unsetenv("LD_PRELOAD");
        const pid_t child = fork();
        if (child == 0) {
            execl(text, text, (char*)NULL);
            _exit(98);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            Fault("the other run failed");
        }
        return;
    }
    /* The old file is the one the edit has open under a copy's name. */
    g_oldFile[0] = '\0';
    if (strcmp(at, "settle") == 0) {
        for (int fd = 0; fd < 64 && g_oldFile[0] == '\0'; ++fd) {
            char link[64];
            char target[4096];
            snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            const ssize_t got = readlink(link, target, sizeof target - 1);
            if (got > 0) {
                target[got] = '\0';
                if (strstr(target, ".skyvale-") != NULL) {
                    snprintf(g_oldFile, sizeof g_oldFile, "/proc/self/fd/%d", fd);
                }
            }
        }
        if (g_oldFile[0] == '\0') {
            Fault("no old file open");
        }
    }
    g_at = at;
    if (pthread_create(&g_writer, NULL, Writer, NULL) != 0) {
        Fault("cannot start the other program's thread");
    }
    g_started = 1;
    /* The edit goes on once the other program is done, or, for one that holds the file, has
       it open; or once it has waited 300 ms on the lease. */
    const int hold = strcmp(how, "hold") == 0;
    const struct timespec poll = {0, 5 * 1000 * 1000};
    for (int i = 0; i < 60 && !g_finished && !(hold && g_opened); ++i) {
        nanosleep(&poll, NULL);
    }
}

__attribute__((destructor)) static void WaitForTheWriter(void)
{
    if (g_started) {
        pthread_join(g_writer, NULL);
    }
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    static int (*next)(int, const char*, int, const char*, unsigned);
    if (next == NULL) {
        next = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
    }
    if ((flags & RENAME_EXCHANGE) != 0 && getenv("SKYVALE_WRITER_NO_SWAP") != NULL) {
        errno = EINVAL;
        return -1;
    }
    const int done = next(fromFolder, from, toFolder, to, flags);
    if (done == 0 && (flags & RENAME_EXCHANGE) != 0) {
        Act("swapped");
    }
    return done;
}

int fcntl(int fd, int command, ...)
{
    static int (*next)(int, int, ...);
    if (next == NULL) {
        next = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl");
    }
    va_list list;
    va_start(list, command);
    /* Every command the edit gives takes an int or nothing. */
    const int value = va_arg(list, int);
    va_end(list);
    if (command == F_SETLEASE && value != F_UNLCK && getenv("SKYVALE_WRITER_NO_LEASE") != NULL) {
        errno = EINVAL;
        return -1;
    }
    return next(fd, command, value);
}

int fstat(int fd, struct stat* st)
{
    static int (*next)(int, struct stat*);
    if (next == NULL) {
        next = (int (*)(int, struct stat*))dlsym(RTLD_NEXT, "fstat");
    }
    const int done = next(fd, st);
    if (done == 0 && getenv("SKYVALE_WRITER_FROZEN") != NULL) {
        st->st_ctim.tv_sec = 0;
        st->st_ctim.tv_nsec = 0;
    }
    return done;
}

int nanosleep(const struct timespec* wait, struct timespec* left)
{
    static int (*next)(const struct timespec*, struct timespec*);
    if (next == NULL) {
        next = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
    }
    Act("settle");
    return next(wait, left);
}

int close(int fd)
{
    static int (*next)(int);
    static int closes;
    if (next == NULL) {
        next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    }
    const char* path = getenv("SKYVALE_WRITER_PATH");
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    int last = 0;
    if (path != NULL && length > 0) {
        target[length] = '\0';
        last = strcmp(target, path) == 0 && ++closes == 1;
    }
    const int done = next(fd);
    if (last) {
        Act("last-look");
    }
    return done;
}

ssize_t read(int fd, void* buffer, size_t size)
{
    static ssize_t (*next)(int, void*, size_t);
    if (next == NULL) {
        next = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    }
    const ssize_t got = next(fd, buffer, size);
    Act("read");
    return got;
}

int fsync(int fd)
{
    static int (*next)(int);
    if (next == NULL) {
        next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    }
    const int done = next(fd);
    Act("fsync");
    return done;
}

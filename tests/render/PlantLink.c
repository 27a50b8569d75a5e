/* Preloaded into the renderer by its tests: the first openat of a name that begins with
 * SKYVALE_PLANT_PREFIX plants, just before the call goes on, a symbolic link under that very
 * name pointing at SKYVALE_PLANT_TARGET, as another user racing for the temporary's name
 * would. Where SKYVALE_FAIL_RENAME is set, every renameat fails with EXDEV, as where the
 * target's name is a mount point of another file system. Every other call goes on untouched. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int g_planted;

static int PlantThenOpen(const char* symbolName, int folder, const char* name, int flags,
                         mode_t mode)
{
    void* symbol = dlsym(RTLD_NEXT, symbolName);
    OpenAt next;
    memcpy(&next, &symbol, sizeof next);
    const char* prefix = getenv("SKYVALE_PLANT_PREFIX");
    const char* target = getenv("SKYVALE_PLANT_TARGET");
    if (!g_planted && prefix != NULL && target != NULL &&
        strncmp(name, prefix, strlen(prefix)) == 0) {
        g_planted = 1;
        if (symlinkat(target, folder, name) != 0) {
            abort(); /* the test would prove nothing */
        }
    }
    return next(folder, name, flags, mode);
}

/* The mode is there only when the call may create a file. */
#define MODE_ARGUMENT(flags, mode)                                                                 \
    mode_t mode = 0;                                                                               \
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {                              \
        va_list rest;                                                                              \
        va_start(rest, flags);                                                                     \
        mode = (mode_t)va_arg(rest, int);                                                          \
        va_end(rest);                                                                              \
    }

int openat(int folder, const char* name, int flags, ...)
{
    MODE_ARGUMENT(flags, mode)
    return PlantThenOpen("openat", folder, name, flags, mode);
}

int openat64(int folder, const char* name, int flags, ...)
{
    MODE_ARGUMENT(flags, mode)
    return PlantThenOpen("openat64", folder, name, flags, mode);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (getenv("SKYVALE_FAIL_RENAME") != NULL) {
        errno = EXDEV;
        return -1;
    }
    void* symbol = dlsym(RTLD_NEXT, "renameat");
    int (*next)(int, const char*, int, const char*);
    memcpy(&next, &symbol, sizeof next);
    return next(fromFolder, from, toFolder, to);
}

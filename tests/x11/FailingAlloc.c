/* Preloaded into skyvale by its tests, to stand for a machine short of memory:
 *
 *   SKYVALE_FAIL_ALLOC_ABOVE=N   every block larger than N bytes is refused, as the frame
 *                                buffer or the image of a large window would be;
 *   SKYVALE_FAIL_ALLOC_SIZE=N    every block of exactly N bytes that the program's own code
 *                                asks for is refused, so that a test can take each of its
 *                                allocations and fail it in turn;
 *   SKYVALE_ALLOC_LOG=PATH       the size of every block the program's own code asks for is
 *                                written to PATH, one decimal number a line, to find those
 *                                sizes.
 *
 * The program's own code is the executable and C++'s operator new. The libraries it calls
 * (Xlib, xcb) allocate for themselves and answer for their own failures: some of them end
 * the process with an assertion when a small block of theirs cannot be had.
 *
 * malloc, calloc and realloc (and so C++'s new, which calls malloc) fail with ENOMEM and a
 * null pointer; everything else works as usual. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

static int g_read;
static size_t g_above = (size_t)-1;
static size_t g_exact;
static int g_exactGiven;
static int g_log = -1;

static void ReadSettings(void)
{
    if (g_read) {
        return;
    }
    g_read = 1;
    /* getenv allocates nothing; open neither. */
    const char* text = getenv("SKYVALE_FAIL_ALLOC_ABOVE");
    if (text != NULL) {
        g_above = (size_t)strtoull(text, NULL, 10);
    }
    text = getenv("SKYVALE_FAIL_ALLOC_SIZE");
    if (text != NULL) {
        g_exact = (size_t)strtoull(text, NULL, 10);
        g_exactGiven = 1;
    }
    text = getenv("SKYVALE_ALLOC_LOG");
    if (text != NULL) {
        g_log = open(text, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
}

static void Log(size_t size)
{
    char text[24];
    int at = (int)sizeof text;
    text[--at] = '\n';
    do {
        text[--at] = (char)('0' + size % 10);
        size /= 10;
    } while (size != 0);
    if (write(g_log, text + at, sizeof text - (size_t)at) < 0) {
        /* A lost line only shortens the list of sizes. */
    }
}

/* The program's own code: the executable itself, or C++'s operator new, which it calls and
 * which calls malloc. */
static int FromProgram(void* caller)
{
    static void* programBase;
    Dl_info info;
    if (programBase == NULL && dladdr((void*)getauxval(AT_PHDR), &info) != 0) {
        programBase = info.dli_fbase;
    }
    if (dladdr(caller, &info) == 0) {
        return 0;
    }
    return info.dli_fbase == programBase ||
           (info.dli_fname != NULL && strstr(info.dli_fname, "/libstdc++") != NULL);
}

/* True when a block of this size, asked for from caller, is to be refused. */
static int Refused(size_t size, void* caller)
{
    ReadSettings();
    const int own = (g_log >= 0 || g_exactGiven) && FromProgram(caller);
    if (g_log >= 0 && own) {
        Log(size);
    }
    if (size > g_above || (g_exactGiven && size == g_exact && own)) {
        errno = ENOMEM;
        return 1;
    }
    return 0;
}

void* malloc(size_t size)
{
    return Refused(size, __builtin_return_address(0)) ? NULL : __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    if (size != 0 && count > (size_t)-1 / size) {
        errno = ENOMEM;
        return NULL;
    }
    return Refused(count * size, __builtin_return_address(0)) ? NULL : __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    /* realloc(block, 0) frees; that is no allocation to refuse. */
    if (size != 0 && Refused(size, __builtin_return_address(0))) {
        return NULL;
    }
    return __libc_realloc(block, size);
}

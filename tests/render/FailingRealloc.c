/* Preloaded into the renderer by its tests: realloc fails at its Nth call, N taken from
 * SKYVALE_FAIL_REALLOC_AT, and works otherwise. The PNG encoder grows its buffers by realloc,
 * so this reaches the one failure that it cannot report itself. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

void* realloc(void* block, size_t size)
{
    static void* (*next)(void*, size_t);
    static long calls;
    static long failAt = -1;
    if (next == NULL) {
        void* symbol = dlsym(RTLD_NEXT, "realloc");
        memcpy(&next, &symbol, sizeof next);
        const char* at = getenv("SKYVALE_FAIL_REALLOC_AT");
        failAt = at != NULL ? atol(at) : 0;
    }
    if (++calls == failAt) {
        return NULL;
    }
    return next(block, size);
}

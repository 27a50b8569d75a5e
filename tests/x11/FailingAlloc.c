/* Preloaded into skyvale by its tests: malloc and calloc refuse any block larger than
 * SKYVALE_FAIL_ALLOC_ABOVE bytes, as a machine short of memory would refuse the frame buffer
 * or the image of a large window, and work as usual otherwise. */

#include <errno.h>
#include <stdlib.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);

static size_t Limit(void)
{
    static int read;
    static size_t limit = (size_t)-1;
    if (!read) {
        const char* text = getenv("SKYVALE_FAIL_ALLOC_ABOVE");
        if (text != NULL) {
            limit = (size_t)strtoull(text, NULL, 10);
        }
        read = 1;
    }
    return limit;
}

void* malloc(size_t size)
{
    if (size > Limit()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    if (size != 0 && count > Limit() / size) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

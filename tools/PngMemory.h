#pragma once

#include <stddef.h>

/* The allocator of the PNG encoder (tools/StbImageWrite.c). Valid only while WritePng runs:
 * a request that cannot be met does not return, it ends the encoding as a failure, and every
 * block still held is released when the encoding ends, however it ends. */
#ifdef __cplusplus
extern "C" {
#endif
void* PngAllocate(size_t size);
void* PngReallocate(void* block, size_t size);
void PngRelease(void* block);
#ifdef __cplusplus
}
#endif

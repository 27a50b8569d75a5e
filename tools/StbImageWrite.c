/* stb_image_write's PNG encoder, built on its own: it is third-party C and keeps its own
 * warning settings. Everything it allocates goes through the renderer's functions in
 * PngFile.cpp, which keep a list of the blocks and never return from a failed allocation,
 * so that a lack of memory anywhere in the encoder becomes one clean failure. */

#include "tools/PngMemory.h"

#define STBIW_MALLOC(size) PngAllocate(size)
#define STBIW_REALLOC(block, size) PngReallocate(block, size)
#define STBIW_FREE(block) PngRelease(block)
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

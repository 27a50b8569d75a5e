// PNG through stb_image_write, the one PNG writer of every build, so that the native and the
// Windows renderer write the very same bytes. stb encodes the whole file in memory and hands it
// over in one piece; that piece goes into the caller's stream, so the renderer's temporary file
// and its rename stay as they are for every format.

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <stb_image_write.h>

#include "tools/PictureFiles.h"
#include "tools/PngMemory.h"

namespace {

// The encoder's blocks, each behind a header that links it into one ring, so that the blocks
// still held when an allocation fails (stb has no way back from a failed growth of its
// buffers) can all be released.
struct Block {
    Block* previous;
    Block* next;
};
// A multiple of every alignment malloc gives, so the caller's part keeps malloc's alignment.
constexpr size_t HeaderSize = 16;
static_assert(sizeof(Block) <= HeaderSize, "the header holds the links");

Block g_blocks = {&g_blocks, &g_blocks};
std::jmp_buf g_outOfMemory;

void Link(Block* block)
{
    block->previous = &g_blocks;
    block->next = g_blocks.next;
    g_blocks.next->previous = block;
    g_blocks.next = block;
}

void Unlink(Block* block)
{
    block->previous->next = block->next;
    block->next->previous = block->previous;
}

void* CallerPart(Block* block)
{
    return reinterpret_cast<unsigned char*>(block) + HeaderSize;
}

Block* HeaderOf(void* part)
{
    return reinterpret_cast<Block*>(static_cast<unsigned char*>(part) - HeaderSize);
}

void ReleaseEveryBlock()
{
    while (g_blocks.next != &g_blocks) {
        Block* block = g_blocks.next;
        Unlink(block);
        std::free(block);
    }
}

struct Sink {
    FILE* stream;
    bool written;
    int error; // errno of the write that failed
};

extern "C" void WriteToStream(void* context, void* data, int size)
{
    Sink* sink = static_cast<Sink*>(context);
    const size_t bytes = static_cast<size_t>(size);
    if (std::fwrite(data, 1, bytes, sink->stream) != bytes) {
        sink->written = false;
        sink->error = errno;
    }
}

// On its own, so that no local of the caller lives across the jump back from a failed
// allocation. 1 when the file was encoded and handed to the sink, 0 when memory ran out.
int Encode(Sink* sink, const unsigned char* rgb, int width, int height)
{
    if (setjmp(g_outOfMemory) != 0) {
        return 0;
    }
    return stbi_write_png_to_func(WriteToStream, sink, width, height, 3, rgb, 3 * width);
}

} // namespace

extern "C" void* PngAllocate(size_t size)
{
    void* block = size <= SIZE_MAX - HeaderSize ? std::malloc(HeaderSize + size) : nullptr;
    if (block == nullptr) {
        std::longjmp(g_outOfMemory, 1);
    }
    Link(static_cast<Block*>(block));
    return CallerPart(static_cast<Block*>(block));
}

extern "C" void* PngReallocate(void* part, size_t size)
{
    if (part == nullptr) {
        return PngAllocate(size);
    }
    Block* old = HeaderOf(part);
    Unlink(old);
    void* block = size <= SIZE_MAX - HeaderSize ? std::realloc(old, HeaderSize + size) : nullptr;
    if (block == nullptr) {
        Link(old); // still valid: a failed realloc leaves the block as it was
        std::longjmp(g_outOfMemory, 1);
    }
    Link(static_cast<Block*>(block));
    return CallerPart(static_cast<Block*>(block));
}

extern "C" void PngRelease(void* part)
{
    if (part != nullptr) {
        Block* block = HeaderOf(part);
        Unlink(block);
        std::free(block);
    }
}

bool IsPngSizeSupported(int width, int height)
{
    return width > 0 && height > 0 &&
           static_cast<long long>(width) * height <= static_cast<long long>(MaxPngPixels);
}

bool WritePng(FILE* stream, const DisplayFrame& frame)
{
    if (frame.bits == nullptr || !IsPngSizeSupported(frame.width, frame.height)) {
        errno = EINVAL;
        return false;
    }
    // stb takes rows from the top down, red first; the frame is bottom-up blue, green, red.
    const size_t rowSize = 3 * static_cast<size_t>(frame.width);
    auto* rgb =
        static_cast<unsigned char*>(std::malloc(rowSize * static_cast<size_t>(frame.height)));
    if (rgb == nullptr) {
        errno = ENOMEM;
        return false;
    }
    for (int y = 0; y < frame.height; ++y) {
        const unsigned char* bgr = FrameRow(frame, y);
        CopyBgrAsRgb(bgr, rgb + rowSize * static_cast<size_t>(y), rowSize);
    }
    Sink sink = {stream, true, 0};
    const int encoded = Encode(&sink, rgb, frame.width, frame.height);
    ReleaseEveryBlock();
    std::free(rgb);
    if (encoded == 0) {
        errno = ENOMEM;
        return false;
    }
    errno = sink.error;
    return sink.written;
}

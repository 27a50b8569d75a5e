#include "x11/Convert.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Position and length of a mask's one run of set bits; false when it has none, or more than one.
bool MaskRun(uint32_t mask, int& shift, int& length)
{
    if (mask == 0) {
        return false;
    }
    shift = 0;
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    length = 0;
    while ((mask & 1u) != 0) {
        mask >>= 1;
        ++length;
    }
    return mask == 0;
}

// An 8-bit channel value scaled to a run of length bits: cut to its top bits when the run is
// shorter, its top bits repeated below it when longer, so that 255 is always the run's maximum.
uint32_t ScaleChannel(uint32_t value, int length)
{
    if (length <= 8) {
        return value >> (8 - length);
    }
    uint32_t scaled = 0;
    int filled = 0;
    while (filled < length) {
        const int take = length - filled < 8 ? length - filled : 8;
        scaled = (scaled << take) | (value >> (8 - take));
        filled += take;
    }
    return scaled;
}

void BuildTable(uint32_t mask, uint32_t* table)
{
    int shift = 0;
    int length = 0;
    MaskRun(mask, shift, length);
    for (uint32_t v = 0; v < 256; ++v) {
        table[v] = ScaleChannel(v, length) << shift;
    }
}

bool HostIsLittleEndian()
{
    const uint32_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The common layout of 24-bit visuals on PCs: 32-bit pixels 0x00RRGGBB stored least
// significant byte first, which are the frame's blue, green and red bytes with one more byte.
// The plain version reads four pixels at a time as three 32-bit words.
void ConvertSpanToLsb32(const unsigned char* source, int count, uint32_t fill, uint32_t* target)
{
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        uint32_t w[3];
        std::memcpy(w, source + 3 * x, 12);
        target[x] = (w[0] & 0xffffff) | fill;
        target[x + 1] = (((w[0] >> 24) | (w[1] << 8)) & 0xffffff) | fill;
        target[x + 2] = (((w[1] >> 16) | (w[2] << 16)) & 0xffffff) | fill;
        target[x + 3] = (w[2] >> 8) | fill;
    }
    for (; x < count; ++x) {
        const unsigned char* p = source + 3 * x;
        target[x] = (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) | fill;
    }
}

struct BlockRange {
    int begin;
    int end;
};

enum ConverterKind { Lsb32, Lsb32Ssse3, Lsb24, General };

// A layout prepared for converting spans of pixels: the path to take and, for the general
// path, each channel's 256 pixel bits.
struct Converter {
    ConverterKind kind;
    PixelLayout layout;
    int bytes;
    uint32_t red[256];
    uint32_t green[256];
    uint32_t blue[256];
};

void Prepare(const PixelLayout& layout, Converter& converter)
{
    converter.layout = layout;
    converter.bytes = layout.bitsPerPixel / 8;
    const bool standardMasks =
        layout.redMask == 0xff0000 && layout.greenMask == 0xff00 && layout.blueMask == 0xff;
    if (standardMasks && !layout.msbFirst && layout.bitsPerPixel == 32 && HostIsLittleEndian()) {
        converter.kind = Lsb32;
#if defined(__x86_64__) || defined(__i386__)
        if (__builtin_cpu_supports("ssse3")) {
            converter.kind = Lsb32Ssse3;
        }
#endif
    } else if (standardMasks && !layout.msbFirst && layout.bitsPerPixel == 24 &&
               layout.fillBits == 0) {
        converter.kind = Lsb24;
    } else {
        converter.kind = General;
        BuildTable(layout.redMask, converter.red);
        BuildTable(layout.greenMask, converter.green);
        BuildTable(layout.blueMask, converter.blue);
    }
}

// Converts the pixels [begin, end) of one frame row into the same columns of one image row.
void ConvertSpan(const Converter& converter, const unsigned char* sourceRow, int begin, int end,
                 unsigned char* targetRow)
{
    const unsigned char* source = sourceRow + 3 * begin;
    unsigned char* target = targetRow + converter.bytes * begin;
    const int count = end - begin;
    switch (converter.kind) {
    case Lsb32:
    case Lsb32Ssse3: // whole rows of this one take their own path: only a row's end comes here
        ConvertSpanToLsb32(source, count, converter.layout.fillBits,
                           reinterpret_cast<uint32_t*>(target));
        break;
    case Lsb24:
        // 24-bit pixels 0xRRGGBB least significant byte first: the frame's own bytes.
        std::memcpy(target, source, static_cast<size_t>(count) * 3);
        break;
    case General:
        for (int x = 0; x < count; ++x, source += 3, target += converter.bytes) {
            const uint32_t value = converter.red[source[2]] | converter.green[source[1]] |
                                   converter.blue[source[0]] | converter.layout.fillBits;
            StorePixel(converter.layout, value, target);
        }
        break;
    }
}

void FillBlack(const Converter& converter, int begin, int end, unsigned char* targetRow)
{
    const uint32_t black = converter.layout.fillBits;
    if (black == 0) {
        std::memset(targetRow + converter.bytes * begin, 0,
                    static_cast<size_t>(end - begin) * static_cast<size_t>(converter.bytes));
        return;
    }
    for (int x = begin; x < end; ++x) {
        StorePixel(converter.layout, black, targetRow + converter.bytes * x);
    }
}

bool BlockIsBlack(const unsigned char* source, int count)
{
    const size_t size = static_cast<size_t>(count) * 3;
    size_t i = 0;
    uint64_t any = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, source + i, 8);
        any |= w;
    }
    for (; i < size; ++i) {
        any |= source[i];
    }
    return any == 0;
}

// The first and one past the last block written in a row, grown block by block.
void NoteWritten(BlockRange& written, int block)
{
    if (written.begin == written.end) {
        written.begin = block;
    }
    written.end = block + 1;
}

#if defined(__x86_64__) || defined(__i386__)
// One block of the frame, 16 pixels of 3 bytes, into a, b and c; true when all of it is black.
__attribute__((target("ssse3"))) inline bool LoadBlock(const unsigned char* p, __m128i& a,
                                                       __m128i& b, __m128i& c)
{
    a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i zero = _mm_setzero_si128();
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(a, b), c), zero)) == 0xffff;
}

// The block LoadBlock read, as four vectors of four pixels of the common 32-bit layout.
__attribute__((target("ssse3"))) inline void SpreadBlock(__m128i a, __m128i b, __m128i c,
                                                         __m128i fillBits, __m128i& v0, __m128i& v1,
                                                         __m128i& v2, __m128i& v3)
{
    const __m128i spread =
        _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    v0 = _mm_or_si128(_mm_shuffle_epi8(a, spread), fillBits);
    v1 = _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), fillBits);
    v2 = _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), fillBits);
    v3 = _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), fillBits);
}

// One row of the common layout, block by block: a block that is black now and was black
// before is only read; one that is lit is converted; one that went dark is cleared. The blocks
// of a tile that rowTiles calls unlit (blocksPerTile to a tile) are black and not read; a null
// rowTiles calls the whole row lit. Returns the first block written and one past the last
// (equal when none was).
__attribute__((target("ssse3"))) BlockRange
ConvertRowChangesSsse3(const unsigned char* source, int width, uint32_t fill, uint32_t* target,
                       unsigned char* black, const unsigned char* rowTiles, int blocksPerTile)
{
    const __m128i fillBits = _mm_set1_epi32(static_cast<int>(fill));
    const bool aligned = (reinterpret_cast<uintptr_t>(target) & 15) == 0;
    BlockRange written = {0, 0};
    const int blocks = BlocksPerRow(width);
    const int wholeBlocks = width / BlockPixels;
    int tile = 0;
    for (int first = 0; first < blocks; first += blocksPerTile, ++tile) {
        const int last = blocks - first > blocksPerTile ? first + blocksPerTile : blocks;
        if (rowTiles != nullptr && rowTiles[tile] == 0) {
            for (int block = first; block < last; ++block) {
                if (black[block]) {
                    continue;
                }
                const int x = block * BlockPixels;
                if (block < wholeBlocks) {
                    __m128i* q = reinterpret_cast<__m128i*>(target + x);
                    for (int i = 0; i < 4; ++i) {
                        if (aligned) {
                            _mm_stream_si128(q + i, fillBits);
                        } else {
                            _mm_storeu_si128(q + i, fillBits);
                        }
                    }
                } else {
                    for (int i = x; i < width; ++i) {
                        target[i] = fill;
                    }
                }
                black[block] = 1;
                NoteWritten(written, block);
            }
            continue;
        }
        for (int block = first; block < last; ++block) {
            if (block == wholeBlocks) {
                const int x = wholeBlocks * BlockPixels;
                const bool dark = BlockIsBlack(source + 3 * x, width - x);
                if (!(dark && black[wholeBlocks])) {
                    ConvertSpanToLsb32(source + 3 * x, width - x, fill, target + x);
                    black[wholeBlocks] = dark;
                    NoteWritten(written, wholeBlocks);
                }
                continue;
            }
            const unsigned char* p = source + 3 * BlockPixels * block;
            __m128i a, b, c;
            const bool dark = LoadBlock(p, a, b, c);
            if (dark && black[block]) {
                continue;
            }
            __m128i* q = reinterpret_cast<__m128i*>(target + BlockPixels * block);
            __m128i v0, v1, v2, v3;
            SpreadBlock(a, b, c, fillBits, v0, v1, v2, v3);
            if (aligned) {
                _mm_stream_si128(q, v0);
                _mm_stream_si128(q + 1, v1);
                _mm_stream_si128(q + 2, v2);
                _mm_stream_si128(q + 3, v3);
            } else {
                _mm_storeu_si128(q, v0);
                _mm_storeu_si128(q + 1, v1);
                _mm_storeu_si128(q + 2, v2);
                _mm_storeu_si128(q + 3, v3);
            }
            black[block] = dark;
            NoteWritten(written, block);
        }
    }
    return written;
}
#endif

BlockRange ConvertRowChanges(const Converter& converter, const unsigned char* source, int width,
                             unsigned char* target, unsigned char* black,
                             const unsigned char* rowTiles, int blocksPerTile)
{
#if defined(__x86_64__) || defined(__i386__)
    if (converter.kind == Lsb32Ssse3) {
        return ConvertRowChangesSsse3(source, width, converter.layout.fillBits,
                                      reinterpret_cast<uint32_t*>(target), black, rowTiles,
                                      blocksPerTile);
    }
#endif
    BlockRange written = {0, 0};
    const int blocks = BlocksPerRow(width);
    int tile = 0;
    for (int first = 0; first < blocks; first += blocksPerTile, ++tile) {
        const int last = blocks - first > blocksPerTile ? first + blocksPerTile : blocks;
        const bool unlit = rowTiles != nullptr && rowTiles[tile] == 0;
        for (int block = first; block < last; ++block) {
            const int begin = block * BlockPixels;
            const int end = begin + BlockPixels < width ? begin + BlockPixels : width;
            const bool dark = unlit || BlockIsBlack(source + 3 * begin, end - begin);
            if (dark && black[block]) {
                continue;
            }
            if (dark) {
                FillBlack(converter, begin, end, target);
            } else {
                ConvertSpan(converter, source, begin, end, target);
            }
            black[block] = dark;
            NoteWritten(written, block);
        }
    }
    return written;
}

// Stores written around the cache are made visible before the image is handed on.
void Finish()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_sfence();
#endif
}

// A map that does not fit the frame, or whose tiles split blocks, is not used: then the one
// tile is the whole row.
bool MapCoversFrame(const LitTileMap& tiles, int width, int height)
{
    return tiles.flags != nullptr && tiles.tileWidth > 0 && tiles.tileWidth % BlockPixels == 0 &&
           tiles.tileHeight > 0 &&
           tiles.columns >= (width + tiles.tileWidth - 1) / tiles.tileWidth &&
           tiles.rows >= (height + tiles.tileHeight - 1) / tiles.tileHeight;
}

} // namespace

bool LayoutSupported(const PixelLayout& layout)
{
    if (layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) {
        return false;
    }
    const uint32_t pixelBits =
        layout.bitsPerPixel == 32 ? 0xffffffffu : (1u << layout.bitsPerPixel) - 1;
    const uint32_t masks[3] = {layout.redMask, layout.greenMask, layout.blueMask};
    uint32_t seen = 0;
    for (uint32_t mask : masks) {
        int shift = 0;
        int length = 0;
        if (!MaskRun(mask, shift, length) || length > 16 || (mask & ~pixelBits) != 0 ||
            (mask & seen) != 0) {
            return false;
        }
        seen |= mask;
    }
    return (layout.fillBits & (seen | ~pixelBits)) == 0;
}

uint32_t FillBitsOfDepth(int depth, const PixelLayout& layout)
{
    const uint32_t depthBits = depth >= 32 ? 0xffffffffu : (1u << depth) - 1;
    return depthBits & ~(layout.redMask | layout.greenMask | layout.blueMask);
}

uint32_t PackColour(const PixelLayout& layout, int red, int green, int blue)
{
    uint32_t table[256];
    BuildTable(layout.redMask, table);
    uint32_t value = table[red & 0xff];
    BuildTable(layout.greenMask, table);
    value |= table[green & 0xff];
    BuildTable(layout.blueMask, table);
    return value | table[blue & 0xff] | layout.fillBits;
}

ImageArea ConvertChanges(const unsigned char* bits, int width, int height, int stride,
                         const PixelLayout& layout, unsigned char* out, int outStride,
                         unsigned char* blackBlocks, const LitTileMap& tiles)
{
    static Converter converter;
    Prepare(layout, converter);
    const int blocks = BlocksPerRow(width);
    const bool tiled = MapCoversFrame(tiles, width, height);
    const int blocksPerTile = tiled ? tiles.tileWidth / BlockPixels : blocks;
    int left = blocks;
    int right = 0;
    int top = height;
    int bottom = 0;
    for (int y = 0; y < height; ++y) {
        const BlockRange written = ConvertRowChanges(
            converter, bits + static_cast<long>(height - 1 - y) * stride, width,
            out + static_cast<long>(y) * outStride, blackBlocks + static_cast<long>(y) * blocks,
            tiled ? tiles.flags + static_cast<long>(y / tiles.tileHeight) * tiles.columns : nullptr,
            blocksPerTile);
        if (written.begin < written.end) {
            left = written.begin < left ? written.begin : left;
            right = written.end > right ? written.end : right;
            top = y < top ? y : top;
            bottom = y + 1;
        }
    }
    Finish();
    if (top >= bottom) {
        return ImageArea{0, 0, 0, 0};
    }
    const int x = left * BlockPixels;
    const int end = right * BlockPixels < width ? right * BlockPixels : width;
    return ImageArea{x, top, end - x, bottom - top};
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels of the common layout, each written twice, into two image rows: around the cache
// when the rows are aligned, as the unscaled conversion writes.
__attribute__((target("ssse3"))) inline void StoreDoubled(__m128i pixels, __m128i* row0,
                                                          __m128i* row1, bool aligned)
{
    const __m128i low = _mm_unpacklo_epi32(pixels, pixels);
    const __m128i high = _mm_unpackhi_epi32(pixels, pixels);
    if (aligned) {
        _mm_stream_si128(row0, low);
        _mm_stream_si128(row0 + 1, high);
        _mm_stream_si128(row1, low);
        _mm_stream_si128(row1 + 1, high);
    } else {
        _mm_storeu_si128(row0, low);
        _mm_storeu_si128(row0 + 1, high);
        _mm_storeu_si128(row1, low);
        _mm_storeu_si128(row1 + 1, high);
    }
}

// ConvertRowChangesSsse3 at scale 2: one frame row into the two image rows row0 and row1, each
// frame pixel written as two image pixels in both, the image wide enough for all of them.
__attribute__((target("ssse3"))) BlockRange
ConvertRowChangesAtTwoSsse3(const unsigned char* source, int width, uint32_t fill, uint32_t* row0,
                            uint32_t* row1, unsigned char* black, const unsigned char* rowTiles,
                            int blocksPerTile)
{
    const __m128i fillBits = _mm_set1_epi32(static_cast<int>(fill));
    const bool aligned =
        ((reinterpret_cast<uintptr_t>(row0) | reinterpret_cast<uintptr_t>(row1)) & 15) == 0;
    BlockRange written = {0, 0};
    const int blocks = BlocksPerRow(width);
    const int wholeBlocks = width / BlockPixels;
    int tile = 0;
    for (int first = 0; first < blocks; first += blocksPerTile, ++tile) {
        const int last = blocks - first > blocksPerTile ? first + blocksPerTile : blocks;
        const bool unlit = rowTiles != nullptr && rowTiles[tile] == 0;
        if (unlit && last - first == 4) {
            // Most of a frame: an unlit tile whose blocks are all black already.
            uint32_t flags;
            std::memcpy(&flags, black + first, 4);
            if (flags == 0x01010101u) {
                continue;
            }
        }
        for (int block = first; block < last; ++block) {
            if (unlit && black[block]) {
                continue;
            }
            const int x = block * BlockPixels;
            if (block == wholeBlocks) {
                // The row's last pixels, fewer than a block, one by one.
                const bool dark = unlit || BlockIsBlack(source + 3 * x, width - x);
                if (dark && black[block]) {
                    continue;
                }
                for (int i = x; i < width; ++i) {
                    const unsigned char* p = source + 3 * i;
                    const uint32_t value =
                        dark ? fill : (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) | fill;
                    row0[2 * i] = row0[2 * i + 1] = row1[2 * i] = row1[2 * i + 1] = value;
                }
                black[block] = dark;
                NoteWritten(written, block);
                continue;
            }
            __m128i* q0 = reinterpret_cast<__m128i*>(row0 + 2 * x);
            __m128i* q1 = reinterpret_cast<__m128i*>(row1 + 2 * x);
            if (unlit) {
                for (int i = 0; i < 8; i += 2) {
                    StoreDoubled(fillBits, q0 + i, q1 + i, aligned);
                }
                black[block] = 1;
                NoteWritten(written, block);
                continue;
            }
            const unsigned char* p = source + 3 * x;
            __m128i a, b, c;
            const bool dark = LoadBlock(p, a, b, c);
            if (dark && black[block]) {
                continue;
            }
            __m128i v0, v1, v2, v3;
            SpreadBlock(a, b, c, fillBits, v0, v1, v2, v3);
            StoreDoubled(v0, q0, q1, aligned);
            StoreDoubled(v1, q0 + 2, q1 + 2, aligned);
            StoreDoubled(v2, q0 + 4, q1 + 4, aligned);
            StoreDoubled(v3, q0 + 6, q1 + 6, aligned);
            black[block] = dark;
            NoteWritten(written, block);
        }
    }
    return written;
}
#endif

ImageArea ConvertScaledChanges(const unsigned char* bits, int width, int height, int stride,
                               const PixelLayout& layout, int scale, unsigned char* out,
                               int outStride, int outWidth, int outHeight,
                               unsigned char* blackBlocks, const LitTileMap& tiles)
{
    static Converter converter;
    Prepare(layout, converter);
    BuildTable(layout.redMask, converter.red);
    BuildTable(layout.greenMask, converter.green);
    BuildTable(layout.blueMask, converter.blue);
    const bool wordPixels = converter.kind == Lsb32 || converter.kind == Lsb32Ssse3;
    const int bytes = converter.bytes;
    const int blocks = BlocksPerRow(width);
    const bool tiled = MapCoversFrame(tiles, width, height);
    const int blocksPerTile = tiled ? tiles.tileWidth / BlockPixels : blocks;
    int left = outWidth;
    int right = 0;
    int top = outHeight;
    int bottom = 0;
    for (int y = 0; y < height && y * scale < outHeight; ++y) {
        const unsigned char* source = bits + static_cast<long>(height - 1 - y) * stride;
        const unsigned char* rowTiles =
            tiled ? tiles.flags + static_cast<long>(y / tiles.tileHeight) * tiles.columns : nullptr;
        unsigned char* black = blackBlocks + static_cast<long>(y) * blocks;
        unsigned char* target = out + static_cast<long>(y) * scale * outStride;
        // The image rows of this frame row: scale of them, fewer at the image's bottom edge.
        const int rows = (y + 1) * scale < outHeight ? scale : outHeight - y * scale;
        int written = outWidth; // the first image column written in this row
        int writtenEnd = 0;
        bool rowDone = false;
#if defined(__x86_64__) || defined(__i386__)
        if (converter.kind == Lsb32Ssse3 && scale == 2 && rows == 2 && 2 * width <= outWidth) {
            const BlockRange range = ConvertRowChangesAtTwoSsse3(
                source, width, layout.fillBits, reinterpret_cast<uint32_t*>(target),
                reinterpret_cast<uint32_t*>(target + outStride), black, rowTiles, blocksPerTile);
            written = 2 * BlockPixels * range.begin;
            writtenEnd =
                2 * BlockPixels * range.end < 2 * width ? 2 * BlockPixels * range.end : 2 * width;
            rowDone = true;
        }
#endif
        for (int block = 0; block < blocks && !rowDone; ++block) {
            const int begin = block * BlockPixels;
            const int end = begin + BlockPixels < width ? begin + BlockPixels : width;
            const bool unlit = rowTiles != nullptr && rowTiles[block / blocksPerTile] == 0;
            const bool dark = unlit || BlockIsBlack(source + 3 * begin, end - begin);
            if ((dark && black[block]) || begin * scale >= outWidth) {
                continue;
            }
            black[block] = dark;
            const int columnEnd = end * scale < outWidth ? end * scale : outWidth;
            written = begin * scale < written ? begin * scale : written;
            writtenEnd = columnEnd;
            for (int x = begin; x < end; ++x) {
                const unsigned char* p = source + 3 * x;
                const uint32_t value = dark ? layout.fillBits
                                            : (converter.red[p[2]] | converter.green[p[1]] |
                                               converter.blue[p[0]] | layout.fillBits);
                const int first = x * scale;
                const int last = first + scale < columnEnd ? first + scale : columnEnd;
                if (wordPixels) {
                    uint32_t* pixel = reinterpret_cast<uint32_t*>(target) + first;
                    for (int column = first; column < last; ++column) {
                        *pixel++ = value;
                    }
                } else {
                    for (int column = first; column < last; ++column) {
                        StorePixel(layout, value, target + bytes * column);
                    }
                }
            }
            // The block's other image rows are copies of its first.
            for (int i = 1; i < rows; ++i) {
                std::memcpy(target + static_cast<long>(i) * outStride + bytes * begin * scale,
                            target + bytes * begin * scale,
                            static_cast<size_t>(columnEnd - begin * scale) * bytes);
            }
        }
        if (written >= writtenEnd) {
            continue;
        }
        left = written < left ? written : left;
        right = writtenEnd > right ? writtenEnd : right;
        top = y * scale < top ? y * scale : top;
        bottom = y * scale + rows;
    }
    Finish();
    if (top >= bottom) {
        return ImageArea{0, 0, 0, 0};
    }
    return ImageArea{left, top, right - left, bottom - top};
}

void ForgetBlocks(unsigned char* blackBlocks, int width, int height, ImageArea area)
{
    const int blocks = BlocksPerRow(width);
    const int bottom = area.y + area.height < height ? area.y + area.height : height;
    const int right = area.x + area.width < width ? area.x + area.width : width;
    for (int y = area.y > 0 ? area.y : 0; y < bottom; ++y) {
        for (int x = (area.x > 0 ? area.x : 0) / BlockPixels; x * BlockPixels < right; ++x) {
            blackBlocks[static_cast<size_t>(y) * blocks + x] = 0;
        }
    }
}

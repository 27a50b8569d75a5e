#include "x11/Convert.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The first and one past the last block written in a row (equal when none was).
struct BlockRange {
    int begin;
    int end;
};

void NoteWritten(BlockRange& written, int block)
{
    if (written.begin == written.end) {
        written.begin = block;
    }
    written.end = block + 1;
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

// One frame row's blocks [firstBlock, endBlock), the one rule of every conversion: a block of a
// tile that rowTiles calls unlit (blocksPerTile blocks to a tile; a null rowTiles calls the
// whole row lit) is black and not read; a block black now and black before is left alone; any
// other is written, converted or cleared. The writer reads and writes the pixels of its layout
// and scale:
//   bool Load(source, x, count)    reads the count pixels of the block at frame column x;
//                                  true when all are black
//   void Store(source, x, count)   writes the block Load read last
//   void Clear(x, count)           writes the block black
template <class Writer>
BlockRange WalkRow(Writer& writer, const unsigned char* source, int width, unsigned char* black,
                   const unsigned char* rowTiles, int blocksPerTile, int firstBlock, int endBlock)
{
    BlockRange written = {0, 0};
    for (int block = firstBlock; block < endBlock; ++block) {
        const bool unlit = !TileLit(rowTiles, static_cast<size_t>(block / blocksPerTile));
        if (unlit && black[block]) {
            continue;
        }
        const int x = block * BlockPixels;
        const int count = width - x < BlockPixels ? width - x : BlockPixels;
        const bool dark = unlit || writer.Load(source, x, count);
        if (dark && black[block]) {
            continue;
        }
        if (dark) {
            writer.Clear(x, count);
        } else {
            writer.Store(source, x, count);
        }
        black[block] = dark;
        NoteWritten(written, block);
    }
    return written;
}

// Any layout at any scale, the image rows of one frame row: `rows` of them (fewer than the
// scale at the image's bottom edge), cut at the image's width.
struct GeneralWriter {
    const Converter& converter;
    unsigned char* target; // the first image row of this frame row
    int outStride;
    int rows;
    int scale;
    int outWidth;

    bool Load(const unsigned char* source, int x, int count) const
    {
        return BlockIsBlack(source + 3 * x, count);
    }

    // The image columns of the frame columns [x, x + count), cut at the image's edge.
    int ColumnEnd(int x, int count) const
    {
        const int end = (x + count) * scale;
        return end < outWidth ? end : outWidth;
    }

    void CopyDown(int x, int count) const
    {
        const int bytes = converter.bytes;
        const int first = x * scale;
        for (int i = 1; i < rows; ++i) {
            std::memcpy(target + static_cast<long>(i) * outStride + bytes * first,
                        target + bytes * first,
                        static_cast<size_t>(ColumnEnd(x, count) - first) * bytes);
        }
    }

    void Store(const unsigned char* source, int x, int count) const
    {
        const int bytes = converter.bytes;
        if (scale == 1) {
            ConvertSpan(converter, source + 3 * x, count, target + bytes * x);
            return;
        }
        const int columnEnd = ColumnEnd(x, count);
        for (int i = x; i < x + count && i * scale < columnEnd; ++i) {
            const uint32_t value = PixelValue(converter, source + 3 * i);
            const int last = (i + 1) * scale < columnEnd ? (i + 1) * scale : columnEnd;
            for (int column = i * scale; column < last; ++column) {
                StorePixel(converter.layout, value, target + bytes * column);
            }
        }
        CopyDown(x, count);
    }

    void Clear(int x, int count) const
    {
        const int first = x * scale;
        FillBlack(converter, ColumnEnd(x, count) - first, target + converter.bytes * first);
        CopyDown(x, count);
    }
};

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
                                                         __m128i fillBits, __m128i* v)
{
    const __m128i spread =
        _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    v[0] = _mm_or_si128(_mm_shuffle_epi8(a, spread), fillBits);
    v[1] = _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), fillBits);
    v[2] = _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), fillBits);
    v[3] = _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), fillBits);
}

// The common 32-bit layout at scale 1 or 2, the image wide and tall enough for every pixel of
// the row at that scale. Whole blocks are written around the cache when the rows are aligned:
// the image is read by the server, not by this process.
template <int Scale> struct Ssse3Writer {
    uint32_t* rows[Scale]; // the image rows of this frame row
    uint32_t fill;
    __m128i fillBits;
    bool aligned;
    __m128i a, b, c; // the block Load read

    __attribute__((target("ssse3")))
    Ssse3Writer(unsigned char* target, int outStride, uint32_t fillValue)
        : fill(fillValue), fillBits(_mm_set1_epi32(static_cast<int>(fillValue))), aligned(true),
          a(), b(), c()
    {
        for (int i = 0; i < Scale; ++i) {
            rows[i] = reinterpret_cast<uint32_t*>(target + static_cast<long>(i) * outStride);
            aligned = aligned && (reinterpret_cast<uintptr_t>(rows[i]) & 15) == 0;
        }
    }

    __attribute__((target("ssse3"))) void Put(__m128i* q, __m128i value) const
    {
        if (aligned) {
            _mm_stream_si128(q, value);
        } else {
            _mm_storeu_si128(q, value);
        }
    }

    // Four pixels at image column `column` of every row, each written Scale times.
    __attribute__((target("ssse3"))) void PutFour(int column, __m128i pixels) const
    {
        for (int i = 0; i < Scale; ++i) {
            __m128i* q = reinterpret_cast<__m128i*>(rows[i] + column);
            if (Scale == 1) {
                Put(q, pixels);
            } else {
                Put(q, _mm_unpacklo_epi32(pixels, pixels));
                Put(q + 1, _mm_unpackhi_epi32(pixels, pixels));
            }
        }
    }

    // The row's last pixels, fewer than a block, one by one.
    void PutTail(const unsigned char* source, int x, int count) const
    {
        for (int i = x; i < x + count; ++i) {
            const unsigned char* p = source + 3 * i;
            const uint32_t value = source == nullptr
                                       ? fill
                                       : (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) | fill;
            for (int row = 0; row < Scale; ++row) {
                for (int column = i * Scale; column < (i + 1) * Scale; ++column) {
                    rows[row][column] = value;
                }
            }
        }
    }

    __attribute__((target("ssse3"))) bool Load(const unsigned char* source, int x, int count)
    {
        if (count < BlockPixels) {
            return BlockIsBlack(source + 3 * x, count);
        }
        return LoadBlock(source + 3 * x, a, b, c);
    }

    __attribute__((target("ssse3"))) void Store(const unsigned char* source, int x, int count)
    {
        if (count < BlockPixels) {
            PutTail(source, x, count);
            return;
        }
        __m128i v[4];
        SpreadBlock(a, b, c, fillBits, v);
        for (int i = 0; i < 4; ++i) {
            PutFour(Scale * (x + 4 * i), v[i]);
        }
    }

    __attribute__((target("ssse3"))) void Clear(int x, int count)
    {
        if (count < BlockPixels) {
            PutTail(nullptr, x, count);
            return;
        }
        for (int i = 0; i < 4; ++i) {
            PutFour(Scale * (x + 4 * i), fillBits);
        }
    }
};

// WalkRow with the writer inlined, in code that may use SSSE3.
template <int Scale>
__attribute__((target("ssse3"), flatten)) BlockRange
WalkRowSsse3(unsigned char* target, int outStride, uint32_t fill, const unsigned char* source,
             int width, unsigned char* black, const unsigned char* rowTiles, int blocksPerTile,
             int firstBlock, int endBlock)
{
    Ssse3Writer<Scale> writer(target, outStride, fill);
    return WalkRow(writer, source, width, black, rowTiles, blocksPerTile, firstBlock, endBlock);
}
#endif

// Stores written around the cache are made visible before the image is handed on.
void Finish()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_sfence();
#endif
}

int Clip(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

bool MapCoversFrame(const LitTileMap& tiles, int width, int height)
{
    return tiles.flags != nullptr && tiles.tileWidth > 0 && tiles.tileWidth % BlockPixels == 0 &&
           tiles.tileHeight > 0 &&
           tiles.columns >= (width + tiles.tileWidth - 1) / tiles.tileWidth &&
           tiles.rows >= (height + tiles.tileHeight - 1) / tiles.tileHeight;
}

ImageArea ConvertChanges(const Converter& converter, const FrameView& frame, const ImageView& image,
                         unsigned char* blackBlocks, ImageArea part)
{
    const int width = frame.width;
    const int scale = image.scale;
    const int blocks = BlocksPerRow(width);
    const bool tiled = MapCoversFrame(frame.tiles, width, frame.height);
    const int blocksPerTile = tiled ? frame.tiles.tileWidth / BlockPixels : blocks;
    // The part, clipped to the frame and taken out to whole blocks; blocks that start beyond the
    // image's edge are not walked.
    const int partRight = Clip(part.x + part.width, 0, width);
    const int firstBlock = Clip(part.x, 0, width) / BlockPixels;
    const int shownBlocks = (image.width + BlockPixels * scale - 1) / (BlockPixels * scale);
    const int endBlock =
        BlocksPerRow(partRight) < shownBlocks ? BlocksPerRow(partRight) : shownBlocks;
    const int firstRow = Clip(part.y, 0, frame.height);
    const int endRow = Clip(part.y + part.height, 0, frame.height);
    int left = image.width;
    int right = 0;
    int top = image.height;
    int bottom = 0;
    for (int y = firstRow; y < endRow && y * scale < image.height; ++y) {
        const unsigned char* source =
            frame.bits + static_cast<long>(frame.height - 1 - y) * frame.stride;
        const unsigned char* rowTiles =
            tiled ? frame.tiles.flags +
                        static_cast<long>(y / frame.tiles.tileHeight) * frame.tiles.columns
                  : nullptr;
        unsigned char* black = blackBlocks + static_cast<long>(y) * blocks;
        unsigned char* target = image.pixels + static_cast<long>(y) * scale * image.stride;
        const int rows = (y + 1) * scale < image.height ? scale : image.height - y * scale;
        BlockRange written = {0, 0};
        bool walked = false;
#if defined(__x86_64__) || defined(__i386__)
        if (converter.kind == Lsb32Ssse3 && rows == scale && width * scale <= image.width) {
            if (scale == 1) {
                written =
                    WalkRowSsse3<1>(target, image.stride, converter.layout.fillBits, source, width,
                                    black, rowTiles, blocksPerTile, firstBlock, endBlock);
                walked = true;
            } else if (scale == 2) {
                written =
                    WalkRowSsse3<2>(target, image.stride, converter.layout.fillBits, source, width,
                                    black, rowTiles, blocksPerTile, firstBlock, endBlock);
                walked = true;
            }
        }
#endif
        if (!walked) {
            GeneralWriter writer = {converter, target, image.stride, rows, scale, image.width};
            written = WalkRow(writer, source, width, black, rowTiles, blocksPerTile, firstBlock,
                              endBlock);
        }
        if (written.begin >= written.end) {
            continue;
        }
        const int begin = written.begin * BlockPixels * scale;
        const int endColumn = written.end * BlockPixels < width ? written.end * BlockPixels : width;
        const int end = endColumn * scale < image.width ? endColumn * scale : image.width;
        left = begin < left ? begin : left;
        right = end > right ? end : right;
        top = y * scale < top ? y * scale : top;
        bottom = y * scale + rows;
    }
    Finish();
    if (top >= bottom) {
        return ImageArea{0, 0, 0, 0};
    }
    return ImageArea{left, top, right - left, bottom - top};
}

ImageArea ConvertChanges(const Converter& converter, const FrameView& frame, const ImageView& image,
                         unsigned char* blackBlocks)
{
    return ConvertChanges(converter, frame, image, blackBlocks,
                          ImageArea{0, 0, frame.width, frame.height});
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

#pragma once

// The frame buffer and its drawing primitives. Which path a disc takes (AddDisc, below):
//
//   no light (colour 0, 0, 0)           nothing, inline
//   radius 0 or less                    one AddPixel, inline: a colour in 0..255 as one 4-byte
//                                       saturating add where SSE2 is
//   bounding box wholly off the image   nothing, inline
//   radius 1 to 6 (SmallDiscRadius)     AddSmallDisc (image/SmallDisc.cpp): rows from the shape
//                                       table built at compile time by the circle walk;
//     box inside, colour in 0..255      every row unrolled at compile time (AddDiscInside),
//                                       16-byte saturating adds
//     box clipped, colour in 0..255     each row cut to the image, then AddByteRun
//     any other colour                  each row cut, then the byte-by-byte AddRun
//   radius 7 to 64 (WalkedDiscRadius)   AddWalkedDisc (image/WalkedDisc.cpp): the circle walk
//                                       itself, each row's first visit drawn with AddSpan (the
//                                       coverage table keeps the rest out)
//   radius above 64                     AddLargeDisc (image/WalkedDisc.cpp): the walk's rows in
//                                       closed form, only the rows of the image
//
// The saturating adds of both kinds are in image/ByteAdds.h, the walk in image/CircleWalk.h.
//
// The display draws radii 0 to 3 only. Every path marks the tiles it changes, for the clear.

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__) && !defined(kPortableByteAdds)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__) && !defined(kPortableByteAdds)
#include <arm_neon.h>
#endif

// The one blending rule: a sum of 255 or more saturates; anything below keeps its low 8 bits,
// so a negative colour wraps instead of clamping at 0.
// The colour is compared before it is added, so that no int colour can overflow the sum.
inline unsigned char SaturatingAdd(unsigned char value, int colour)
{
    return colour >= 255 - value ? 255 : static_cast<unsigned char>(value + colour);
}

// The software frame buffer: one zero-filled block laid out as the bits of a bottom-up
// device-independent bitmap (rows padded to 4 bytes, memory row 0 is the bottom picture row,
// pixels stored blue, green, red), so the whole block can be handed to the display unchanged.
//
// Colours arrive as red, green, blue ints. Only 24-bit images are drawable; every primitive
// does nothing on an empty image or one of another bit count. Results: 1 success, 0 failure.
class DibImage {
public:
    DibImage() = default;
    ~DibImage();
    DibImage(const DibImage&) = delete;
    DibImage& operator=(const DibImage&) = delete;

    // Discards the current contents and builds a zero-filled image. A refused bit count
    // changes nothing; any other failure (a size of 0 or less, a store too large to address
    // or allocate) leaves the image empty.
    int Create(int width, int height, int bitCount);
    void Release();
    static int IsSupportedBitCount(int bitCount);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; }
    int BitCount() const { return m_bitCount; }

    // The store and its rows for reading. The writable forms hand the caller the bytes to draw
    // in as it likes: from then on the image no longer knows which parts are lit, so its next
    // clear clears the whole store.
    const unsigned char* Pixels() const { return m_pixels; }
    unsigned char* Pixels()
    {
        m_allLit = true;
        return m_pixels;
    }
    // First byte of picture row y, counted from the top; null outside the image or when empty.
    const unsigned char* RowPointer(int y) const;
    unsigned char* RowPointer(int y);

    int AddPixel(int x, int y, int red, int green, int blue)
    {
        if (m_bitCount != 24 || m_pixels == nullptr || y < 0 || y > m_height - 1 || x < 0 ||
            x > m_width - 1) {
            return 0;
        }
        unsigned char* pixel =
            m_pixels + static_cast<ptrdiff_t>(m_height - 1 - y) * m_stride + 3 * x;
#if (defined(__SSE2__) || (defined(__ARM_NEON) && defined(__aarch64__))) &&                        \
    !defined(kPortableByteAdds)
        // A colour of three bytes goes on as one 4-byte saturating add. The fourth byte (the
        // next pixel's, the row's padding or the store's slack) adds 0, which leaves it as it
        // was.
        if ((static_cast<unsigned>(red) | static_cast<unsigned>(green) |
             static_cast<unsigned>(blue)) <= 255u) {
            uint32_t word;
            std::memcpy(&word, pixel, sizeof word);
            const uint32_t colour = static_cast<unsigned>(blue) |
                                    static_cast<unsigned>(green) << 8 |
                                    static_cast<unsigned>(red) << 16;
#if defined(__SSE2__)
            word = static_cast<uint32_t>(
                _mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(static_cast<int>(word)),
                                                _mm_cvtsi32_si128(static_cast<int>(colour)))));
#else
            word = vget_lane_u32(
                vreinterpret_u32_u8(vqadd_u8(vcreate_u8(word), vcreate_u8(colour))), 0);
#endif
            std::memcpy(pixel, &word, sizeof word);
            m_litTiles[(y >> TileRowsLog2) * m_tileColumns + (x >> TileWidthLog2)] = 1;
            return 1;
        }
#endif
        pixel[0] = SaturatingAdd(pixel[0], blue);
        pixel[1] = SaturatingAdd(pixel[1], green);
        pixel[2] = SaturatingAdd(pixel[2], red);
        m_litTiles[(y >> TileRowsLog2) * m_tileColumns + (x >> TileWidthLog2)] = 1;
        return 1;
    }
    void FillSpan(int x1, int x2, int y, int red, int green, int blue);
    void AddSpan(int x1, int x2, int y, int red, int green, int blue);
    // A black rectangle over the whole image is the clear of a frame: afterwards every byte of
    // the store is 0, padding included. A store that fits in the caches is filled whole; a
    // larger one only in the tiles that something was drawn in since the last clear (every
    // other byte is 0 already), which is where most of a large frame's clear went.
    void FillRect(int x1, int y1, int x2, int y2, int red, int green, int blue);

    // The image is kept in tiles of TileWidth pixels by TileRows picture rows; every primitive
    // that changes a byte marks the tiles it touches as lit, and every byte outside the lit
    // tiles is 0. A store of at most FullClearBytes is cleared whole.
    static constexpr int TileWidthLog2 = 6;
    static constexpr int TileRowsLog2 = 4;
    static constexpr int TileWidth = 1 << TileWidthLog2;
    static constexpr int TileRows = 1 << TileRowsLog2;
    static constexpr size_t FullClearBytes = size_t{1} << 20;

    // The lit-tile flags, TileColumns() by TileRows(), row by row from the tile row of the top
    // picture rows, each row from the left: nonzero when the tile is lit. Null when the store
    // was handed out for writing since the last clear (any byte may be lit then) or when the
    // image is empty.
    const unsigned char* LitTiles() const
    {
        return m_allLit ? nullptr : m_litTiles;
    }
    int TileColumns() const
    {
        return m_tileColumns;
    }
    int TileRowCount() const
    {
        return m_tileRows;
    }

    // Adds the colour once to every pixel of a filled disc; radius 0 or less is one pixel.
    // Most discs of a frame add no light (adding 0 leaves every byte as it is) or lie wholly
    // off the image; those are turned away here, in the caller's loop, before any call.
    // A disc of radius 0, the most common of all, is one pixel added right here.
    void AddDisc(int cx, int cy, int radius, int red, int green, int blue)
    {
        if ((red | green | blue) == 0) {
            return;
        }
        if (radius <= 0) {
            AddPixel(cx, cy, red, green, blue);
            return;
        }
        // The box meets the image when cx + radius lies in 0 .. width - 1 + 2 radius, and the
        // same for cy: one unsigned comparison each, which cannot wrap below 2^30; the larger
        // radii go to the closed form, which clips every row in 64 bits.
        if (radius >= (1 << 30)) {
            DrawDisc(cx, cy, radius, red, green, blue);
            return;
        }
        const unsigned reach = 2u * static_cast<unsigned>(radius);
        if (static_cast<unsigned>(cx) + static_cast<unsigned>(radius) >
                static_cast<unsigned>(m_width - 1) + reach ||
            static_cast<unsigned>(cy) + static_cast<unsigned>(radius) >
                static_cast<unsigned>(m_height - 1) + reach) {
            return;
        }
        DrawDisc(cx, cy, radius, red, green, blue);
    }

    // For the trail loop, which draws its discs inline (image/InsideDisc.h): whether the image
    // is drawable at all, and a disc of radius 1 to 6 in a byte colour (ByteColour, made by
    // MakeByteColour) whose box the caller has found wholly inside a drawable image. It marks
    // its tiles as every primitive does.
    bool IsDrawable() const
    {
        return m_bitCount == 24 && m_pixels != nullptr;
    }
    template <int Radius, typename Colour> void AddInsideDisc(int cx, int cy, const Colour& colour);

private:
    unsigned char* Row(int y) const
    {
        if (y < 0 || y >= m_height || m_pixels == nullptr) {
            return nullptr;
        }
        return m_pixels + static_cast<ptrdiff_t>(m_height - 1 - y) * m_stride;
    }
    // The same for a box narrower than a tile and shorter than one (x2 - x1 < TileWidth, y2 - y1
    // < TileRows): it meets at most the four tiles of its corners, which are marked as they are,
    // a tile marked twice where corners share one. A small disc's box is such a box.
    void MarkCorners(int x1, int x2, int y1, int y2)
    {
        unsigned char* top = m_litTiles + (y1 >> TileRowsLog2) * m_tileColumns;
        unsigned char* bottom = m_litTiles + (y2 >> TileRowsLog2) * m_tileColumns;
        top[x1 >> TileWidthLog2] = 1;
        top[x2 >> TileWidthLog2] = 1;
        bottom[x1 >> TileWidthLog2] = 1;
        bottom[x2 >> TileWidthLog2] = 1;
    }
    // Marks the tiles of columns x1 to x2 and picture rows y1 to y2, all inside the image.
    void MarkLit(int x1, int x2, int y1, int y2)
    {
        for (int ty = y1 >> TileRowsLog2; ty <= y2 >> TileRowsLog2; ++ty) {
            unsigned char* tile = m_litTiles + ty * m_tileColumns;
            for (int tx = x1 >> TileWidthLog2; tx <= x2 >> TileWidthLog2; ++tx) {
                tile[tx] = 1;
            }
        }
    }
    void Clear();
    int AllocPixels(long long bitsPerRow, int rows);
    void FreePixels();
    // Clips a span to the image; false when nothing of it is left or the image is not drawable.
    bool ClipSpan(int& x1, int& x2, int y) const;
    // Cuts columns lo to hi (lo <= hi) of a row to the image; false when none is left.
    bool ClipColumns(int& lo, int& hi) const
    {
        if (lo >= m_width || hi < 0) {
            return false;
        }
        lo = lo < 0 ? 0 : lo;
        hi = hi >= m_width ? m_width - 1 : hi;
        return true;
    }
    // The part of AddDisc that draws: a disc with some light whose bounding box meets the image.
    void DrawDisc(int cx, int cy, int radius, int red, int green, int blue);
    void AddSmallDisc(int cx, int cy, int radius, int red, int green, int blue);
    void AddWalkedDisc(int cx, int cy, int radius, int red, int green, int blue);
    // Radii above this one are drawn from the walk's closed form, row by row of the image.
    static constexpr int WalkedDiscRadius = 64;
    void AddLargeDisc(int cx, int cy, int radius, int red, int green, int blue);

    unsigned char* m_pixels = nullptr;
    int m_bitCount = 0;
    int m_stride = 0;
    int m_width = 0;
    int m_height = 0;
    int32_t* m_rowCovered = nullptr;
    unsigned char* m_litTiles = nullptr; // m_tileColumns by m_tileRows, row by row
    int m_tileColumns = 0;
    int m_tileRows = 0;
    bool m_allLit = false; // the store was handed out for writing since the last clear
};

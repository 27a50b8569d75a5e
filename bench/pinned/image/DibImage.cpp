// The frame buffer's store: its making and release, the spans and rectangles, and the clear
// that touches only the tiles something was drawn in.

#include "image/DibImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "image/ByteAdds.h"

DibImage::~DibImage()
{
    Release();
}

int DibImage::IsSupportedBitCount(int bitCount)
{
    switch (bitCount) {
    case 1:
    case 3:
    case 4:
    case 8:
    case 16:
    case 24:
    case 48:
        return 1;
    default:
        return 0;
    }
}

int DibImage::Create(int width, int height, int bitCount)
{
    if (!IsSupportedBitCount(bitCount)) {
        return 0;
    }
    // Row size in 32-bit words, worked out in 64 bits: a 16-bit-sized surface at 48 bits per
    // pixel, or any large int width, would overflow a 32-bit product.
    long long words;
    if (bitCount == 3) {
        words = ((static_cast<long long>(width) + 31) / 32) * 3; // three one-bit planes per row
    } else {
        words = (static_cast<long long>(width) * bitCount + 31) / 32;
    }
    Release();
    if (words * 4 > INT32_MAX || !AllocPixels(words * 32, height)) {
        return 0;
    }
    m_rowCovered =
        static_cast<int32_t*>(std::malloc(static_cast<size_t>(height) * sizeof(int32_t)));
    // Tiles are counted from the pixel columns even for the bit counts that are not drawn, so
    // the count cannot overflow: width and height are positive ints here.
    m_tileColumns = static_cast<int>((static_cast<long long>(width) + TileWidth - 1) / TileWidth);
    m_tileRows = static_cast<int>((static_cast<long long>(height) + TileRows - 1) / TileRows);
    m_litTiles = static_cast<unsigned char*>(
        std::calloc(static_cast<size_t>(m_tileColumns) * static_cast<size_t>(m_tileRows), 1));
    if (m_rowCovered == nullptr || m_litTiles == nullptr) {
        Release();
        return 0;
    }
    m_allLit = false;
    m_bitCount = bitCount;
    m_stride = static_cast<int>(words * 4);
    m_width = width;
    m_height = height;
    return 1;
}

int DibImage::AllocPixels(long long bitsPerRow, int rows)
{
    if (bitsPerRow < 1 || rows < 1) {
        return 0;
    }
    FreePixels();
    const unsigned long long bytesPerRow = static_cast<unsigned long long>(bitsPerRow + 7) / 8;
    // A store this process cannot address is refused rather than allocated short.
    if (bytesPerRow > PTRDIFF_MAX / static_cast<unsigned long long>(rows)) {
        return 0;
    }
    const size_t bytes = static_cast<size_t>(bytesPerRow * static_cast<unsigned long long>(rows));
    if (bytes > SIZE_MAX - StoreSlack) {
        return 0;
    }
    m_pixels = static_cast<unsigned char*>(std::calloc(bytes + StoreSlack, 1));
    return m_pixels != nullptr ? 1 : 0;
}

void DibImage::FreePixels()
{
    std::free(m_pixels);
    m_pixels = nullptr;
}

void DibImage::Release()
{
    FreePixels();
    std::free(m_rowCovered);
    m_rowCovered = nullptr;
    std::free(m_litTiles);
    m_litTiles = nullptr;
    m_tileColumns = 0;
    m_tileRows = 0;
    m_allLit = false;
    m_bitCount = 0;
    m_stride = 0;
    m_width = 0;
    m_height = 0;
}

const unsigned char* DibImage::RowPointer(int y) const
{
    return Row(y);
}

unsigned char* DibImage::RowPointer(int y)
{
    m_allLit = true;
    return Row(y);
}

bool DibImage::ClipSpan(int& x1, int& x2, int y) const
{
    if (m_bitCount != 24 || m_pixels == nullptr || y < 0 || y >= m_height) {
        return false;
    }
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    return ClipColumns(x1, x2);
}

void DibImage::FillSpan(int x1, int x2, int y, int red, int green, int blue)
{
    if (!ClipSpan(x1, x2, y)) {
        return;
    }
    // Colours are stored as their low 8 bits, unclamped.
    const auto b = static_cast<unsigned char>(blue);
    const auto g = static_cast<unsigned char>(green);
    const auto r = static_cast<unsigned char>(red);
    MarkLit(x1, x2, y, y);
    unsigned char* pixel = Row(y) + 3 * x1;
    for (int x = x1; x <= x2; ++x, pixel += 3) {
        pixel[0] = b;
        pixel[1] = g;
        pixel[2] = r;
    }
}

void DibImage::AddSpan(int x1, int x2, int y, int red, int green, int blue)
{
    if (!ClipSpan(x1, x2, y)) {
        return;
    }
    MarkLit(x1, x2, y, y);
    if (IsByteColour(red, green, blue)) {
        ByteColour colour;
        MakeByteColour(colour, red, green, blue);
        AddByteRun(Row(y) + 3 * x1, 3 * (x2 - x1 + 1), colour);
        return;
    }
    AddRun(Row(y) + 3 * x1, x2 - x1 + 1, red, green, blue);
}

void DibImage::FillRect(int x1, int y1, int x2, int y2, int red, int green, int blue)
{
    int top = y1 < y2 ? y1 : y2;
    if (top >= Height()) {
        return;
    }
    int bottom = y1 < y2 ? y2 : y1;
    if (bottom < 0) {
        return;
    }
    if (top < 0) {
        top = 0;
    }
    if (bottom >= Height()) {
        bottom = Height() - 1;
    }
    int lo = x1;
    int hi = x2;
    if (!ClipSpan(lo, hi, top)) {
        return;
    }
    // Picture rows top to bottom are one run of memory rows, bottom to top, so a black rectangle
    // as wide as the image is one block fill; the padding it also covers is zero already. Any
    // other rectangle is its first row, copied.
    const size_t rows = static_cast<size_t>(bottom - top + 1);
    if (lo == 0 && hi == m_width - 1 && (red & 255) == 0 && (green & 255) == 0 &&
        (blue & 255) == 0) {
        if (top == 0 && bottom == m_height - 1) {
            Clear();
        } else {
            std::memset(Row(bottom), 0, rows * static_cast<size_t>(m_stride));
        }
        return;
    }
    FillSpan(lo, hi, top, red, green, blue);
    MarkLit(lo, hi, top, bottom);
    const unsigned char* first = Row(top) + 3 * lo;
    const size_t bytes = 3 * static_cast<size_t>(hi - lo + 1);
    for (int y = top + 1; y <= bottom; ++y) {
        std::memcpy(Row(y) + 3 * lo, first, bytes);
    }
}

// Every byte outside the lit tiles is 0 already, so clearing the lit ones clears the store.
// Each band of TileRows picture rows clears its runs of neighbouring lit tiles row by row; the
// run that ends with the last tile takes the row's padding with it, and a band lit from end
// to end is one block. Once a frame's drawing and the star table have passed through the
// caches, a large store is no longer in them and a full clear is a write of all of it to
// memory; the lit tiles of a frame are a small part of a large surface.
void DibImage::Clear()
{
    const size_t storeBytes = static_cast<size_t>(m_stride) * static_cast<size_t>(m_height);
    if (m_allLit || storeBytes <= FullClearBytes) {
        std::memset(m_pixels, 0, storeBytes);
        std::memset(m_litTiles, 0, static_cast<size_t>(m_tileColumns) * m_tileRows);
        m_allLit = false;
        return;
    }
    const size_t tileBytes = 3 * TileWidth;
    for (int ty = 0; ty < m_tileRows; ++ty) {
        unsigned char* tiles = m_litTiles + static_cast<ptrdiff_t>(ty) * m_tileColumns;
        const int firstRow = ty * TileRows;
        const int lastRow =
            firstRow + TileRows - 1 < m_height ? firstRow + TileRows - 1 : m_height - 1;
        // The band's memory rows run upwards from the last picture row's.
        unsigned char* bandBottom = Row(lastRow);
        const int bandRows = lastRow - firstRow + 1;
        int tx = 0;
        while (tx < m_tileColumns) {
            if (tiles[tx] == 0) {
                ++tx;
                continue;
            }
            const int runStart = tx;
            while (tx < m_tileColumns && tiles[tx] != 0) {
                tiles[tx] = 0;
                ++tx;
            }
            const size_t begin = runStart * tileBytes;
            const size_t end = tx == m_tileColumns ? static_cast<size_t>(m_stride) : tx * tileBytes;
            if (begin == 0 && tx == m_tileColumns) {
                ZeroBytes(bandBottom, static_cast<size_t>(bandRows) * m_stride);
                continue;
            }
            unsigned char* row = bandBottom + begin;
            for (int r = 0; r < bandRows; ++r, row += m_stride) {
                ZeroBytes(row, end - begin);
            }
        }
    }
}

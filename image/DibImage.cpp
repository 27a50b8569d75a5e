// The drawing primitives of the frame buffer. Which path a disc takes (AddDisc):
//
//   no light (colour 0, 0, 0)           nothing, inline
//   radius 0 or less                    one AddPixel, inline
//   bounding box wholly off the image   nothing, inline
//   radius 1 to 6 (SmallDiscRadius)     AddSmallDisc: rows from the shape table built at compile
//                                       time by the circle walk;
//     box inside, colour in 0..255      every row unrolled at compile time (AddDiscInside),
//                                       16-byte saturating adds
//     box clipped, colour in 0..255     each row cut to the image, then AddByteRun
//     any other colour                  each row cut, then the byte-by-byte AddRun
//   radius 7 to 64 (WalkedDiscRadius)   DrawDisc: the circle walk itself, each row's first visit
//                                       drawn with AddSpan (the coverage table keeps the rest out)
//   radius above 64                     AddLargeDisc: the walk's rows in closed form, only the
//                                       rows of the image
//
// The display draws radii 0 to 3 only. Every path marks the tiles it changes, for the clear.

#include "image/DibImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

// Where the compiler offers SSE2 (every x86-64 build, and the 32-bit Windows build with -msse2)
// the byte colours are added 16 bytes at a time with its unsigned saturating byte add; every
// other target keeps the word-at-a-time adds below.
#if defined(__SSE2__)
#include <emmintrin.h>
#define SKYVALE_WIDE_ADDS 1
#else
#define SKYVALE_WIDE_ADDS 0
#endif

namespace {

// Saturating adds over count pixels from pixel on, no clipping.
inline void AddRun(unsigned char* pixel, int count, int red, int green, int blue)
{
    for (; count > 0; --count, pixel += 3) {
        pixel[0] = SaturatingAdd(pixel[0], blue);
        pixel[1] = SaturatingAdd(pixel[1], green);
        pixel[2] = SaturatingAdd(pixel[2], red);
    }
}

// A colour whose three values all lie in 0..255 adds to a byte as the plain sum clamped at 255,
// with no wrap; that add can run on several bytes at once.
inline bool IsByteColour(int red, int green, int blue)
{
    return (static_cast<unsigned>(red) | static_cast<unsigned>(green) |
            static_cast<unsigned>(blue)) <= 255u;
}

#if SKYVALE_WIDE_ADDS
// Room left after the last row of every store, so that a 16-byte window that starts inside
// the store never ends past its allocation.
constexpr size_t StoreSlack = 16;

// Loaded at TailMasks + 16 - n: n lanes of 0xFF, then 0. Anded into the colour, it makes the
// lanes past a run add 0, and adding 0 with saturation leaves a byte as it was, so a window may
// reach past the run into bytes that are not the run's: they are written back unchanged.
alignas(16) constexpr unsigned char TailMasks[32] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                     255, 255, 255, 255, 255, 255, 255, 255};

// A byte colour as the three 16-byte windows of its pixels laid end to end (blue, green, red,
// blue, ...): the pattern repeats every 48 bytes. Built in registers from the three words of
// MakeRunColour's layout.
struct ByteColour {
    __m128i window[3];
};

inline void MakeByteColour(ByteColour& colour, int red, int green, int blue)
{
    const uint64_t pixel = static_cast<uint64_t>(blue) | static_cast<uint64_t>(green) << 8 |
                           static_cast<uint64_t>(red) << 16;
    const auto first = static_cast<long long>(pixel | pixel << 24 | pixel << 48);
    const auto second =
        static_cast<long long>(pixel >> 16 | pixel << 8 | pixel << 32 | pixel << 56);
    const auto third = static_cast<long long>(pixel >> 8 | pixel << 16 | pixel << 40);
    colour.window[0] = _mm_set_epi64x(second, first);
    colour.window[1] = _mm_set_epi64x(first, third);
    colour.window[2] = _mm_set_epi64x(third, second);
}

inline void AddWindow(unsigned char* at, __m128i colour)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_adds_epu8(bytes, colour));
}

inline __m128i TailMask(int bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(TailMasks + 16 - bytes));
}

// A byte colour added to a run that starts on a pixel, 16 bytes at a time; the colour's bytes
// repeat every 48, three windows.
inline void AddByteRun(unsigned char* run, int bytes, const ByteColour& colour)
{
    int offset = 0;
    int phase = 0;
    for (; offset + 16 <= bytes; offset += 16) {
        AddWindow(run + offset, colour.window[phase]);
        phase = phase == 2 ? 0 : phase + 1;
    }
    if (offset < bytes) {
        AddWindow(run + offset, _mm_and_si128(colour.window[phase], TailMask(bytes - offset)));
    }
}

// The same for a run whose length is known at compile time (a row of a tabled disc, at most
// 48 bytes): the windows and the last one's mask are fixed.
template <int Bytes> inline void AddFixedRun(unsigned char* run, const ByteColour& colour)
{
    static_assert(Bytes <= 48, "the colour's windows cover the run");
    for (int offset = 0; offset < Bytes; offset += 16) {
        __m128i window = colour.window[offset / 16];
        if (Bytes - offset < 16) {
            window = _mm_and_si128(window, TailMask(Bytes - offset));
        }
        AddWindow(run + offset, window);
    }
}
#else
constexpr size_t StoreSlack = 0;

// The colour laid out as the bytes of a run of pixels, blue, green, red, blue, ..., for 16
// pixels: enough for the widest row of a tabled disc, and for any 8 bytes from offset 0 to 23
// to be read as one word.
struct RunColour {
    unsigned char bytes[48];
};

inline void MakeRunColour(RunColour& colour, int red, int green, int blue)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (int i = 0; i < 48; i += 3) {
        colour.bytes[i] = static_cast<unsigned char>(blue);
        colour.bytes[i + 1] = static_cast<unsigned char>(green);
        colour.bytes[i + 2] = static_cast<unsigned char>(red);
    }
#else
    // Built as three whole words, so that the reads that follow find each in one store.
    const uint64_t pixel = static_cast<uint64_t>(blue) | static_cast<uint64_t>(green) << 8 |
                           static_cast<uint64_t>(red) << 16;
    const uint64_t first = pixel | pixel << 24 | pixel << 48;
    const uint64_t second = pixel >> 16 | pixel << 8 | pixel << 32 | pixel << 56;
    const uint64_t third = pixel >> 8 | pixel << 16 | pixel << 40;
    const uint64_t words[6] = {first, second, third, first, second, third};
    std::memcpy(colour.bytes, words, sizeof words);
#endif
}

using ByteColour = RunColour;

inline void MakeByteColour(ByteColour& colour, int red, int green, int blue)
{
    MakeRunColour(colour, red, green, blue);
}

// Bytewise a + b clamped at 255 in every byte lane of a word: the low seven bits of each lane
// are added apart from the top bit so that no carry crosses into the next lane; the lane's
// carry out (the majority of the two top bits and the carry into the top bit) then sets the
// whole lane.
template <typename Word> inline Word AddLanesSaturated(Word a, Word b)
{
    constexpr Word high = static_cast<Word>(~Word(0) / 255 * 0x80);
    const Word low = static_cast<Word>(~high);
    const Word t = static_cast<Word>((a & low) + (b & low));
    const Word sum = static_cast<Word>(t ^ ((a ^ b) & high));
    const Word carry = static_cast<Word>(((a & b) | (t & (a | b))) & high);
    return static_cast<Word>(sum | ((carry << 1) - (carry >> 7)));
}

template <typename Word> inline void AddWord(unsigned char* at, const unsigned char* colour)
{
    Word a;
    Word b;
    std::memcpy(&a, at, sizeof a);
    std::memcpy(&b, colour, sizeof b);
    a = AddLanesSaturated(a, b);
    std::memcpy(at, &a, sizeof a);
}

// Adds a byte colour to a run of bytes that starts on a pixel: eight bytes at a time, then
// four, then one by one.
inline void AddByteRun(unsigned char* run, int bytes, const RunColour& colour)
{
    int offset = 0;
    int phase = 0; // offset modulo 24
    for (; offset + 8 <= bytes; offset += 8) {
        AddWord<uint64_t>(run + offset, colour.bytes + phase);
        phase = phase == 16 ? 0 : phase + 8;
    }
    if (offset + 4 <= bytes) {
        AddWord<uint32_t>(run + offset, colour.bytes + phase);
        offset += 4;
        phase += 4;
    }
    for (; offset < bytes; ++offset, ++phase) {
        const int sum = run[offset] + colour.bytes[phase];
        run[offset] = static_cast<unsigned char>(sum > 255 ? 255 : sum);
    }
}

// A run of a length fixed at compile time, added byte by byte; with the length known the
// compiler unrolls the clamped sums and does them several bytes to a register.
template <int Bytes> inline void AddFixedRun(unsigned char* run, const RunColour& colour)
{
    static_assert(Bytes <= sizeof colour.bytes, "the colour covers the run");
    for (int i = 0; i < Bytes; ++i) {
        const auto sum = static_cast<unsigned char>(run[i] + colour.bytes[i]);
        run[i] = sum < run[i] ? static_cast<unsigned char>(255) : sum;
    }
}
#endif

// The discs of the radii the display draws have fixed shapes, so their half-widths are worked
// out once, at compile time, by the very circle walk that AddDisc runs for larger radii: row
// cy + k or cy - k of a disc of radius r covers columns cx - h to cx + h, h =
// DiscShapes.halfWidth[r][k]. Each row keeps the span of its first visit.
constexpr int SmallDiscRadius = 6;

struct DiscShapeTable {
    int halfWidth[SmallDiscRadius + 1][SmallDiscRadius + 1];
};

// The integer circle walk over one octant that defines every disc: each step visits four rows,
// cy + dy, cy - dy, cy + dx and cy - dx, the first two with half-width dx, the others with dy;
// visit(rowOffset, halfWidth) is called for each in that order. Some rows are reached more than
// once; a row keeps the span of its first visit, the narrowest for the outer rows.
template <typename Visit> constexpr void WalkDisc(int radius, Visit&& visit)
{
    int dx = 0;
    int dy = radius;
    int d = 2 * radius - 1;
    int odd = 1;
    int e = 2 * radius - 3;
    for (;;) {
        visit(dy, dx);
        visit(-dy, dx);
        visit(dx, dy);
        visit(-dx, dy);
        d -= odd;
        if (d <= 0) {
            d += e;
            e -= 2;
            --dy;
            if (dx >= dy) {
                return;
            }
        }
        odd += 2;
        ++dx;
    }
}

constexpr DiscShapeTable WalkSmallDiscs()
{
    DiscShapeTable table{};
    for (int radius = 1; radius <= SmallDiscRadius; ++radius) {
        bool seen[2 * SmallDiscRadius + 1] = {};
        WalkDisc(radius, [&](int offset, int halfWidth) {
            if (!seen[offset + SmallDiscRadius]) {
                seen[offset + SmallDiscRadius] = true;
                table.halfWidth[radius][offset < 0 ? -offset : offset] = halfWidth;
            }
        });
    }
    return table;
}

constexpr DiscShapeTable DiscShapes = WalkSmallDiscs();
static_assert(DiscShapes.halfWidth[2][1] == 2 && DiscShapes.halfWidth[2][2] == 0 &&
                  DiscShapes.halfWidth[4][3] == 3 && DiscShapes.halfWidth[6][5] == 4,
              "the walk gives the known disc shapes");

// A disc of radius Radius wholly inside the image, its rows unrolled at compile time. centre
// is the centre pixel; the row below it in the picture lies stride bytes lower in memory.
template <int Radius, int... Row>
inline void AddDiscInside(unsigned char* centre, ptrdiff_t stride, const ByteColour& colour,
                          std::integer_sequence<int, Row...>)
{
    (AddFixedRun<3 * (2 * DiscShapes.halfWidth[Radius][Row < Radius ? Radius - Row : Row - Radius] +
                      1)>(
         centre - (Row - Radius) * stride -
             3 * DiscShapes.halfWidth[Radius][Row < Radius ? Radius - Row : Row - Radius],
         colour),
     ...);
}

template <int Radius>
inline void AddDiscInside(unsigned char* centre, ptrdiff_t stride, const ByteColour& colour)
{
    AddDiscInside<Radius>(centre, stride, colour,
                          std::make_integer_sequence<int, 2 * Radius + 1>());
}

} // namespace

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
                std::memset(bandBottom, 0, static_cast<size_t>(bandRows) * m_stride);
                continue;
            }
            unsigned char* row = bandBottom + begin;
            for (int r = 0; r < bandRows; ++r, row += m_stride) {
                std::memset(row, 0, end - begin);
            }
        }
    }
}

// Small radii take their shape from the table; larger ones run the circle walk itself, and the
// coverage table lets only a row's first visit add its span, so no pixel gets the colour twice.
void DibImage::DrawDisc(int cx, int cy, int radius, int red, int green, int blue)
{
    if (radius <= 0) {
        AddPixel(cx, cy, red, green, blue);
        return;
    }
    if (radius <= SmallDiscRadius) {
        AddSmallDisc(cx, cy, radius, red, green, blue);
        return;
    }
    if (radius > WalkedDiscRadius) {
        AddLargeDisc(cx, cy, radius, red, green, blue);
        return;
    }
    // The box meets the image and the radius is small, so none of these sums can overflow.
    const int firstRow = cy - radius > 0 ? cy - radius : 0;
    const int lastRow = cy + radius < Height() - 1 ? cy + radius : Height() - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        m_rowCovered[row] = 0;
    }

    WalkDisc(radius, [&](int offset, int halfWidth) {
        const int row = cy + offset;
        if (row >= 0 && row <= Height() - 1 && m_rowCovered[row] == 0) {
            AddSpan(cx - halfWidth, cx + halfWidth, row, red, green, blue);
            m_rowCovered[row] = 1;
        }
    });
}

namespace {

// The circle walk of a radius r in closed form, in 64 bits for every int radius. After steps 0
// to s the walk's d is 2r - 1 - (s + 1)^2 + j (2r - 2 - j), j the number of times dy has
// dropped so far; dy drops at a step exactly when d falls to 0 or below, and at most once per
// step in the octant walked, so j after step s is the smallest j that keeps d above 0.
struct DiscWalk {
    long long r;
    long long lastStep; // the step after which the walk stops
};

long long DropsAfter(long long r, long long step)
{
    if (step < 0) {
        return 0;
    }
    const long long reach = 2 * r - 1 - (step + 1) * (step + 1);
    long long lo = 0; // d grows with j over 0 .. r - 1, where it is r^2 - (step + 1)^2
    long long hi = r - 1;
    while (lo < hi) {
        const long long j = lo + (hi - lo) / 2;
        if (reach + j * (2 * r - 2 - j) > 0) {
            hi = j;
        } else {
            lo = j + 1;
        }
    }
    return lo;
}

DiscWalk StartDiscWalk(long long r)
{
    // The walk stops at the first step that drops dy to dx or below.
    long long lo = 0;
    long long hi = r;
    while (lo < hi) {
        const long long step = lo + (hi - lo) / 2;
        if (step + DropsAfter(r, step) >= r) {
            hi = step;
        } else {
            lo = step + 1;
        }
    }
    while (DropsAfter(r, lo) == DropsAfter(r, lo - 1)) {
        ++lo;
    }
    return DiscWalk{r, lo};
}

// The half-width that rows cy + k and cy - k (k >= 0) take from their first visit, or -1 when
// the walk never visits them. A row is first visited either as an outer row, at the first step
// whose dy is k (half-width: that step's dx), or as an inner row at step k (half-width: dy).
long long HalfWidthAt(const DiscWalk& walk, long long k)
{
    long long lo = 0;
    long long hi = walk.lastStep + 1;
    while (lo < hi) {
        const long long step = lo + (hi - lo) / 2;
        if (walk.r - DropsAfter(walk.r, step - 1) <= k) {
            hi = step;
        } else {
            lo = step + 1;
        }
    }
    if (lo <= walk.lastStep && lo <= k) {
        return lo;
    }
    if (k <= walk.lastStep) {
        return walk.r - DropsAfter(walk.r, k - 1);
    }
    return -1;
}

} // namespace

// The same disc as the walk gives, row by row over the rows of the image only: the time goes
// with the image's height, whatever the radius.
void DibImage::AddLargeDisc(int cx, int cy, int radius, int red, int green, int blue)
{
    const DiscWalk walk = StartDiscWalk(radius);
    const long long top = static_cast<long long>(cy) - radius;
    const long long bottom = static_cast<long long>(cy) + radius;
    const int firstRow = top > 0 ? static_cast<int>(top) : 0;
    const int lastRow = bottom < m_height - 1 ? static_cast<int>(bottom) : m_height - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        const long long k =
            row < cy ? static_cast<long long>(cy) - row : static_cast<long long>(row) - cy;
        const long long h = HalfWidthAt(walk, k);
        const long long lo = static_cast<long long>(cx) - h;
        const long long hi = static_cast<long long>(cx) + h;
        if (h < 0 || lo >= m_width || hi < 0) {
            continue;
        }
        AddSpan(lo < 0 ? 0 : static_cast<int>(lo),
                hi >= m_width ? m_width - 1 : static_cast<int>(hi), row, red, green, blue);
    }
}

// A disc of a tabled radius whose bounding box meets the image: the rows that lie inside, each
// clipped once; when the box is wholly inside no row needs clipping at all.
void DibImage::AddSmallDisc(int cx, int cy, int radius, int red, int green, int blue)
{
    if (m_bitCount != 24 || m_pixels == nullptr) {
        return;
    }
    const int* halfWidth = DiscShapes.halfWidth[radius];
    const int firstRow = cy - radius > 0 ? cy - radius : 0;
    const int lastRow = cy + radius < m_height - 1 ? cy + radius : m_height - 1;
    // Picture rows go down the memory rows: row y + 1 is m_stride bytes below row y.
    unsigned char* row = Row(firstRow);
    const bool inside = cx - radius >= 0 && cx + radius < m_width;
    MarkLit(cx - radius > 0 ? cx - radius : 0,
            cx + radius < m_width - 1 ? cx + radius : m_width - 1, firstRow, lastRow);
    if (IsByteColour(red, green, blue)) {
        ByteColour colour;
        MakeByteColour(colour, red, green, blue);
        if (inside && firstRow == cy - radius && lastRow == cy + radius) {
            unsigned char* centre = Row(cy) + 3 * cx;
            switch (radius) {
            case 1:
                AddDiscInside<1>(centre, m_stride, colour);
                return;
            case 2:
                AddDiscInside<2>(centre, m_stride, colour);
                return;
            case 3:
                AddDiscInside<3>(centre, m_stride, colour);
                return;
            case 4:
                AddDiscInside<4>(centre, m_stride, colour);
                return;
            case 5:
                AddDiscInside<5>(centre, m_stride, colour);
                return;
            default:
                AddDiscInside<6>(centre, m_stride, colour);
                return;
            }
        }
        for (int y = firstRow; y <= lastRow; ++y, row -= m_stride) {
            const int h = halfWidth[y < cy ? cy - y : y - cy];
            int lo = cx - h;
            int hi = cx + h;
            if (!inside) {
                if (!ClipColumns(lo, hi)) {
                    continue;
                }
            }
            AddByteRun(row + 3 * lo, 3 * (hi - lo + 1), colour);
        }
        return;
    }
    for (int y = firstRow; y <= lastRow; ++y, row -= m_stride) {
        const int h = halfWidth[y < cy ? cy - y : y - cy];
        int lo = cx - h;
        int hi = cx + h;
        if (ClipColumns(lo, hi)) {
            AddRun(row + 3 * lo, hi - lo + 1, red, green, blue);
        }
    }
}

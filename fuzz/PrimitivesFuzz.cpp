// The pixel primitives against the oracle, byte for byte, padding bytes included: one image is
// drawn by DibImage's own primitives, a second one of the same size by the oracle's, with the
// same calls and any ints, and the two stores must stay equal after every call.
//
// The oracle's discs walk every pixel they name, so a call reaching far past the image would
// cost it time in proportion to the ints. Its calls are therefore cut to the image plus a pixel on
// each side first (it ignores every pixel outside the image, so the cut leaves its result as
// it was); DibImage always gets the call as it came. Discs wider than OracleRadius are drawn
// by DibImage alone and checked by what must hold for any disc: nothing changes when the disc
// misses the image, every pixel gets the colour once when the disc covers the whole image,
// and the padding stays 0.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "image/DibImage.h"
#include "tests/oracle/Baseline.h"

namespace {

constexpr int OracleRadius = 256;
constexpr int MaxCalls = 64;

DibImage g_fast;
DibImage g_oracle;
unsigned char g_before[4 << 20];

void Fault(const char* what, long long detail)
{
    std::fprintf(stderr, "primitives: %s (%lld)\n", what, detail);
    std::abort();
}

// Read through a const image, so that looking never counts as drawing.
const unsigned char* Store(const DibImage& image)
{
    return image.Pixels();
}

size_t StoreSize(const DibImage& image)
{
    return static_cast<size_t>(image.Stride()) * static_cast<size_t>(image.Height());
}

void CompareStores(const char* call)
{
    const size_t size = StoreSize(g_fast);
    if (size != StoreSize(g_oracle)) {
        Fault("the images' sizes differ", static_cast<long long>(size));
    }
    if (size == 0) {
        return;
    }
    const unsigned char* fast = Store(g_fast);
    const unsigned char* oracle = Store(g_oracle);
    if (std::memcmp(fast, oracle, size) != 0) {
        size_t at = 0;
        while (fast[at] == oracle[at]) {
            ++at;
        }
        std::fprintf(stderr, "primitives: after %s, byte %zu is %d, the oracle's %d\n", call, at,
                     fast[at], oracle[at]);
        std::abort();
    }
}

long long Clamp(long long value, long long lo, long long hi)
{
    return value < lo ? lo : value > hi ? hi : value;
}

// A coordinate cut to one pixel outside [0, size), keeping its side.
int CutToImage(int value, int size)
{
    return static_cast<int>(Clamp(value, -1, size));
}

// Bytes of one row and of the whole store Create would need, in doubles: wide enough for any
// pair of ints, exact enough to tell which side of a limit they fall.
double RowBytes(double width, int bitCount)
{
    return bitCount == 3 ? std::ceil(width / 32) * 12 : std::ceil(width * bitCount / 32) * 4;
}

// A size as it comes when Create must refuse it without allocating (a side of 0 or less, a row
// past the int range, a store past the address range); any other is folded to a small one,
// sometimes one past the size at which a clear works in tiles.
void SizeFor(int32_t rawWidth, int32_t rawHeight, uint8_t kind, int bitCount, int& width,
             int& height)
{
    const double row = RowBytes(rawWidth, bitCount);
    if (rawWidth <= 0 || rawHeight <= 0 || row > INT32_MAX ||
        row * rawHeight > static_cast<double>(PTRDIFF_MAX)) {
        width = rawWidth;
        height = rawHeight;
        return;
    }
    const int limit = (kind & 3) == 3 ? 700 : 40;
    width = 1 + rawWidth % limit;
    height = 1 + rawHeight % limit;
}

void Create(FuzzInput& input)
{
    static const int BitCounts[] = {24, 24, 24, 24, 24, 24, 1, 3, 4, 8, 16, 48, 0, -24, 32};
    const uint8_t kind = input.TakeByte();
    const int bitCount = BitCounts[kind % (sizeof BitCounts / sizeof BitCounts[0])];
    const int32_t rawWidth = input.TakeInt();
    const int32_t rawHeight = input.TakeInt();
    int width = 0;
    int height = 0;
    SizeFor(rawWidth, rawHeight, static_cast<uint8_t>(kind >> 4), bitCount, width, height);
    const int created = g_fast.Create(width, height, bitCount);
    g_oracle.Create(width, height, bitCount);
    if (created == 1) {
        const long long bits = bitCount == 3 ? 1 : bitCount;
        const long long wantStride = bitCount == 3
                                         ? (static_cast<long long>(width) + 31) / 32 * 12
                                         : (static_cast<long long>(width) * bits + 31) / 32 * 4;
        if (g_fast.Width() != width || g_fast.Height() != height || g_fast.BitCount() != bitCount ||
            g_fast.Stride() != wantStride) {
            Fault("created with the wrong shape", g_fast.Stride());
        }
        for (size_t i = 0; i < StoreSize(g_fast); ++i) {
            if (Store(g_fast)[i] != 0) {
                Fault("created with a byte not 0", static_cast<long long>(i));
            }
        }
    } else if (g_fast.Pixels() != nullptr && DibImage::IsSupportedBitCount(bitCount)) {
        Fault("a refused size left a store", width);
    }
    if (StoreSize(g_fast) > sizeof g_before) {
        g_fast.Release();
        g_oracle.Release();
    }
}

// What must hold for a disc too large for the oracle.
void CheckLargeDisc(int cx, int cy, int radius, int red, int green, int blue)
{
    const size_t size = StoreSize(g_fast);
    g_fast.AddDisc(cx, cy, radius, red, green, blue);
    if (size == 0) {
        return;
    }
    std::memcpy(g_before, Store(g_oracle), size); // as the image was before the disc
    const int width = g_fast.Width();
    const int height = g_fast.Height();
    const long long left = static_cast<long long>(cx) - radius;
    const long long right = static_cast<long long>(cx) + radius;
    const long long top = static_cast<long long>(cy) - radius;
    const long long bottom = static_cast<long long>(cy) + radius;
    const bool misses = left >= width || right < 0 || top >= height || bottom < 0;
    // Every corner of the image within radius - 2 of the centre: the whole image is inside.
    bool covers = size != 0 && g_fast.BitCount() == 24;
    for (int corner = 0; corner < 4 && covers; ++corner) {
        const double dx = static_cast<double>((corner & 1) ? width - 1 : 0) - cx;
        const double dy = static_cast<double>((corner & 2) ? height - 1 : 0) - cy;
        covers = dx * dx + dy * dy <= (radius - 2.0) * (radius - 2.0);
    }
    if (g_fast.BitCount() != 24 || misses || (red | green | blue) == 0) {
        if (std::memcmp(g_before, Store(g_fast), size) != 0) {
            Fault("a disc that misses the image changed it", radius);
        }
    } else if (covers) {
        for (int y = 0; y < height; ++y) {
            baseline::AddSpan(g_oracle, 0, width - 1, y, red, green, blue);
        }
        CompareStores("a disc over the whole image");
        return;
    }
    // Elsewhere only the padding is known: 0, as both images have it.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int row = 0; row < height && g_fast.BitCount() == 24; ++row) {
        const unsigned char* line = Store(g_fast) + static_cast<size_t>(row) * g_fast.Stride();
        for (size_t i = rowBytes; i < static_cast<size_t>(g_fast.Stride()); ++i) {
            if (line[i] != 0) {
                Fault("a large disc wrote into the padding", row);
            }
        }
    }
    // The oracle's image takes the fast one's bytes, so the next calls start equal.
    std::memcpy(const_cast<unsigned char*>(Store(g_oracle)), Store(g_fast), size);
}

// Colours: any int, but mostly the byte range where the blending is interesting.
int ColourFor(int32_t raw)
{
    return (raw & 0x100) != 0 ? raw : (raw % 512) - 128;
}

void Call(FuzzInput& input)
{
    const uint8_t op = input.TakeByte();
    const int a = input.TakeInt();
    const int b = input.TakeInt();
    const int c = input.TakeInt();
    const int d = input.TakeInt();
    const int red = ColourFor(input.TakeInt());
    const int green = ColourFor(input.TakeInt());
    const int blue = ColourFor(input.TakeInt());
    const int width = g_fast.Width();
    const int height = g_fast.Height();
    switch (op % 8) {
    case 0: {
        const int fast = g_fast.AddPixel(a, b, red, green, blue);
        const int oracle = baseline::AddPixel(g_oracle, a, b, red, green, blue);
        if (fast != oracle) {
            Fault("AddPixel's result differs from the oracle's", fast);
        }
        CompareStores("AddPixel");
        break;
    }
    case 1:
        g_fast.FillSpan(a, b, c, red, green, blue);
        baseline::FillSpan(g_oracle, CutToImage(a, width), CutToImage(b, width), c, red, green,
                           blue);
        CompareStores("FillSpan");
        break;
    case 2:
        g_fast.AddSpan(a, b, c, red, green, blue);
        baseline::AddSpan(g_oracle, CutToImage(a, width), CutToImage(b, width), c, red, green,
                          blue);
        CompareStores("AddSpan");
        break;
    case 3:
        g_fast.FillRect(a, b, c, d, red, green, blue);
        baseline::FillRect(g_oracle, CutToImage(a, width), CutToImage(b, height),
                           CutToImage(c, width), CutToImage(d, height), red, green, blue);
        CompareStores("FillRect");
        break;
    case 4:
        // The clear of a frame, with which the store may take a way of its own.
        g_fast.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
        baseline::FillRect(g_oracle, 0, 0, width - 1, height - 1, 0, 0, 0);
        CompareStores("the clear");
        break;
    case 5:
    case 6: {
        // Mostly discs the size of the display's, near the image; sometimes any ints.
        const bool any = (op & 0x80) != 0;
        const int cx = any ? a : a % (width + 20) - 10;
        const int cy = any ? b : b % (height + 20) - 10;
        const int radius = any ? c : c % 12;
        if (radius > OracleRadius) {
            CheckLargeDisc(cx, cy, radius, red, green, blue);
            break;
        }
        g_fast.AddDisc(cx, cy, radius, red, green, blue);
        baseline::AddDisc(g_oracle, cx, cy, radius, red, green, blue);
        CompareStores("AddDisc");
        break;
    }
    default:
        Create(input);
        CompareStores("Create");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input{data, size};
    Create(input);
    for (int i = 0; i < MaxCalls && !input.Empty(); ++i) {
        Call(input);
    }
    return 0;
}

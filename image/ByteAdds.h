#pragma once

// The saturating byte adds that every drawing primitive of the frame buffer runs on, for the
// files of image/ only. Where the compiler offers 16-byte vectors with an unsigned saturating
// byte add, a byte colour is added 16 bytes at a time: SSE2 on x86 (every x86-64 build, and the
// 32-bit Windows build with -msse2, and WebAssembly's SIMD through its SSE2 header), NEON on
// 64-bit ARM (every AArch64 processor has it). Every other target, and a build with
// kPortableByteAdds defined, keeps the word-at-a-time adds. All give the same bytes.
//
// Everything here has internal linkage, so that a file built with the portable adds and one
// built with the vector ones can never share a definition by mistake.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/DibImage.h"

#if defined(__SSE2__) && !defined(kPortableByteAdds)
#include <emmintrin.h>
#define SKYVALE_WIDE_ADDS 1
#elif defined(__ARM_NEON) && defined(__aarch64__) && !defined(kPortableByteAdds)
#include <arm_neon.h>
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
// the store never ends past its allocation (nor AddPixel's 4-byte add, image/DibImage.h).
constexpr size_t StoreSlack = 16;

// Sixteen bytes in a vector register, and the four operations the adds need of it.
#if defined(__SSE2__)
using Lanes = __m128i;

inline Lanes LoadLanes(const unsigned char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline void StoreLanes(unsigned char* at, Lanes lanes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), lanes);
}

inline Lanes AddLanes(Lanes a, Lanes b)
{
    return _mm_adds_epu8(a, b);
}

inline Lanes AndLanes(Lanes a, Lanes b)
{
    return _mm_and_si128(a, b);
}

// The bytes of low in the first eight lanes, those of high in the last eight (little-endian).
inline Lanes WordLanes(uint64_t low, uint64_t high)
{
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}
#else
using Lanes = uint8x16_t;

inline Lanes LoadLanes(const unsigned char* at)
{
    return vld1q_u8(at);
}

inline void StoreLanes(unsigned char* at, Lanes lanes)
{
    vst1q_u8(at, lanes);
}

inline Lanes AddLanes(Lanes a, Lanes b)
{
    return vqaddq_u8(a, b);
}

inline Lanes AndLanes(Lanes a, Lanes b)
{
    return vandq_u8(a, b);
}

// Lane 0 holds the lowest byte of low: vcreate gives a vector the register's bits, and the
// lanes of an AArch64 register count from its low end whatever the memory order.
inline Lanes WordLanes(uint64_t low, uint64_t high)
{
    return vcombine_u8(vcreate_u8(low), vcreate_u8(high));
}
#endif

// Loaded at TailMasks + 16 - n: n lanes of 0xFF, then 0. Anded into the colour, it makes the
// lanes past a run add 0, and adding 0 with saturation leaves a byte as it was, so a window may
// reach past the run into bytes that are not the run's: they are written back unchanged.
alignas(16) constexpr unsigned char TailMasks[32] = {255, 255, 255, 255, 255, 255, 255, 255,
                                                     255, 255, 255, 255, 255, 255, 255, 255};

// A byte colour as the three 16-byte windows of its pixels laid end to end (blue, green, red,
// blue, ...): the pattern repeats every 48 bytes. Built in registers from the three words of
// MakeRunColour's layout.
struct ByteColour {
    Lanes window[3];
};

inline void MakeByteColour(ByteColour& colour, int red, int green, int blue)
{
    const uint64_t pixel = static_cast<uint64_t>(blue) | static_cast<uint64_t>(green) << 8 |
                           static_cast<uint64_t>(red) << 16;
    const uint64_t first = pixel | pixel << 24 | pixel << 48;
    const uint64_t second = pixel >> 16 | pixel << 8 | pixel << 32 | pixel << 56;
    const uint64_t third = pixel >> 8 | pixel << 16 | pixel << 40;
    colour.window[0] = WordLanes(first, second);
    colour.window[1] = WordLanes(third, first);
    colour.window[2] = WordLanes(second, third);
}

inline void AddWindow(unsigned char* at, Lanes colour)
{
    StoreLanes(at, AddLanes(LoadLanes(at), colour));
}

inline Lanes TailMask(int bytes)
{
    return LoadLanes(TailMasks + 16 - bytes);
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
        AddWindow(run + offset, AndLanes(colour.window[phase], TailMask(bytes - offset)));
    }
}

// The same for a run whose length is known at compile time (a row of a tabled disc, at most
// 48 bytes): the windows and the last one's mask are fixed.
template <int Bytes> inline void AddFixedRun(unsigned char* run, const ByteColour& colour)
{
    static_assert(Bytes <= 48, "the colour's windows cover the run");
    for (int offset = 0; offset < Bytes; offset += 16) {
        Lanes window = colour.window[offset / 16];
        if (Bytes - offset < 16) {
            window = AndLanes(window, TailMask(Bytes - offset));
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

// The clear of the lit tiles, a few hundred bytes a row. WebAssembly's memset is a loop of
// 8-byte stores (its bulk fill is a call out of the module, dearer still for runs this short),
// so there the rows are zeroed 16 bytes a store; elsewhere the C library's memset is faster.
#if SKYVALE_WIDE_ADDS && defined(__SSE2__) && defined(__wasm_simd128__)
inline void ZeroBytes(unsigned char* at, size_t bytes)
{
    const __m128i zero = _mm_setzero_si128();
    size_t offset = 0;
    for (; offset + 64 <= bytes; offset += 64) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + offset), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + offset + 16), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + offset + 32), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + offset + 48), zero);
    }
    for (; offset + 16 <= bytes; offset += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + offset), zero);
    }
    for (; offset < bytes; ++offset) {
        at[offset] = 0;
    }
}
#else
inline void ZeroBytes(unsigned char* at, size_t bytes)
{
    std::memset(at, 0, bytes);
}
#endif

} // namespace

/*
 * Brings a picture of 4-byte pixels up to date from a bottom-up frame of 3-byte pixels, touching
 * only tiles that are lit now or were lit in the frame shown before. The record in picture.shown
 * ties the calls together: ClearPicture sets it to black along with the pixels, and
 * ConvertLitTiles compares against it and then replaces it. ChangedColumns finds the same spans
 * without writing, so it must run before ConvertLitTiles for the same frame.
 */
#include "web/Convert.h"

#include <cstdint>
#include <cstring>

#include "front/ChangedTiles.h"
#include "front/ShownFrame.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

constexpr uint32_t OpaqueBlack = 0xff000000u; // little-endian red, green, blue, alpha

void ConvertSpan(const unsigned char* source, int count, unsigned char* target)
{
    int x = 0;
#if defined(__wasm_simd128__)
    // Sixteen pixels from three 16-byte loads: 48 bytes, all inside the span.
    const v128_t alpha = wasm_i32x4_splat(static_cast<int32_t>(OpaqueBlack));
    // Up to 15 pixels are left for the byte loop below, which does the whole span where SIMD is
    // not built in.
    for (; x + 16 <= count; x += 16) {
        const unsigned char* p = source + 3 * x;
        const v128_t a = wasm_v128_load(p);
        const v128_t b = wasm_v128_load(p + 16);
        const v128_t c = wasm_v128_load(p + 32);
        unsigned char* q = target + 4 * x;
        // Each group of three indexes reverses one pixel's bytes. The 0 in every fourth place is a
        // filler that brings in a colour byte, which the "or" with alpha turns into 255.
        wasm_v128_store(q, wasm_v128_or(wasm_i8x16_shuffle(a, a, 2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0,
                                                           11, 10, 9, 0),
                                        alpha));
        // Indexes from 16 up pick from the second operand. Pixel 5 lies in bytes 15 to 17, across
        // both loads, and is taken as 17, 16, 15.
        wasm_v128_store(q + 16, wasm_v128_or(wasm_i8x16_shuffle(a, b, 14, 13, 12, 0, 17, 16, 15, 0,
                                                                20, 19, 18, 0, 23, 22, 21, 0),
                                             alpha));
        // Indexes now count from byte 16 of the group, so pixel 8, in bytes 24 to 26, is taken as
        // 10, 9, 8.
        wasm_v128_store(q + 32, wasm_v128_or(wasm_i8x16_shuffle(b, c, 10, 9, 8, 0, 13, 12, 11, 0,
                                                                16, 15, 14, 0, 19, 18, 17, 0),
                                             alpha));
        wasm_v128_store(q + 48, wasm_v128_or(wasm_i8x16_shuffle(c, c, 6, 5, 4, 0, 9, 8, 7, 0, 12,
                                                                11, 10, 0, 15, 14, 13, 0),
                                             alpha));
    }
#endif
    for (; x < count; ++x) {
        const unsigned char* p = source + 3 * x;
        unsigned char* q = target + 4 * x;
        // The source holds blue, green, red and the target red, green, blue, alpha, so the outer
        // two colours change places.
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
        q[3] = 255;
    }
}

void FillBlack(unsigned char* target, int count)
{
    for (int x = 0; x < count; ++x) {
        std::memcpy(target + 4 * x, &OpaqueBlack, 4);
    }
}

// The pixels of one tile row that change from the picture's tiles to litTiles: the row's
// changed span, cut at the picture's edges; firstColumn is the span's first tile.
PixelArea ChangedRowArea(const unsigned char* litTiles, const RgbaPicture& picture, int tileRow,
                         int& firstColumn, int& span)
{
    firstColumn = 0;
    span =
        ChangedSpan(litTiles, ShownTiles(picture.shown), picture.tileColumns, tileRow, firstColumn);
    // A band one tile row high and span tiles wide, which BandPixels turns into pixels.
    const TileBand band = {tileRow, 1, firstColumn, span};
    return BandPixels(band, picture.tileWidth, picture.tileHeight, picture.width, picture.height);
}

} // namespace

void ClearPicture(RgbaPicture& picture)
{
    const long pixels = static_cast<long>(picture.width) * picture.height;
    for (long i = 0; i < pixels; ++i) {
        std::memcpy(picture.pixels + 4 * i, &OpaqueBlack, 4);
    }
    // The record must change together with the pixels; otherwise the next ConvertLitTiles would
    // compare with tiles that are no longer on the picture.
    NoteBlackScreen(picture.shown);
}

int ConvertLitTiles(const unsigned char* bits, int stride, const unsigned char* litTiles,
                    RgbaPicture& picture)
{
    const int width = picture.width;
    const int height = picture.height;
    const unsigned char* shownTiles = ShownTiles(picture.shown);
    int changedRows = 0;
    for (int tileRow = 0; tileRow < picture.tileRows; ++tileRow) {
        int firstColumn = 0;
        int span = 0;
        const PixelArea area = ChangedRowArea(litTiles, picture, tileRow, firstColumn, span);
        // An unchanged row is skipped before it is counted, so the result counts only tile rows
        // with an area to update.
        if (area.width == 0 || area.height == 0) {
            continue;
        }
        ++changedRows;
        for (int column = firstColumn; column < firstColumn + span; ++column) {
            const int index = tileRow * picture.tileColumns + column;
            const bool lit = TileLit(litTiles, index);
            if (!lit && !TileLit(shownTiles, index)) {
                continue; // dark in both, inside the span
            }
            const int left = column * picture.tileWidth;
            // The last column may be narrower: in a picture 100 wide with tiles of 16, column 6
            // runs from 96 to 100.
            const int right = left + picture.tileWidth < width ? left + picture.tileWidth : width;
            for (int y = area.y; y < area.y + area.height; ++y) {
                // Picture rows follow each other without padding, width * 4 bytes apart, whereas
                // the frame has its own stride.
                unsigned char* target = picture.pixels + (static_cast<long>(y) * width + left) * 4;
                if (lit) {
                    // The picture is top row first and the frame bottom row first, so y 0 reads
                    // stored row height - 1.
                    ConvertSpan(bits + static_cast<long>(height - 1 - y) * stride + 3 * left,
                                right - left, target);
                } else {
                    // Lit before and dark now: the old pixels are painted over without reading the
                    // frame.
                    FillBlack(target, right - left);
                }
            }
        }
    }
    // Only after the loop, because every row compares with the tiles of the previous frame.
    NoteShownFrame(picture.shown, litTiles);
    return changedRows;
}

void ChangedColumns(const unsigned char* litTiles, const RgbaPicture& picture, int* columns)
{
    for (int tileRow = 0; tileRow < picture.tileRows; ++tileRow) {
        int firstColumn = 0;
        int span = 0;
        const PixelArea area = ChangedRowArea(litTiles, picture, tileRow, firstColumn, span);
        const bool changes = area.width > 0 && area.height > 0;
        // Each tile row takes two entries, so columns needs room for 2 * tileRows. The second is
        // one past the last changed pixel column, and 0, 0 marks a row without change; row 3 is in
        // entries 6 and 7.
        columns[2 * tileRow] = changes ? area.x : 0;
        columns[2 * tileRow + 1] = changes ? area.x + area.width : 0;
    }
}

/*
 * Compares two lit-tile maps row by row and turns the tiles lit in either one into bands of tiles,
 * then a band into a clipped pixel area. ChangedSpan gives one row's outermost changed tiles;
 * PlanChangedBands stacks equal neighbouring spans, while PlanChangedRuns scans the rows itself
 * and splits at dark tiles. Nothing is kept between calls, and the caller supplies the band array,
 * which must have room for the worst case.
 */
#include "front/ChangedTiles.h"

#include <cstddef>

namespace {

int Clip(int value, int limit)
{
    return value < 0 ? 0 : (value > limit ? limit : value);
}

} // namespace

int ChangedSpan(const unsigned char* litNow, const unsigned char* litBefore, int columns, int row,
                int& first)
{
    const size_t start = static_cast<size_t>(row) * static_cast<size_t>(columns);
    int begin = 0;
    while (begin < columns && !TileLit(litNow, start + begin) &&
           !TileLit(litBefore, start + begin)) {
        ++begin;
    }
    if (begin >= columns) {
        first = 0;
        return 0;
    }
    int last = columns - 1;
    // No lower bound is needed: the tile at begin is lit in one of the maps, so the scan stops
    // there at the latest. Tiles 2 and 5 lit give first 2 and a span of 4.
    while (!TileLit(litNow, start + last) && !TileLit(litBefore, start + last)) {
        --last;
    }
    first = begin;
    return last - begin + 1;
}

int PlanChangedBands(const unsigned char* litNow, const unsigned char* litBefore, int columns,
                     int rows, TileBand* bands)
{
    int count = 0;
    for (int row = 0; row < rows; ++row) {
        int first = 0;
        const int span = ChangedSpan(litNow, litBefore, columns, row, first);
        if (span == 0) {
            continue;
        }
        TileBand* previous = count > 0 ? &bands[count - 1] : nullptr;
        // A dark row writes no band, so the row after it fails the adjacency test and starts a new
        // band even with the same span.
        if (previous != nullptr && previous->firstRow + previous->rowCount == row &&
            previous->firstColumn == first && previous->columnCount == span) {
            ++previous->rowCount;
            continue;
        }
        bands[count++] = TileBand{row, 1, first, span};
    }
    return count;
}

int PlanChangedRuns(const unsigned char* litNow, const unsigned char* litBefore, int columns,
                    int rows, TileBand* bands)
{
    int count = 0;
    for (int row = 0; row < rows; ++row) {
        const size_t start = static_cast<size_t>(row) * static_cast<size_t>(columns);
        int column = 0;
        while (column < columns) {
            if (!TileLit(litNow, start + column) && !TileLit(litBefore, start + column)) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < columns &&
                   (TileLit(litNow, start + column) || TileLit(litBefore, start + column))) {
                ++column;
            }
            bands[count++] = TileBand{row, 1, first, column - first};
        }
    }
    return count;
}

PixelArea BandPixels(const TileBand& band, int tileWidth, int tileHeight, int width, int height)
{
    // In 64 bits: a band of the largest picture's tiles multiplied out must not wrap.
    const auto edge = [](int tile, int size, int limit) {
        const long long pixels = static_cast<long long>(tile) * size;
        // The upper limit is applied before narrowing to int; Clip then only has negative values
        // left to raise to 0.
        return Clip(pixels > limit ? limit : static_cast<int>(pixels), limit);
    };
    const int left = edge(band.firstColumn, tileWidth, width);
    const int top = edge(band.firstRow, tileHeight, height);
    const int right = edge(band.firstColumn + band.columnCount, tileWidth, width);
    const int bottom = edge(band.firstRow + band.rowCount, tileHeight, height);
    if (right <= left || bottom <= top) {
        return PixelArea{left, top, 0, 0};
    }
    return PixelArea{left, top, right - left, bottom - top};
}

#pragma once

// Which parts of the picture change from one frame to the next, worked out from the engine's
// lit-tile maps (show/Display.h): every tile that no map calls lit is black in both frames, so
// a screen that shows the earlier frame shows the new one once the tiles lit in either map are
// brought up to date. Every front end decides it here and keeps its own way of presenting.
//
// A map holds one flag per tile, `columns` flags per tile row, the tile row of the top picture
// rows first; a nonzero flag means lit. A null map means every tile counts as lit: a frame
// without a map, or a screen whose picture is not known.

#include <cstddef>

// Whether a map calls the tile at `index` (row * columns + column) lit.
inline bool TileLit(const unsigned char* map, size_t index)
{
    return map == nullptr || map[index] != 0;
}

// The span of one tile row that changes: the tiles from the first to the last one lit in either
// map (the dark tiles between them included). Returns the number of tiles in it, 0 when no tile
// of the row is lit in either map (first is then 0).
int ChangedSpan(const unsigned char* litNow, const unsigned char* litBefore, int columns, int row,
                int& first);

// One band of the picture to bring up to date: `rowCount` tile rows from `firstRow`, across
// `columnCount` tile columns from `firstColumn`.
struct TileBand {
    int firstRow;
    int rowCount;
    int firstColumn;
    int columnCount;
};

// The bands that carry every change: each tile row's ChangedSpan, neighbouring rows with the
// same span merged into one band, rows that do not change left out. Writes at most `rows`
// bands, top to bottom, and returns how many.
int PlanChangedBands(const unsigned char* litNow, const unsigned char* litBefore, int columns,
                     int rows, TileBand* bands);

// The bands that carry every change, cut finer: each tile row's runs of neighbouring tiles lit
// in either map, a dark tile between them ending a run, one band per run (rowCount 1), top to
// bottom and left to right. They hold the changed tiles alone, fewer pixels than the spans when
// a row has bursts apart, in more bands. Writes at most MostChangedRuns(columns, rows) bands and
// returns how many.
int PlanChangedRuns(const unsigned char* litNow, const unsigned char* litBefore, int columns,
                    int rows, TileBand* bands);
inline int MostChangedRuns(int columns, int rows)
{
    return (columns + 1) / 2 * rows;
}

// A rectangle of the picture in pixels, from its top left corner.
struct PixelArea {
    int x;
    int y;
    int width;
    int height;
};

// The pixels of a band in a picture of width x height cut into tiles of tileWidth x tileHeight
// from its top left corner: the tiles of the right and bottom edges are cut short, so the area
// never reaches past the picture (a band of 16-row tiles at the bottom of a 1080-row picture
// holds 8 rows, not 16). Empty (width or height 0) for a band wholly outside the picture.
PixelArea BandPixels(const TileBand& band, int tileWidth, int tileHeight, int width, int height);

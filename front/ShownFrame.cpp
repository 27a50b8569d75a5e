/*
 * Remembers which tiles of the screen are lit, so that the next frame can be planned as changes
 * from that picture. StartShownFrame sizes the map and the bands once; the plans then read the map
 * and NoteShownFrame overwrites it, so a frame must be planned before it is noted.
 */
#include "front/ShownFrame.h"

#include <cstdlib>
#include <cstring>

namespace {

size_t TileCount(const ShownFrame& shown)
{
    return static_cast<size_t>(shown.columns) * static_cast<size_t>(shown.rows);
}

} // namespace

bool StartShownFrame(ShownFrame& shown, int columns, int rows)
{
    // This frees whatever the record points to, so a new record must come in with null pointers,
    // not uninitialised ones.
    StopShownFrame(shown);
    if (columns < 0 || rows < 0) {
        return false;
    }
    const size_t tiles = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    const size_t runs = static_cast<size_t>(MostChangedRuns(columns, rows));
    // At least one of each, so that an empty grid is told apart from no record.
    unsigned char* map = static_cast<unsigned char*>(std::calloc(tiles > 0 ? tiles : 1, 1));
    TileBand* bands = static_cast<TileBand*>(std::calloc(runs > 0 ? runs : 1, sizeof(TileBand)));
    // Either allocation may have failed alone; free takes null, so both can go through it.
    if (map == nullptr || bands == nullptr) {
        std::free(map);
        std::free(bands);
        return false;
    }
    shown = ShownFrame{map, columns, rows, false, bands};
    return true;
}

void StopShownFrame(ShownFrame& shown)
{
    std::free(shown.tiles);
    std::free(shown.bands);
    shown = ShownFrame{nullptr, 0, 0, false, nullptr};
}

bool ShownFrameFits(const ShownFrame& shown, int columns, int rows)
{
    return shown.tiles != nullptr && shown.columns == columns && shown.rows == rows;
}

const unsigned char* ShownTiles(const ShownFrame& shown)
{
    return shown.known ? shown.tiles : nullptr;
}

void NoteShownFrame(ShownFrame& shown, const unsigned char* litTiles)
{
    if (shown.tiles == nullptr || litTiles == nullptr) {
        shown.known = false;
        return;
    }
    std::memcpy(shown.tiles, litTiles, TileCount(shown));
    shown.known = true;
}

void NoteBlackScreen(ShownFrame& shown)
{
    // An empty record stays unknown, which keeps the rule that known is true only while there is a
    // map.
    if (shown.tiles == nullptr) {
        return;
    }
    std::memset(shown.tiles, 0, TileCount(shown));
    shown.known = true;
}

void LoseShownFrame(ShownFrame& shown)
{
    shown.known = false;
}

void ForgetShownArea(ShownFrame& shown, PixelArea area, int tileWidth, int tileHeight)
{
    // Unknown, every tile already counts as lit.
    if (!shown.known || tileWidth <= 0 || tileHeight <= 0 || area.width <= 0 || area.height <= 0) {
        return;
    }
    const int left = area.x > 0 ? area.x : 0;
    const int top = area.y > 0 ? area.y : 0;
    // Summed in long long, since x + width can pass the largest int.
    const long long right = static_cast<long long>(area.x) + area.width;
    const long long bottom = static_cast<long long>(area.y) + area.height;
    if (right <= left || bottom <= top) {
        return;
    }
    const int firstColumn = left / tileWidth;
    // The end is exclusive and takes in a partly covered tile: with tiles 8 wide, x = 4 and width
    // 12 give right = 16 and endColumn = 15 / 8 + 1 = 2, so columns 0 and 1 are marked; width 13
    // adds column 2.
    const long long endColumn = (right - 1) / tileWidth + 1;
    const int firstRow = top / tileHeight;
    const long long endRow = (bottom - 1) / tileHeight + 1;
    for (int row = firstRow; row < endRow && row < shown.rows; ++row) {
        for (int column = firstColumn; column < endColumn && column < shown.columns; ++column) {
            shown.tiles[static_cast<size_t>(row) * static_cast<size_t>(shown.columns) + column] = 1;
        }
    }
}

int PlanShownBands(ShownFrame& shown, const unsigned char* litNow)
{
    // Both plans fill the same shown.bands, so the bands of one last only until the next.
    return PlanChangedBands(litNow, ShownTiles(shown), shown.columns, shown.rows, shown.bands);
}

int PlanShownRuns(ShownFrame& shown, const unsigned char* litNow)
{
    return PlanChangedRuns(litNow, ShownTiles(shown), shown.columns, shown.rows, shown.bands);
}

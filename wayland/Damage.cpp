/*
 * Keeps a record for each buffer of the tiles it must bring up to date, and holds a commit's
 * damage to a few rectangles. AddDamage gathers rectangles in a bounded array and MergeDamage then
 * reduces them in place; both may cover extra pixels but drop none.
 */
#include "wayland/Damage.h"

#include <cstddef>
#include <cstdint>

namespace wayland {

void NoteCommitted(ShownFrame* records, int count, int used, const unsigned char* litTiles)
{
    for (int i = 0; i < count; ++i) {
        ShownFrame& shown = records[i];
        if (i == used) {
            NoteShownFrame(shown, litTiles);
        } else if (!shown.known || litTiles == nullptr) {
            // A lost record stays lost through other buffers' commits, until its own buffer is the
            // one used.
            LoseShownFrame(shown);
        } else {
            // The record's own size sets how far litTiles is read, so the map must hold at least
            // that many tiles.
            const size_t tiles =
                static_cast<size_t>(shown.columns) * static_cast<size_t>(shown.rows);
            for (size_t t = 0; t < tiles; ++t) {
                shown.tiles[t] |= litTiles[t];
            }
        }
    }
}

} // namespace wayland

namespace wayland {

namespace {

PixelArea Bounds(const PixelArea& a, const PixelArea& b)
{
    const int left = a.x < b.x ? a.x : b.x;
    const int top = a.y < b.y ? a.y : b.y;
    const int right = a.x + a.width > b.x + b.width ? a.x + a.width : b.x + b.width;
    const int bottom = a.y + a.height > b.y + b.height ? a.y + a.height : b.y + b.height;
    return PixelArea{left, top, right - left, bottom - top};
}

int64_t Size(const PixelArea& a)
{
    return static_cast<int64_t>(a.width) * a.height;
}

} // namespace

int AddDamage(PixelArea* areas, int count, PixelArea area)
{
    if (count >= DamageRoom) {
        int kept = 0;
        // 64 areas become 32, and an odd last one is kept alone. The write index never passes the
        // read index, so this works in place.
        for (int i = 0; i < count; i += 2) {
            areas[kept++] = i + 1 < count ? Bounds(areas[i], areas[i + 1]) : areas[i];
        }
        count = kept;
    }
    areas[count] = area;
    return count + 1;
}

int MergeDamage(PixelArea* areas, int count)
{
    while (count > MostDamageAreas) {
        int first = 0;
        int second = 1;
        int64_t least = INT64_MAX;
        for (int i = 0; i < count; ++i) {
            for (int j = i + 1; j < count; ++j) {
                // Negative for areas that overlap enough: two equal 10 x 10 areas give 100 - 200 =
                // -100, so they merge early.
                const int64_t added =
                    Size(Bounds(areas[i], areas[j])) - Size(areas[i]) - Size(areas[j]);
                if (added < least) {
                    least = added;
                    first = i;
                    second = j;
                }
            }
        }
        areas[first] = Bounds(areas[first], areas[second]);
        // The last area fills the freed slot. second is greater than first, so the merged area is
        // not overwritten, but the order of the areas changes.
        areas[second] = areas[--count];
    }
    return count;
}

} // namespace wayland

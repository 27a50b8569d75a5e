#include "wayland/Damage.h"

#include <cstddef>

namespace wayland {

void NoteCommitted(ShownFrame* records, int count, int used, const unsigned char* litTiles)
{
    for (int i = 0; i < count; ++i) {
        ShownFrame& shown = records[i];
        if (i == used) {
            NoteShownFrame(shown, litTiles);
        } else if (!shown.known || litTiles == nullptr) {
            LoseShownFrame(shown);
        } else {
            const size_t tiles =
                static_cast<size_t>(shown.columns) * static_cast<size_t>(shown.rows);
            for (size_t t = 0; t < tiles; ++t) {
                shown.tiles[t] |= litTiles[t];
            }
        }
    }
}

} // namespace wayland

#pragma once

#include "front/ShownFrame.h"

// What each buffer of a surface must bring up to date before it is committed again. A buffer
// holds an older frame than the one last committed (the compositor still reads the other), so
// a new frame differs from its pixels in the tiles lit in the frame it holds, and from what the
// compositor shows in the tiles lit in the frame committed last: the buffer's record holds
// both, and its plan (PlanShownRuns) gives the runs to convert and to send as damage.

namespace wayland {

// The buffer `used` of count was committed with a frame whose lit-tile map is litTiles (null:
// lit anywhere): its record is that map, and every other buffer's record takes those tiles in.
void NoteCommitted(ShownFrame* records, int count, int used, const unsigned char* litTiles);

} // namespace wayland

namespace wayland {

// A compositor that tracks damage by rectangles (sway 1.7) redraws the bounding box of many: for
// a frame of scattered bursts, most of the output. So a commit's damage is merged into at most
// MostDamageAreas rectangles, gathered in room for DamageRoom.
constexpr int MostDamageAreas = 4;
constexpr int DamageRoom = 64;

// Adds area to the count areas in room for DamageRoom and returns the new count; a full room is
// first halved, each area merged with the next into their bounding box.
int AddDamage(PixelArea* areas, int count, PixelArea area);

// Merges the count areas into at most MostDamageAreas that cover them all, in place, and
// returns how many are left: one pair at a time, the pair whose bounding box adds the least
// area to theirs.
int MergeDamage(PixelArea* areas, int count);

} // namespace wayland

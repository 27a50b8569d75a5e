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

#pragma once

// The pinned engine (cmake/PinnedEngine.cmake) under namespace pinned: pinned::StartDisplay,
// pinned::ComposeFrame, pinned::AdvanceFrame, pinned::CurrentFrame and the rest of its face,
// with state of its own, beside today's engine in the same program.
//
// Every standard header the pinned sources include is included here, outside the namespace,
// so that their own includes of them find the headers already read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pinned {
#include "pinned-engine/show/Display.h" // in the build folder
} // namespace pinned

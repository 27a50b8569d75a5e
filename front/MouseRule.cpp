#include "front/MouseRule.h"

namespace {

// Mouse moves ignored after the count was zeroed.
constexpr uint16_t IgnoredMouseMoves = 6;
// A move closes only when it is further than this from the saved position on both axes.
constexpr int32_t MouseSlack = 3;

// The low 16 bits of |saved - pointer|, read with a sign. The difference is exact in 64 bits.
int32_t AxisDistance(int32_t saved, uint16_t pointer)
{
    int64_t distance = static_cast<int64_t>(saved) - pointer;
    if (distance < 0) {
        distance = -distance;
    }
    const int32_t low = static_cast<int32_t>(distance & 0xFFFF);
    return low >= 0x8000 ? low - 0x10000 : low;
}

} // namespace

int MouseMoveCloses(int32_t savedX, int32_t savedY, uint16_t pointerX, uint16_t pointerY,
                    uint16_t& moveCount)
{
    ++moveCount;
    if (moveCount <= IgnoredMouseMoves) {
        return 0;
    }
    if (AxisDistance(savedX, pointerX) <= MouseSlack) {
        return 0;
    }
    if (AxisDistance(savedY, pointerY) <= MouseSlack) {
        return 0;
    }
    return 1;
}

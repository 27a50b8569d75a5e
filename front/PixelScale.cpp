#include "front/PixelScale.h"

#include <cstdint>

int PixelScale(int dpi)
{
    if (dpi < 96) {
        return 1;
    }
    // dpi / 96 rounded, a tie upward, without passing through a fraction.
    return static_cast<int>((static_cast<int64_t>(dpi) + 48) / 96);
}

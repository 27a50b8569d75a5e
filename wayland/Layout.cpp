/*
 * Works out which part of one common frame each output shows. PlaceOutputs goes over the outputs
 * twice: the first pass checks sizes and finds the rectangle around them all, the second writes
 * each part relative to that rectangle's corner. Both take the block from BlockOfOutput, so they
 * agree on every position.
 */
#include "wayland/Layout.h"

#include <cstdint>

#include "front/PixelScale.h"
#include "front/SurfaceLimit.h"

namespace wayland {

namespace {

constexpr int64_t DotsPerScaleStep = 96;

// Floor division, for corners left of or above the layout's origin.
int64_t DivideDown(int64_t value, int64_t divisor)
{
    // Division truncates toward zero: -5 / 3 gives -1, and -1 * 3 is above -5, so the result is
    // lowered to -2. The divisor must be positive.
    const int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

} // namespace

int BlockOfOutput(int scale, int pixelScale)
{
    if (pixelScale > 0) {
        return pixelScale;
    }
    // Scale 2 gives 192; the product is taken in 64 bits and clamped so that the cast to int
    // holds.
    const int64_t dpi = static_cast<int64_t>(scale < 1 ? 1 : scale) * DotsPerScaleStep;
    return PixelScale(dpi > 0x7fffffff ? 0x7fffffff : static_cast<int>(dpi));
}

bool PlaceOutputs(const OutputPlace* outputs, int count, int pixelScale, SurfacePart* parts,
                  int& frameWidth, int& frameHeight)
{
    if (count <= 0) {
        return false;
    }
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
    // Nothing is written to parts in this pass, so a refusal at any output leaves them all
    // untouched.
    for (int i = 0; i < count; ++i) {
        const OutputPlace& place = outputs[i];
        if (place.width <= 0 || place.height <= 0) {
            return false;
        }
        const int64_t scale = place.scale < 1 ? 1 : place.scale;
        const int64_t bufferWidth = place.width * scale;
        const int64_t bufferHeight = place.height * scale;
        if (bufferWidth > MaxSurfaceSide || bufferHeight > MaxSurfaceSide) {
            return false;
        }
        const int64_t block = BlockOfOutput(static_cast<int>(scale), pixelScale);
        const int64_t x = DivideDown(place.x * scale, block);
        const int64_t y = DivideDown(place.y * scale, block);
        // Rounded up so that a partly filled last block still gets a frame pixel: 1366 buffer
        // pixels at block 4 take 342.
        const int64_t endX = x + (bufferWidth + block - 1) / block;
        const int64_t endY = y + (bufferHeight + block - 1) / block;
        // The first output sets all four edges; starting from 0 would stretch the frame to the
        // layout's origin even when no output lies there.
        if (i == 0 || x < left) {
            left = x;
        }
        if (i == 0 || y < top) {
            top = y;
        }
        if (i == 0 || endX > right) {
            right = endX;
        }
        if (i == 0 || endY > bottom) {
            bottom = endY;
        }
    }
    if (right - left > MaxSurfaceSide || bottom - top > MaxSurfaceSide) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const OutputPlace& place = outputs[i];
        const int scale = place.scale < 1 ? 1 : place.scale;
        SurfacePart& part = parts[i];
        part.bufferWidth = place.width * scale;
        part.bufferHeight = place.height * scale;
        part.block = BlockOfOutput(scale, pixelScale);
        // Subtracting left puts the leftmost output at 0, also when its layout corner is negative:
        // with left -480, an output at 0 lands at 480.
        part.frame.x =
            static_cast<int>(DivideDown(static_cast<int64_t>(place.x) * scale, part.block) - left);
        part.frame.y =
            static_cast<int>(DivideDown(static_cast<int64_t>(place.y) * scale, part.block) - top);
        part.frame.width = (part.bufferWidth + part.block - 1) / part.block;
        part.frame.height = (part.bufferHeight + part.block - 1) / part.block;
    }
    frameWidth = static_cast<int>(right - left);
    frameHeight = static_cast<int>(bottom - top);
    return true;
}

} // namespace wayland

#include "show/Display.h"

#include "image/DibImage.h"
#include "show/Bursts.h"
#include "show/Random.h"
#include "show/Stars.h"
#include "show/Surface.h"
#include "show/Trails.h"

int16_t g_screenWidth = 0;
int16_t g_screenHeight = 0;
DibImage g_frameBuffer;

namespace {

// The random part of a tick, the same whether or not the tick is drawn: about one tick in ten
// (values 0 to 3276 of the generator) launches a pattern.
void MaybeLaunch()
{
    if (RandUnit() < 0.1) {
        LaunchBurstPattern(static_cast<int>(RandUnit() * 20));
    }
}

} // namespace

int StartDisplay(int width, int height, uint32_t seed)
{
    g_screenWidth = static_cast<int16_t>(width);
    g_screenHeight = static_cast<int16_t>(height);
    rng::srand(seed);
    const int created = g_frameBuffer.Create(g_screenWidth, g_screenHeight, 24);
    ClearStarTable();
    return created;
}

void ComposeFrame()
{
    const int height = g_screenHeight;
    const int width = g_screenWidth;
    g_frameBuffer.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
    MaybeLaunch();
    StepAndDrawStars(&g_frameBuffer);
}

void AdvanceFrame()
{
    MaybeLaunch();
    StepStars();
}

void StopDisplay()
{
    g_frameBuffer.Release();
}

DisplayFrame CurrentFrame()
{
    // Read only: the writable store would cost the next frame its lit-tile clear.
    const DibImage& frame = g_frameBuffer;
    if (frame.Pixels() == nullptr) {
        return DisplayFrame{nullptr, 0, 0, 0, nullptr, 0, 0, 0, 0};
    }
    return DisplayFrame{frame.Pixels(),     frame.Width(),       frame.Height(),
                        frame.Stride(),     frame.LitTiles(),    DibImage::TileWidth,
                        DibImage::TileRows, frame.TileColumns(), frame.TileRowCount()};
}

#include "show/Frame.h"

#include "image/DibImage.h"
#include "show/Bursts.h"
#include "show/Random.h"
#include "show/Stars.h"
#include "show/Surface.h"
#include "show/Trails.h"

int16_t g_screenWidth = 0;
int16_t g_screenHeight = 0;
DibImage g_frameBuffer;

void StartDisplay(uint32_t seed)
{
    rng::srand(seed);
    // A failed creation is not an error here: the display then draws nothing, harmlessly.
    g_frameBuffer.Create(g_screenWidth, g_screenHeight, 24);
    ClearStarTable();
}

void ComposeFrame()
{
    const int height = g_screenHeight;
    const int width = g_screenWidth;
    g_frameBuffer.FillRect(0, 0, width - 1, height - 1, 0, 0, 0);
    // About one tick in ten: values 0 to 3276 of the generator launch.
    if (RandUnit() < 0.1) {
        LaunchBurstPattern(static_cast<int>(RandUnit() * 20));
    }
    StepAndDrawStars(&g_frameBuffer);
}

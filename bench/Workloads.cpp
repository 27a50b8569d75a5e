#include "bench/Workloads.h"

#include <cstring>

#include "image/DibImage.h"
#include "show/Bursts.h"
#include "show/Display.h"
#include "show/Stars.h"
#include "show/Surface.h"
#include "show/Trails.h"
#include "tests/oracle/Baseline.h"

namespace {

Star g_savedTable[MaxStars];

} // namespace

void PrepareSteady(int width, int height, uint32_t seed, int ticks)
{
    StartDisplay(width, height, seed);
    for (int i = 0; i < ticks; ++i) {
        ComposeFrame();
    }
}

void PrepareLiveStars(int width, int height, int liveStars)
{
    StartDisplay(width, height, 7);
    // Bursts of every special pattern in turn until the table is full; then slots are freed
    // from the top down to leave the count asked for.
    for (int pattern = 1; StarTable[MaxStars - 1].active == 0; pattern = pattern % 10 + 1) {
        LaunchBurstPattern(pattern);
    }
    for (int slot = MaxStars; slot > liveStars; --slot) {
        StarTable[slot - 1].active = 0;
    }
    // Steps 1 to 118 before the tick, so every star draws in it (lifetime is at least 91, but a
    // star that reaches its lifetime is simply freed: the mix stays realistic either way).
    for (int slot = 1; slot <= liveStars; ++slot) {
        Star& star = StarTable[slot - 1];
        star.lifetime = PathLength;
        star.step = 1 + (slot * 37) % 118;
        // The fade the trail would have had by now: one factor per disc drawn before.
        const int discsDrawn = star.step * (star.step - 1) / 2;
        for (int i = 0; i < discsDrawn; ++i) {
            star.trailRed *= TrailFade;
            star.trailGreen *= TrailFade;
            star.trailBlue *= TrailFade;
        }
    }
}

void SaveStarTable()
{
    std::memcpy(g_savedTable, StarTable, sizeof StarTable);
}

void RestoreStarTable()
{
    std::memcpy(StarTable, g_savedTable, sizeof StarTable);
}

void FastFrame()
{
    ComposeFrame();
}

void BaselineFrame()
{
    baseline::ComposeFrame();
}

void FastClearAndStep()
{
    g_frameBuffer.FillRect(0, 0, g_screenWidth - 1, g_screenHeight - 1, 0, 0, 0);
    StepAndDrawStars(&g_frameBuffer);
}

void BaselineClearAndStep()
{
    baseline::FillRect(g_frameBuffer, 0, 0, g_screenWidth - 1, g_screenHeight - 1, 0, 0, 0);
    baseline::StepAndDrawStars(&g_frameBuffer);
}

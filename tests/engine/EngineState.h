#pragma once

#include <cstdint>
#include <gtest/gtest.h>

#include "show/Random.h"
#include "show/Stars.h"
#include "show/Surface.h"

// The engine's state is process-wide; every test starts from an empty table on a known surface.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_screenWidth = 800;
        g_screenHeight = 600;
        ClearStarTable();
        rng::srand(1);
    }
};

// The first value that the generator gives after seeding with `seed`.
inline int FirstDraw(uint32_t seed)
{
    return static_cast<int>(((seed * 214013u + 2531011u) >> 16) & 0x7FFF);
}

// A seed whose first draw is `value`.
inline uint32_t SeedForFirstDraw(int value)
{
    uint32_t seed = 0;
    while (FirstDraw(seed) != value) {
        ++seed;
    }
    return seed;
}

// How many draws the engine took since seeding with `seed`: the generator is replayed from the
// seed until its next values match what the engine's source gives now. Consumes those values.
inline int DrawsTakenSince(uint32_t seed)
{
    int next[4];
    for (int& v : next) {
        v = rng::rand();
    }
    uint32_t state = seed;
    for (int taken = 0; taken < 100000; ++taken) {
        uint32_t probe = state;
        bool match = true;
        for (int v : next) {
            probe = probe * 214013u + 2531011u;
            match = match && static_cast<int>((probe >> 16) & 0x7FFF) == v;
        }
        if (match) {
            return taken;
        }
        state = state * 214013u + 2531011u;
    }
    return -1;
}

inline int LiveStars()
{
    int live = 0;
    for (const Star& star : StarTable) {
        live += star.active;
    }
    return live;
}

#pragma once

#include <cstdint>

// The states the benchmarks time the frame in. Each one sets g_screenWidth, g_screenHeight and
// g_frameBuffer to the given size first.

// The display as it runs: seeded, then ticks frames so the star table holds its usual mix.
void PrepareSteady(int width, int height, uint32_t seed, int ticks);

// Exactly liveStars live stars (0 to MaxStars) from ordinary bursts, their steps spread over the
// whole life and their trail colours faded to match.
void PrepareLiveStars(int width, int height, int liveStars);

// Copies the star table aside and back, so a workload that a tick would change can be repeated.
void SaveStarTable();
void RestoreStarTable();

// One tick, either implementation: clear, maybe launch, step and draw.
using FrameFunction = void (*)();
void FastFrame();
void BaselineFrame();

// The floor: the clear and the walk over the table, with nothing live and nothing launched.
void FastClearAndStep();
void BaselineClearAndStep();

// The frame benchmarks, registered from main once the tick divisor (--quick) is known.
extern int g_tickDivisor;
void RegisterFrameBenchmarks();
// The goals' steady frames at 640x480, 1920x1080 and 3840x2160, both paths, each repeated.
void RegisterGoalBenchmarks(int repetitions);

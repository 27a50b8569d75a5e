/*
 * A linear congruential generator over one shared 32-bit state: each draw advances it and yields
 * 15 bits, scaled into [0, 1).
 */
#include "show/Random.h"

namespace {
uint32_t g_randomState = 0;
constexpr double RandomScale = 3.0517578125e-05; // 2^-15, exact
} // namespace

namespace rng {

void srand(uint32_t seed)
{
    g_randomState = seed;
}

int rand()
{
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<int>((g_randomState >> 16) & 0x7FFF);
}

} // namespace rng

double RandUnit()
{
    return rng::rand() * RandomScale;
}

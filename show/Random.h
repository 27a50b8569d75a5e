#pragma once

#include <cstdint>

// The display's one random source: a 15-bit linear congruential generator with a 32-bit state.
// It lives in its own namespace so that its two calls can carry the names of the C library's
// generator, whose interface it has, without colliding with it: the display never uses that one.
namespace rng {
void srand(uint32_t seed);
int rand(); // 0 to 32767
} // namespace rng

// n / 32768 for the next generator value n: the multiples of 1/32768 from 0 to 32767/32768.
double RandUnit();

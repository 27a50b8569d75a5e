// Prints the engine's sine and cosine as exact bits, for a reference of higher precision to
// judge: with no arguments for every angle a star can be launched at (the launch draws
// (n/32768 - 0.5) x 180 degrees, n = 0 to 32767), otherwise for the doubles given in C's
// hexadecimal notation. One line per angle: angle, sine and cosine as 16 hex digits each.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "show/Geometry.h"
#include "show/Trig.h"

namespace {

uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Print(double angle)
{
    double sine;
    double cosine;
    SineCosine(angle, sine, cosine);
    std::printf("%016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", Bits(angle), Bits(sine),
                Bits(cosine));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            Print(std::strtod(argv[i], nullptr));
        }
        return 0;
    }
    // The launch angles exactly as a launch computes them, one per 15-bit random value.
    for (int n = 0; n < 32768; ++n) {
        Print(DegToRad((n * 3.0517578125e-05 - 0.5) * 180));
    }
    return 0;
}

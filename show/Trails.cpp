#include "show/Trails.h"

#include <cstdint>
#include <cstring>

#include "image/DibImage.h"
#include "show/Stars.h"

namespace {

// A hint to start loading memory that is about to be read; nothing where the compiler has none.
inline void Prefetch(const void* address)
{
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// The table is 2 MB and the frame buffer passes through the caches between ticks, so the
// records are fetched ahead: the two ends of the record after next (its active flag and its
// step), and the newest path points of the next one, where its trail starts.
inline void PrefetchAhead(int slot)
{
    if (slot + 2 < MaxStars) {
        const Star& later = StarTable[slot + 2];
        Prefetch(&later.active);
        Prefetch(&later.step);
    }
    if (slot + 1 < MaxStars) {
        const Star& next = StarTable[slot + 1];
        if (next.active == 1 && next.step >= 0 && next.step < PathLength) {
            Prefetch(&next.pathX[next.step]);
            Prefetch(&next.pathY[next.step]);
        }
    }
}

// The fade of a trail's points from point `from` down to point 1, one factor each in the order
// the points are drawn: the products are rounded after every factor, so no power may stand in.
inline void FadeTrail(int from, double& trailRed, double& trailGreen, double& trailBlue)
{
    for (int i = from; i >= 1; --i) {
        trailRed *= TrailFade;
        trailGreen *= TrailFade;
        trailBlue *= TrailFade;
    }
}

// The fade checkpoints: after step s a trail launched with integer colour c (0 to 255) holds c
// faded s (s + 1) / 2 times, one factor per disc of steps 1 to s. FadeCheckpoints[c][s] is that
// value, made by the very chain of multiplications the fades are, so a step whose colour is
// the checkpoint of the step before takes its new colour from here, the same double.
constexpr int LaunchColours = 256;
double FadeCheckpoints[LaunchColours][PathLength + 1];
bool g_checkpointsMade = false;

void MakeFadeCheckpoints()
{
    for (int c = 0; c < LaunchColours; ++c) {
        double colour = c;
        FadeCheckpoints[c][0] = colour;
        for (int step = 1; step <= PathLength; ++step) {
            for (int i = 0; i < step; ++i) {
                colour *= TrailFade;
            }
            FadeCheckpoints[c][step] = colour;
        }
    }
    g_checkpointsMade = true;
}

inline uint64_t Bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Fades one trail colour by the step a star has just taken: from the table when the colour is
// the checkpoint of the step before, bit for bit (so that a -0.0 or a NaN written by hand is
// never taken for one), else factor by factor.
inline double FadeByStep(double colour, int launch, int step)
{
    if (static_cast<unsigned>(launch) < LaunchColours && step >= 1 && step <= PathLength) {
        const double* checkpoints = FadeCheckpoints[launch];
        if (Bits(colour) == Bits(checkpoints[step - 1])) {
            return checkpoints[step];
        }
    }
    for (int i = step; i >= 1; --i) {
        colour *= TrailFade;
    }
    return colour;
}

// Moves a live star one step on; false when that ends its life, and the star is freed.
inline bool TakeStep(Star& star)
{
    ++star.step;
    if (star.step >= star.lifetime) {
        star.active = 0;
        return false;
    }
    return true;
}

// Draws the trail points from the newest down, fading the colour after each, until the colour
// has faded to nothing; returns the number of the point it stopped at (0 when all were drawn),
// whose fade and that of every older point are still due. Points share a radius in runs of
// PathRunLength: a run whose box lies wholly off the image only fades; any other tests its
// points against the image's bounds widened by that radius, one unsigned comparison per axis,
// as AddDisc does.
int DrawTrail(DibImage* image, const Star& star, double& trailRed, double& trailGreen,
              double& trailBlue)
{
    const int width = image->Width();
    const int height = image->Height();
    int i = star.step;
    while (i >= 1) {
        const int radius = i / PathRunLength;
        const int runEnd = radius > 0 ? radius * PathRunLength : 1;
        const PathBox& box = star.runBox[radius];
        if (box.right + radius < 0 || box.left - radius > width - 1 || box.bottom + radius < 0 ||
            box.top - radius > height - 1) {
            // No disc of the run meets the image; the colour still fades once per point.
            FadeTrail(i - runEnd + 1, trailRed, trailGreen, trailBlue);
            i = runEnd - 1;
            continue;
        }
        const auto spanX = static_cast<unsigned>(width - 1 + 2 * radius);
        const auto spanY = static_cast<unsigned>(height - 1 + 2 * radius);
        for (; i >= runEnd; --i) {
            const int red = static_cast<int>(trailRed);
            const int green = static_cast<int>(trailGreen);
            const int blue = static_cast<int>(trailBlue);
            // The fade only ever brings a colour closer to 0, so once all three truncate to 0
            // every older disc of this trail adds nothing either.
            if ((red | green | blue) == 0) {
                return i;
            }
            const int x = star.pathX[i - 1];
            const int y = star.pathY[i - 1];
            if (static_cast<unsigned>(x + radius) <= spanX &&
                static_cast<unsigned>(y + radius) <= spanY) {
                image->AddDisc(x, y, radius, red, green, blue);
            }
            trailRed *= TrailFade;
            trailGreen *= TrailFade;
            trailBlue *= TrailFade;
        }
    }
    return 0;
}

} // namespace

void StepAndDrawStars(DibImage* image)
{
    for (int slot = 0; slot < MaxStars; ++slot) {
        Star& star = StarTable[slot];
        PrefetchAhead(slot);
        if (star.active != 1 || !TakeStep(star)) {
            continue;
        }
        // Newest point first; the stored colour fades after every disc, drawn or clipped, so a
        // trail dims toward its old end and the whole trail darkens over the star's life.
        double trailRed = star.trailRed;
        double trailGreen = star.trailGreen;
        double trailBlue = star.trailBlue;
        const int undrawn = DrawTrail(image, star, trailRed, trailGreen, trailBlue);
        // The skipped discs still take their fade.
        FadeTrail(undrawn, trailRed, trailGreen, trailBlue);
        star.trailRed = trailRed;
        star.trailGreen = trailGreen;
        star.trailBlue = trailBlue;
        const int red = star.headRed - star.step;
        const int green = star.headGreen - star.step;
        const int blue = star.headBlue - star.step;
        image->AddDisc(star.pathX[star.step - 1], star.pathY[star.step - 1], 1, red > 0 ? red : 0,
                       green > 0 ? green : 0, blue > 0 ? blue : 0);
    }
}

void StepStars()
{
    if (!g_checkpointsMade) {
        MakeFadeCheckpoints();
    }
    for (Star& star : StarTable) {
        if (star.active != 1 || !TakeStep(star)) {
            continue;
        }
        star.trailRed = FadeByStep(star.trailRed, star.launchRed, star.step);
        star.trailGreen = FadeByStep(star.trailGreen, star.launchGreen, star.step);
        star.trailBlue = FadeByStep(star.trailBlue, star.launchBlue, star.step);
    }
}

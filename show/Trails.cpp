#include "show/Trails.h"

#include <cstdint>
#include <cstring>

#include "image/ByteAdds.h"
#include "image/DibImage.h"
#include "image/InsideDisc.h"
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

// Whether a run's box, widened by its radius, misses the image: then none of its discs meets it.
inline bool RunOffImage(const PathBox& box, int radius, int width, int height)
{
    return box.right + radius < 0 || box.left - radius > width - 1 || box.bottom + radius < 0 ||
           box.top - radius > height - 1;
}

// The discs of one run of a trail, all of radius Radius, from point i down to point runEnd,
// the colour faded after each; returns the point at which the colour had faded to nothing
// (its fade and that of every older point still due), or 0 when the run was drawn to its end.
// A disc in a byte colour that lies wholly inside the image is drawn right here, its colour
// made only when it changed, which the slow fade makes rare; every other disc that meets the
// image goes to AddDisc.
template <int Radius>
int DrawRun(DibImage* image, const Star& star, int i, int runEnd, double& trailRed,
            double& trailGreen, double& trailBlue)
{
    const int width = image->Width();
    const int height = image->Height();
    // A disc meets the image when x + Radius lies in 0 .. width - 1 + 2 Radius, and lies
    // wholly inside when x - Radius lies in 0 .. width - 1 - 2 Radius (the same for y); on a
    // surface narrower or lower than the disc none lies inside.
    const auto spanX = static_cast<unsigned>(width - 1 + 2 * Radius);
    const auto spanY = static_cast<unsigned>(height - 1 + 2 * Radius);
    const int roomX = width - 1 - 2 * Radius;
    const int roomY = height - 1 - 2 * Radius;
    const bool room = roomX >= 0 && roomY >= 0 && image->IsDrawable();
    ByteColour colour{}; // zeroed only so that the compiler sees it set before any use
    int colourKey = -1;  // the byte colour that colour holds, packed; -1 for none yet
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
        if constexpr (Radius == 0) {
            image->AddPixel(x, y, red, green, blue);
        } else if (room && static_cast<unsigned>(x - Radius) <= static_cast<unsigned>(roomX) &&
                   static_cast<unsigned>(y - Radius) <= static_cast<unsigned>(roomY) &&
                   IsByteColour(red, green, blue)) {
            const int key = red | green << 8 | blue << 16;
            if (key != colourKey) {
                MakeByteColour(colour, red, green, blue);
                colourKey = key;
            }
            image->AddInsideDisc<Radius>(x, y, colour);
        } else if (static_cast<unsigned>(x + Radius) <= spanX &&
                   static_cast<unsigned>(y + Radius) <= spanY) {
            image->AddDisc(x, y, Radius, red, green, blue);
        }
        trailRed *= TrailFade;
        trailGreen *= TrailFade;
        trailBlue *= TrailFade;
    }
    return 0;
}

// Draws the trail points from the newest down, fading the colour after each, until the colour
// has faded to nothing; returns the number of the point it stopped at (0 when all were drawn),
// whose fade and that of every older point are still due. Points share a radius in runs of
// PathRunLength: a run whose box lies wholly off the image only fades, and each other run is
// drawn by the DrawRun of its radius.
//
// When the caller takes the trail's last colour from the checkpoints (checkpointed), no fade
// is due after the last disc that can be drawn: the trail stops at the first run from which
// every older run lies off the image.
int DrawTrail(DibImage* image, const Star& star, double& trailRed, double& trailGreen,
              double& trailBlue, bool checkpointed)
{
    static_assert(PathRuns == 4, "the runs have radii 0 to 3");
    const int width = image->Width();
    const int height = image->Height();
    int i = star.step;
    while (i >= 1) {
        const int radius = i / PathRunLength;
        const int runEnd = radius > 0 ? radius * PathRunLength : 1;
        if (RunOffImage(star.runBox[radius], radius, width, height)) {
            if (checkpointed) {
                int older = radius - 1;
                while (older >= 0 && RunOffImage(star.runBox[older], older, width, height)) {
                    --older;
                }
                if (older < 0) {
                    return runEnd;
                }
            }
            // No disc of the run meets the image; the colour still fades once per point.
            FadeTrail(i - runEnd + 1, trailRed, trailGreen, trailBlue);
            i = runEnd - 1;
            continue;
        }
        int stop;
        switch (radius) {
        case 0:
            stop = DrawRun<0>(image, star, i, runEnd, trailRed, trailGreen, trailBlue);
            break;
        case 1:
            stop = DrawRun<1>(image, star, i, runEnd, trailRed, trailGreen, trailBlue);
            break;
        case 2:
            stop = DrawRun<2>(image, star, i, runEnd, trailRed, trailGreen, trailBlue);
            break;
        default:
            stop = DrawRun<3>(image, star, i, runEnd, trailRed, trailGreen, trailBlue);
            break;
        }
        if (stop != 0) {
            return stop;
        }
        i = runEnd - 1;
    }
    return 0;
}

// The head: a disc of radius 1 in the head colour dimmed by the step, inline as the trail's
// when it lies inside in a byte colour.
inline void DrawHead(DibImage* image, const Star& star)
{
    const int red = star.headRed - star.step > 0 ? star.headRed - star.step : 0;
    const int green = star.headGreen - star.step > 0 ? star.headGreen - star.step : 0;
    const int blue = star.headBlue - star.step > 0 ? star.headBlue - star.step : 0;
    const int x = star.pathX[star.step - 1];
    const int y = star.pathY[star.step - 1];
    if ((red | green | blue) != 0 && image->IsDrawable() &&
        static_cast<unsigned>(x - 1) <= static_cast<unsigned>(image->Width() - 3) &&
        static_cast<unsigned>(y - 1) <= static_cast<unsigned>(image->Height() - 3) &&
        image->Width() >= 3 && image->Height() >= 3 && IsByteColour(red, green, blue)) {
        ByteColour colour;
        MakeByteColour(colour, red, green, blue);
        image->AddInsideDisc<1>(x, y, colour);
        return;
    }
    image->AddDisc(x, y, 1, red, green, blue);
}

// Whether all three trail colours are the checkpoints of the step before the one just taken,
// so that the table gives the colours after this step's fades.
inline bool AtCheckpoints(const Star& star)
{
    const int step = star.step;
    if (step < 1 || step > PathLength ||
        static_cast<unsigned>(star.launchRed) >= static_cast<unsigned>(LaunchColours) ||
        static_cast<unsigned>(star.launchGreen) >= static_cast<unsigned>(LaunchColours) ||
        static_cast<unsigned>(star.launchBlue) >= static_cast<unsigned>(LaunchColours)) {
        return false;
    }
    return Bits(star.trailRed) == Bits(FadeCheckpoints[star.launchRed][step - 1]) &&
           Bits(star.trailGreen) == Bits(FadeCheckpoints[star.launchGreen][step - 1]) &&
           Bits(star.trailBlue) == Bits(FadeCheckpoints[star.launchBlue][step - 1]);
}

} // namespace

void StepAndDrawStars(DibImage* image)
{
    if (!g_checkpointsMade) {
        MakeFadeCheckpoints();
    }
    for (int slot = 0; slot < MaxStars; ++slot) {
        Star& star = StarTable[slot];
        PrefetchAhead(slot);
        if (star.active != 1 || !TakeStep(star)) {
            continue;
        }
        // Newest point first; the stored colour fades after every disc, drawn or clipped, so a
        // trail dims toward its old end and the whole trail darkens over the star's life.
        const bool checkpointed = AtCheckpoints(star);
        double trailRed = star.trailRed;
        double trailGreen = star.trailGreen;
        double trailBlue = star.trailBlue;
        const int undrawn = DrawTrail(image, star, trailRed, trailGreen, trailBlue, checkpointed);
        if (checkpointed) {
            star.trailRed = FadeCheckpoints[star.launchRed][star.step];
            star.trailGreen = FadeCheckpoints[star.launchGreen][star.step];
            star.trailBlue = FadeCheckpoints[star.launchBlue][star.step];
        } else {
            // The skipped discs still take their fade.
            FadeTrail(undrawn, trailRed, trailGreen, trailBlue);
            star.trailRed = trailRed;
            star.trailGreen = trailGreen;
            star.trailBlue = trailBlue;
        }
        DrawHead(image, star);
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

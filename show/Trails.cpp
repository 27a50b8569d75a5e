#include "show/Trails.h"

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

} // namespace

void StepAndDrawStars(DibImage* image)
{
    for (int slot = 0; slot < MaxStars; ++slot) {
        Star& star = StarTable[slot];
        PrefetchAhead(slot);
        if (star.active != 1) {
            continue;
        }
        ++star.step;
        if (star.step >= star.lifetime) {
            star.active = 0;
            continue;
        }
        // Newest point first; the stored colour fades after every disc, drawn or clipped, so a
        // trail dims toward its old end and the whole trail darkens over the star's life.
        double trailRed = star.trailRed;
        double trailGreen = star.trailGreen;
        double trailBlue = star.trailBlue;
        int i = star.step;
        for (; i >= 1; --i) {
            const int red = static_cast<int>(trailRed);
            const int green = static_cast<int>(trailGreen);
            const int blue = static_cast<int>(trailBlue);
            // The fade only ever brings a colour closer to 0, so once all three truncate to 0
            // every older disc of this trail adds nothing either.
            if ((red | green | blue) == 0) {
                break;
            }
            image->AddDisc(star.pathX[i - 1], star.pathY[i - 1], i / 30, red, green, blue);
            trailRed *= TrailFade;
            trailGreen *= TrailFade;
            trailBlue *= TrailFade;
        }
        // The skipped discs still take their fade, one factor each, in the same order.
        for (; i >= 1; --i) {
            trailRed *= TrailFade;
            trailGreen *= TrailFade;
            trailBlue *= TrailFade;
        }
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

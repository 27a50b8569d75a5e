#include "show/Trails.h"

#include "image/DibImage.h"
#include "show/Stars.h"

void StepAndDrawStars(DibImage* image)
{
    for (Star& star : StarTable) {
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
        for (int i = star.step; i >= 1; --i) {
            image->AddDisc(star.pathX[i - 1], star.pathY[i - 1], i / 30,
                           static_cast<int>(star.trailRed), static_cast<int>(star.trailGreen),
                           static_cast<int>(star.trailBlue));
            star.trailRed *= TrailFade;
            star.trailGreen *= TrailFade;
            star.trailBlue *= TrailFade;
        }
        const int red = star.headRed - star.step;
        const int green = star.headGreen - star.step;
        const int blue = star.headBlue - star.step;
        image->AddDisc(star.pathX[star.step - 1], star.pathY[star.step - 1], 1, red > 0 ? red : 0,
                       green > 0 ? green : 0, blue > 0 ? blue : 0);
    }
}

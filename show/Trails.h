#pragma once

class DibImage;

constexpr double TrailFade = 0.999;

// Advances every live star one step, frees those whose life is over and draws the others as a
// fading trail of discs with a dimming head.
void StepAndDrawStars(DibImage* image);

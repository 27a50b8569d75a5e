#pragma once

class DibImage;

constexpr double TrailFade = 0.999;

// Advances every live star one step, frees those whose life is over and draws the others as a
// fading trail of discs with a dimming head.
void StepAndDrawStars(DibImage* image);

// The same step without drawing: every live star advances, those whose life is over are freed,
// and each trail colour takes the fade of every disc it would have drawn, one factor at a time.
void StepStars();

#pragma once

class DibImage;

// The first, straightforward drawing path of the display, kept as it was written: the oracle
// that the differential tests hold the fast paths to, and the yardstick the benchmarks measure
// them against. It draws into an ordinary DibImage through its public accessors and keeps its
// own row coverage table, so both paths can run side by side in one process.
namespace baseline {

int AddPixel(DibImage& image, int x, int y, int red, int green, int blue);
void FillSpan(DibImage& image, int x1, int x2, int y, int red, int green, int blue);
void AddSpan(DibImage& image, int x1, int x2, int y, int red, int green, int blue);
void FillRect(DibImage& image, int x1, int y1, int x2, int y2, int red, int green, int blue);
void AddDisc(DibImage& image, int cx, int cy, int radius, int red, int green, int blue);

// The trail renderer over the shared StarTable, drawing through the discs above.
void StepAndDrawStars(DibImage* image);

// The step without drawing over the shared StarTable: every trail colour faded one factor per
// disc the tick would have drawn.
void StepStars();

// One tick on g_frameBuffer as the display first did it: clear, maybe launch, step and draw.
void ComposeFrame();

} // namespace baseline

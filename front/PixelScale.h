#pragma once

// The whole pixel scale a front end draws at on a screen of `dpi` dots per inch, where the
// user has not fixed one: the whole number nearest to dpi / 96, a tie rounding up, and at
// least 1. 150 % (144) gives 2: as a ratio, 1.5 lies nearer to 2 (a factor 1.33 away) than to
// 1 (a factor 1.5 away).
int PixelScale(int dpi);

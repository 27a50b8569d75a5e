#pragma once

// Launches the bursts of pattern 0 to 19 (0 launches nothing, 11 to 19 the default pattern).
void LaunchBurstPattern(int pattern);

// One of five colour schemes with random brightness; always four random draws.
void PickBurstColour(int& red, int& green, int& blue);

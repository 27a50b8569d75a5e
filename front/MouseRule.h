#pragma once

#include <cstdint>

// When a mouse move ends a full-screen show: the same rule for the Windows saver and the
// browser page, so that both forgive the same small jolts of a desk.

// The rule for one move to the pointer position (pointerX, pointerY), counted in moveCount
// (wrapping from 65535 to 0). The first six moves after the count was zeroed are ignored: a
// window that appears, and a cursor put back, produce a few of them. After that a move ends
// the show (1) when it is more than 3 pixels from the saved position on both axes. Each
// distance is judged on the low 16 bits of its absolute value, read with a sign, as the
// Windows saver has always judged its 16-bit message coordinates. Defined for every argument:
// the distances are computed without overflow.
int MouseMoveCloses(int32_t savedX, int32_t savedY, uint16_t pointerX, uint16_t pointerY,
                    uint16_t& moveCount);

#include "web/Schedule.h"

#include <cmath>

namespace web {

TickClock StartClock(double nowMs, int64_t lastTick)
{
    return TickClock{nowMs, 0, lastTick};
}

int64_t LastTickOf(double requested)
{
    if (!(requested >= 0)) {
        return -1;
    }
    // 2^63: the first double past INT64_MAX, whose conversion would be undefined.
    if (requested >= 9223372036854775808.0) {
        return INT64_MAX;
    }
    return static_cast<int64_t>(requested);
}

TickPlan PlanTicks(TickClock& clock, double nowMs)
{
    const double elapsed = std::floor((nowMs - clock.startMs) / TickPeriodMs);
    // Compared as doubles: a clock far in the past (or NaN) must not overflow the conversion.
    double due = elapsed - static_cast<double>(clock.ticks);
    if (!(due > 0)) {
        return TickPlan{0, 0};
    }
    if (due > MaxTicksPerFrame) {
        due = MaxTicksPerFrame;
        clock.startMs = nowMs - static_cast<double>(clock.ticks + MaxTicksPerFrame) * TickPeriodMs;
    }
    int64_t count = static_cast<int64_t>(due);
    if (clock.lastTick >= 0 && clock.ticks + count > clock.lastTick) {
        count = clock.lastTick - clock.ticks;
        if (count <= 0) {
            return TickPlan{0, 0};
        }
    }
    clock.ticks += count;
    return TickPlan{static_cast<int>(count - 1), 1};
}

void ResumeClock(TickClock& clock, double nowMs)
{
    clock.startMs = nowMs - static_cast<double>(clock.ticks) * TickPeriodMs;
}

} // namespace web

#pragma once

#include <cstddef>
#include <cstring>

#include "image/DibImage.h"

// Index of the first byte in which the two stores differ, or -1 when they are identical
// (padding included). Images of different shapes never compare equal.
inline long FirstDifference(const DibImage& a, const DibImage& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Stride() != b.Stride()) {
        return 0;
    }
    if (a.Pixels() == nullptr || b.Pixels() == nullptr) {
        return a.Pixels() == b.Pixels() ? -1 : 0;
    }
    const size_t bytes = static_cast<size_t>(a.Stride()) * static_cast<size_t>(a.Height());
    if (std::memcmp(a.Pixels(), b.Pixels(), bytes) == 0) {
        return -1;
    }
    for (size_t i = 0; i < bytes; ++i) {
        if (a.Pixels()[i] != b.Pixels()[i]) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

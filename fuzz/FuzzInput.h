#pragma once

#include <cstddef>
#include <cstdint>

// The fuzzer's bytes read front to back as the values of one run. Once they are used up every
// value is 0, so that any input, the empty one included, is a whole run.
struct FuzzInput {
    const uint8_t* data;
    size_t size;

    bool Empty() const { return size == 0; }

    uint8_t TakeByte()
    {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }

    // Any 32-bit value, little-endian: libFuzzer's own choices (0, -1, INT_MIN, INT_MAX, ...)
    // land here whole.
    int32_t TakeInt()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(TakeByte()) << (8 * i);
        }
        return static_cast<int32_t>(value);
    }
};

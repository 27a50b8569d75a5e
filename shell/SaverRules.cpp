#include "shell/SaverRules.h"

#include <cstring>

#include "front/SurfaceLimit.h"

namespace {

struct SaverSwitch {
    char text[3];
    SaverMode mode;
};

// Searched in this order; the first entry found anywhere in the command line wins, so
// "/s /c" configures.
const SaverSwitch SaverSwitches[] = {
    {"-c", Configure},      {"-C", Configure},      {"/c", Configure},      {"/C", Configure},
    {"-p", Preview},        {"-P", Preview},        {"/p", Preview},        {"/P", Preview},
    {"-s", FullScreen},     {"-S", FullScreen},     {"/s", FullScreen},     {"/S", FullScreen},
    {"-a", ChangePassword}, {"-A", ChangePassword}, {"/a", ChangePassword}, {"/A", ChangePassword},
};

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int32_t ReadSwitchNumber(const char* text)
{
    while (IsSpace(*text)) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10u + static_cast<uint32_t>(*text - '0');
    }
    if (negative) {
        value = 0u - value;
    }
    // Two's complement without relying on the conversion of an out-of-range unsigned value.
    return value <= 0x7FFFFFFFu ? static_cast<int32_t>(value) : -static_cast<int32_t>(~value) - 1;
}

int FindSaverSwitch(const char* commandLine, SaverMode& modeOut, int32_t& numberOut)
{
    for (const SaverSwitch& entry : SaverSwitches) {
        const char* found = strstr(commandLine, entry.text);
        if (found != nullptr) {
            modeOut = entry.mode;
            numberOut = ReadSwitchNumber(found + 2);
            return 0;
        }
    }
    return 1;
}

int16_t SurfaceDimension(int64_t pixels)
{
    if (pixels < 0) {
        return 0;
    }
    return static_cast<int16_t>(pixels > MaxSurfaceSide ? MaxSurfaceSide : pixels);
}

int PixelScale(int dpi)
{
    if (dpi < 96) {
        return 1;
    }
    // dpi / 96 rounded, a tie upward, without passing through a fraction.
    return static_cast<int>((static_cast<int64_t>(dpi) + 48) / 96);
}

int PlanChangedBands(const unsigned char* litNow, const unsigned char* litBefore, int columns,
                     int rows, TileBand* bands)
{
    int count = 0;
    for (int row = 0; row < rows; ++row) {
        const unsigned char* now = litNow + static_cast<size_t>(row) * columns;
        const unsigned char* before = litBefore + static_cast<size_t>(row) * columns;
        int first = 0;
        while (first < columns && now[first] == 0 && before[first] == 0) {
            ++first;
        }
        if (first == columns) {
            continue;
        }
        int last = columns - 1;
        while (now[last] == 0 && before[last] == 0) {
            --last;
        }
        TileBand* previous = count > 0 ? &bands[count - 1] : nullptr;
        if (previous != nullptr && previous->firstRow + previous->rowCount == row &&
            previous->firstColumn == first && previous->columnCount == last - first + 1) {
            ++previous->rowCount;
            continue;
        }
        bands[count++] = TileBand{row, 1, first, last - first + 1};
    }
    return count;
}

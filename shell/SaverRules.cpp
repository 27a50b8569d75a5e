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

// Mouse moves ignored after creation or a refused close: the window's own appearance and the
// cursor being put back produce a few of them.
constexpr uint16_t IgnoredMouseMoves = 6;
// A move closes only when it is further than this from the saved position on both axes.
constexpr int32_t MouseSlack = 3;

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The low 16 bits of |saved - pointer|, read with a sign. The difference is exact in 64 bits.
int32_t AxisDistance(int32_t saved, uint16_t pointer)
{
    int64_t distance = static_cast<int64_t>(saved) - pointer;
    if (distance < 0) {
        distance = -distance;
    }
    const int32_t low = static_cast<int32_t>(distance & 0xFFFF);
    return low >= 0x8000 ? low - 0x10000 : low;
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

int MouseMoveCloses(int32_t savedX, int32_t savedY, uint16_t pointerX, uint16_t pointerY,
                    uint16_t& moveCount)
{
    ++moveCount;
    if (moveCount <= IgnoredMouseMoves) {
        return 0;
    }
    if (AxisDistance(savedX, pointerX) <= MouseSlack) {
        return 0;
    }
    if (AxisDistance(savedY, pointerY) <= MouseSlack) {
        return 0;
    }
    return 1;
}

int PasswordSettingInUse(int isText, const unsigned char* data, uint32_t size)
{
    if (!isText) {
        if (size > 4) {
            return 0;
        }
        uint32_t number = 0;
        for (uint32_t i = 0; i < size; ++i) {
            number |= static_cast<uint32_t>(data[i]) << (8 * i);
        }
        return number != 0 ? 1 : 0;
    }
    uint32_t at = 0;
    while (at < size && IsSpace(static_cast<char>(data[at]))) {
        ++at;
    }
    if (at < size && (data[at] == '-' || data[at] == '+')) {
        ++at;
    }
    // The number is nonzero exactly when one of its digits is: no digit count can overflow.
    for (; at < size && data[at] >= '0' && data[at] <= '9'; ++at) {
        if (data[at] != '0') {
            return 1;
        }
    }
    return 0;
}

int16_t SurfaceDimension(int64_t pixels)
{
    if (pixels < 0) {
        return 0;
    }
    return static_cast<int16_t>(pixels > MaxSurfaceSide ? MaxSurfaceSide : pixels);
}

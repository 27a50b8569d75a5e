#include "shell/SaverRules.h"

#include <cstring>

#include "front/SurfaceLimit.h"

namespace {

struct SaverSwitch {
    // Two characters and the NUL that strstr needs.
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
        // Unsigned negation wraps without undefined behaviour: "-5" becomes 0xFFFFFFFB, whose
        // complement 4 gives -4 - 1 = -5 below.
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
            // Skips the two switch characters, so "/p123" and "/p 123" both give 123.
            numberOut = ReadSwitchNumber(found + 2);
            return 0;
        }
    }
    return 1;
}

int PasswordSettingInUse(int isText, const unsigned char* data, uint32_t size)
{
    if (!isText) {
        // A number of any width, in either byte order, is nonzero exactly when one of its
        // bytes is.
        for (uint32_t i = 0; i < size; ++i) {
            if (data[i] != 0) {
                return 1;
            }
        }
        return 0;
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
    // The limit is applied in 64 bits, before the narrowing could change the value.
    return static_cast<int16_t>(pixels > MaxSurfaceSide ? MaxSurfaceSide : pixels);
}

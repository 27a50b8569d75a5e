#include "x11/PixelSize.h"

#include <cstdint>

#include "front/PixelScale.h"
#include "x11/Options.h"

namespace {

constexpr uint64_t MaxDpi = 100000;

} // namespace

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool ReadDpiResource(const char* text, int& dpi)
{
    const char* c = text;
    while (IsBlank(*c)) {
        ++c;
    }
    bool negative = false;
    if (*c == '+' || *c == '-') {
        negative = *c == '-';
        ++c;
    }
    // The significant digits, without the leading zeros, and where the point falls among them.
    char digits[24];
    int count = 0;
    int point = 0; // digits before the point
    bool anyDigit = false;
    bool seenPoint = false;
    for (;; ++c) {
        if (*c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (!IsDigit(*c)) {
            break;
        }
        anyDigit = true;
        if (count == 0 && *c == '0') {
            point -= seenPoint ? 1 : 0;
            continue;
        }
        // Past the first few digits none changes the rounding of a value that fits: the
        // count before the point is still kept.
        if (count < static_cast<int>(sizeof digits)) {
            digits[count++] = *c;
        }
        point += seenPoint ? 0 : 1;
    }
    if (!anyDigit) {
        return false;
    }
    if (*c == 'e' || *c == 'E') {
        ++c;
        bool down = false;
        if (*c == '+' || *c == '-') {
            down = *c == '-';
            ++c;
        }
        if (!IsDigit(*c)) {
            return false;
        }
        int exponent = 0;
        for (; IsDigit(*c); ++c) {
            exponent = exponent < 1000 ? exponent * 10 + (*c - '0') : exponent;
        }
        point += down ? -exponent : exponent;
    }
    while (IsBlank(*c)) {
        ++c;
    }
    if (*c != '\0' || point > 6) {
        return false;
    }
    // Rounded half up: the first digit after the point decides.
    uint64_t whole = 0;
    for (int i = 0; i < point; ++i) {
        whole = whole * 10 + static_cast<uint64_t>(i < count ? digits[i] - '0' : 0);
    }
    if (point >= 0 && point < count && digits[point] >= '5') {
        ++whole;
    }
    if (negative || whole == 0 || whole > MaxDpi) {
        return false;
    }
    dpi = static_cast<int>(whole);
    return true;
}

int MonitorDpi(int pixels, int millimetres)
{
    if (pixels <= 0 || millimetres <= 0) {
        return 0;
    }
    // pixels / (millimetres / 25.4), rounded half up, in whole numbers.
    const int64_t tenthsOfInches = static_cast<int64_t>(millimetres) * 10;
    // Both sides are doubled so that adding one undoubled divisor adds a half. For 1920 pixels on
    // 508 mm this is (975360 + 5080) / 10160, which gives 96.
    const int64_t dpi =
        (static_cast<int64_t>(pixels) * 254 * 2 + tenthsOfInches) / (tenthsOfInches * 2);
    return dpi > static_cast<int64_t>(MaxDpi) ? static_cast<int>(MaxDpi) : static_cast<int>(dpi);
}

int AutoPixelSize(const char* xftDpi, int monitorPixels, int monitorMillimetres)
{
    int dpi = 0;
    if (xftDpi == nullptr || !ReadDpiResource(xftDpi, dpi)) {
        dpi = MonitorDpi(monitorPixels, monitorMillimetres);
    }
    const int size = PixelScale(dpi);
    return size > MaxScale ? MaxScale : size;
}

/*
 * Works out the display's pixel size from the screen's density. AutoPixelSize prefers the resource
 * text, falls back on the monitor's measurements when that is null or unreadable, and caps what
 * PixelScale returns.
 */
#include "x11/PixelSize.h"

#include <cstdint>
#include <cstring>

#include "front/Numbers.h"
#include "front/PixelScale.h"
#include "x11/Options.h"

namespace {

constexpr uint64_t MaxDpi = 100000;

} // namespace

bool ReadDpiResource(const char* text, int& dpi)
{
    const char* point = std::strchr(text, '.');
    const char* end = point != nullptr ? point : text + std::strlen(text);
    uint64_t whole = 0;
    if (!ReadDecimal(text, end, MaxDpi, whole)) {
        return false;
    }
    if (point != nullptr) {
        // At least one digit after the point, and only digits; the first decides the rounding.
        if (point[1] == '\0') {
            return false;
        }
        for (const char* c = point + 1; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9') {
                return false;
            }
        }
        // "144.5" becomes 145 and "96.49" stays 96.
        whole += point[1] >= '5' ? 1 : 0;
    }
    // Tested after rounding, which can carry the value past the limit.
    if (whole == 0 || whole > MaxDpi) {
        return false;
    }
    // Written only on success, so a failed read leaves the caller's value alone.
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

#include "front/ShownText.h"

#include <cstdio>
#include <cstring>

namespace {

// Characters the escaped form of byte c takes.
size_t EscapedLength(unsigned char c)
{
    if (c == '\n' || c == '\r' || c == '\t') {
        return 2;
    }
    return c < 0x20 || c == 0x7F ? 4 : 1;
}

// Appends the escaped form of c at out, which has room for it; returns the end.
char* PutEscaped(char* out, unsigned char c)
{
    if (c == '\n' || c == '\r' || c == '\t') {
        *out++ = '\\';
        *out++ = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
    } else if (c < 0x20 || c == 0x7F) {
        std::snprintf(out, 5, "\\x%02X", c);
        out += 4;
    } else {
        *out++ = static_cast<char>(c);
    }
    return out;
}

bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

ShownText ShowText(const char* text)
{
    ShownText shown;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    const size_t room = ShownTextSize - 1;
    size_t escaped = 0;
    for (size_t i = 0; i < length && escaped <= room; ++i) {
        escaped += EscapedLength(bytes[i]);
    }

    char* out = shown.text;
    if (escaped <= room) {
        for (size_t i = 0; i < length; ++i) {
            out = PutEscaped(out, bytes[i]);
        }
        *out = '\0';
        return shown;
    }

    // Too long: as much of the start and of the end as fits on either side of "...", each cut
    // made between whole escapes and outside a UTF-8 sequence.
    static const char Gap[] = "...";
    const size_t side = (room - (sizeof Gap - 1)) / 2;
    size_t head = 0;
    size_t headLength = 0;
    while (headLength + EscapedLength(bytes[head]) <= side) {
        headLength += EscapedLength(bytes[head]);
        ++head;
    }
    while (head > 0 && IsContinuationByte(bytes[head])) {
        --head;
    }
    size_t tail = length;
    size_t tailLength = 0;
    while (tailLength + EscapedLength(bytes[tail - 1]) <= side) {
        tailLength += EscapedLength(bytes[tail - 1]);
        --tail;
    }
    while (tail < length && IsContinuationByte(bytes[tail])) {
        ++tail;
    }
    for (size_t i = 0; i < head; ++i) {
        out = PutEscaped(out, bytes[i]);
    }
    std::memcpy(out, Gap, sizeof Gap - 1);
    out += sizeof Gap - 1;
    for (size_t i = tail; i < length; ++i) {
        out = PutEscaped(out, bytes[i]);
    }
    *out = '\0';
    return shown;
}

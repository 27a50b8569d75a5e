#include "front/ShownText.h"

#include <cstdio>
#include <cstring>

namespace {

// The length of the well-formed UTF-8 sequence that starts at s, of which left bytes remain; 0
// where none starts there (an ASCII byte, a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a value past U+10FFFF).
size_t SequenceLength(const unsigned char* s, size_t left)
{
    const unsigned char c = s[0];
    size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || s[1] < low || s[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// The code point of a well-formed sequence of length bytes.
unsigned CodePoint(const unsigned char* s, size_t length)
{
    unsigned value = s[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        value = value << 6 | (s[i] & 0x3F);
    }
    return value;
}

// The characters that would act on the terminal or the text around them rather than show,
// first to last: the C1 controls; every format character (Unicode's category Cf, as of Unicode
// 15: the soft hyphen, the Arabic and Syriac marks, the zero-width ones, the bidirectional
// marks, embeddings, overrides and isolates, the invisible operators, the byte-order mark, the
// annotation marks, the tags); the line and paragraph separators, which a terminal does not
// break at but a viewer may; and the fillers that the standard says draw nothing (the combining
// grapheme joiner, the Hangul fillers, the Khmer inherent vowels, the Mongolian selectors).
// Each can reorder, hide or split the rest of the line.
struct HiddenRange {
    unsigned first;
    unsigned last;
};

const HiddenRange HiddenRanges[] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0x3164, 0x3164},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool IsHidden(unsigned c)
{
    for (const HiddenRange& range : HiddenRanges) {
        if (c < range.first) {
            return false;
        }
        if (c <= range.last) {
            return true;
        }
    }
    return false;
}

// One unit of the text: a byte, or a whole UTF-8 sequence, with the room its shown form takes.
struct Unit {
    size_t bytes;
    size_t shown;
};

Unit UnitAt(const unsigned char* s, size_t left)
{
    const unsigned char c = s[0];
    if (c == '\n' || c == '\r' || c == '\t') {
        return {1, 2};
    }
    if (c < 0x20 || c == 0x7F) {
        return {1, 4};
    }
    if (c < 0x80) {
        return {1, 1};
    }
    const size_t length = SequenceLength(s, left);
    if (length == 0) {
        // A byte of no sequence: a C1 control where the terminal reads bytes as Latin-1 or as
        // its own 8-bit controls, so escaped; other bytes show as they are.
        return {1, c <= 0x9F ? 4u : 1u};
    }
    return {length, IsHidden(CodePoint(s, length)) ? 4 * length : length};
}

// Appends the shown form of a unit at out, which has room for it; returns the end.
char* PutUnit(char* out, const unsigned char* s, const Unit& unit)
{
    if (unit.shown == unit.bytes) {
        std::memcpy(out, s, unit.bytes);
        return out + unit.bytes;
    }
    if (unit.shown == 2) {
        *out++ = '\\';
        *out++ = s[0] == '\n' ? 'n' : s[0] == '\r' ? 'r' : 't';
        return out;
    }
    for (size_t i = 0; i < unit.bytes; ++i) {
        std::snprintf(out, 5, "\\x%02X", s[i]);
        out += 4;
    }
    return out;
}

} // namespace

ShownText ShowText(const char* text)
{
    ShownText shown;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t length = std::strlen(text);
    const size_t room = ShownTextSize - 1;
    size_t total = 0;
    for (size_t i = 0; i < length;) {
        const Unit unit = UnitAt(bytes + i, length - i);
        total += unit.shown;
        i += unit.bytes;
    }

    char* out = shown.text;
    if (total <= room) {
        for (size_t i = 0; i < length;) {
            const Unit unit = UnitAt(bytes + i, length - i);
            out = PutUnit(out, bytes + i, unit);
            i += unit.bytes;
        }
        *out = '\0';
        return shown;
    }

    // Too long: as many whole units of the start and of the end as fit on either side of
    // "...", so that no escape and no UTF-8 sequence is cut.
    static const char Gap[] = "...";
    const size_t side = (room - (sizeof Gap - 1)) / 2;
    size_t headShown = 0;
    size_t i = 0;
    for (;;) {
        const Unit unit = UnitAt(bytes + i, length - i);
        if (headShown + unit.shown > side) {
            break;
        }
        out = PutUnit(out, bytes + i, unit);
        headShown += unit.shown;
        i += unit.bytes;
    }
    std::memcpy(out, Gap, sizeof Gap - 1);
    out += sizeof Gap - 1;
    // The tail starts at the first unit from which the rest fits. A UTF-8 sequence is only
    // known from its first byte, so the units are found front to back.
    size_t before = headShown;
    while (i < length && total - before > side) {
        const Unit unit = UnitAt(bytes + i, length - i);
        before += unit.shown;
        i += unit.bytes;
    }
    while (i < length) {
        const Unit unit = UnitAt(bytes + i, length - i);
        out = PutUnit(out, bytes + i, unit);
        i += unit.bytes;
    }
    *out = '\0';
    return shown;
}

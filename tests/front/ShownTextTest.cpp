#include "front/ShownText.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

struct ShowCase {
    const char* name;
    const char* text;
    const char* shown;
};

const ShowCase ShowCases[] = {
    {"plain", "--seed=12", "--seed=12"},
    {"C0 controls", "a\nb\rc\td\x01\x1b[2J\x7f", "a\\nb\\rc\\td\\x01\\x1B[2J\\x7F"},
    {"UTF-8 that shows", "h\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x86 \xC2\xA0",
     "h\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x86 \xC2\xA0"},
    {"a C1 control as a byte",
     "a\x9B"
     "2Jb",
     "a\\x9B2Jb"},
    {"a C1 control as UTF-8",
     "a\xC2\x9B"
     "2J\xC2\x80\xC2\x9F",
     "a\\xC2\\x9B2J\\xC2\\x80\\xC2\\x9F"},
    {"right-to-left override", "evil\xE2\x80\xAEtxt.exe", "evil\\xE2\\x80\\xAEtxt.exe"},
    {"bidirectional embeddings and isolates",
     "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8"
     "\xE2\x81\xA9",
     "\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD\\xE2\\x81\\xA6\\xE2\\x81\\xA7"
     "\\xE2\\x81\\xA8\\xE2\\x81\\xA9"},
    {"invisible format characters",
     "a\xE2\x80\x8B"
     "b\xE2\x80\x8F",
     "a\\xE2\\x80\\x8Bb\\xE2\\x80\\x8F"},
    // Bytes of no sequence: a C1 one is escaped, a Latin-1 letter shows as it is.
    {"stray bytes", "caf\xE9 \x85 \xC3", "caf\xE9 \\x85 \xC3"},
    {"a sequence cut short", "\xE2\x80x\xE2\x80\x9B", "\xE2\\x80x\xE2\x80\x9B"},
    {"an overlong form", "\xC0\x9B", "\xC0\\x9B"},
};

TEST(ShowText, EscapesWhatWouldActRatherThanShow)
{
    for (const ShowCase& c : ShowCases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(ShowText(c.text).text, c.shown);
    }
}

std::string Utf8(unsigned c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string Escaped(unsigned c)
{
    std::string out;
    char byte[5];
    for (const char b : Utf8(c)) {
        std::snprintf(byte, sizeof byte, "\\x%02X", static_cast<unsigned char>(b));
        out += byte;
    }
    return out;
}

struct HiddenCase {
    const char* name;
    unsigned first; // every character from first to last is escaped
    unsigned last;
};

// The characters that draw nothing or steer the text around them, each range with both its ends,
// and the characters just outside them, which show as they are.
const HiddenCase HiddenCases[] = {
    {"C1 controls", 0x0080, 0x009F},
    {"soft hyphen", 0x00AD, 0x00AD},
    {"combining grapheme joiner", 0x034F, 0x034F},
    {"Arabic number signs", 0x0600, 0x0605},
    {"Arabic letter mark", 0x061C, 0x061C},
    {"Arabic end of ayah", 0x06DD, 0x06DD},
    {"Syriac abbreviation mark", 0x070F, 0x070F},
    {"Arabic pound and piastre marks above", 0x0890, 0x0891},
    {"Arabic disputed end of ayah", 0x08E2, 0x08E2},
    {"Hangul choseong and jungseong fillers", 0x115F, 0x1160},
    {"Khmer inherent vowels", 0x17B4, 0x17B5},
    {"Mongolian selectors and vowel separator", 0x180B, 0x180F},
    {"zero-width space, joiners, left-to-right and right-to-left marks", 0x200B, 0x200F},
    {"line and paragraph separators, embeddings and overrides", 0x2028, 0x202E},
    {"word joiner and invisible operators", 0x2060, 0x2064},
    {"isolates and the deprecated format characters", 0x2066, 0x206F},
    {"Hangul filler", 0x3164, 0x3164},
    {"byte-order mark", 0xFEFF, 0xFEFF},
    {"halfwidth Hangul filler", 0xFFA0, 0xFFA0},
    {"interlinear annotation", 0xFFF9, 0xFFFB},
    {"Kaithi number signs", 0x110BD, 0x110BD},
    {"Kaithi number sign above", 0x110CD, 0x110CD},
    {"Egyptian hieroglyph format controls", 0x13430, 0x1343F},
    {"shorthand format controls", 0x1BCA0, 0x1BCA3},
    {"musical symbol format characters", 0x1D173, 0x1D17A},
    {"language tag", 0xE0001, 0xE0001},
    {"tag characters", 0xE0020, 0xE007F},
};

const unsigned ShownNeighbours[] = {
    0x00A0,  0x00AC,  0x00AE,  0x034E,  0x0350,  0x05FF,  0x0606,  0x061B,  0x061D,
    0x06DC,  0x06DE,  0x070E,  0x0710,  0x088F,  0x0892,  0x08E1,  0x08E3,  0x115E,
    0x1161,  0x17B3,  0x17B6,  0x180A,  0x1810,  0x200A,  0x2010,  0x2027,  0x202F,
    0x205F,  0x2065,  0x2070,  0x3163,  0x3165,  0xFEFE,  0xFF00,  0xFF9F,  0xFFA1,
    0xFFF8,  0xFFFC,  0x110BC, 0x110BE, 0x110CC, 0x110CE, 0x1342F, 0x13440, 0x1BC9F,
    0x1BCA4, 0x1D172, 0x1D17B, 0xE0000, 0xE0002, 0xE001F, 0xE0080,
};

TEST(ShowText, EscapesEveryCharacterThatDrawsNothingAndOnlyThose)
{
    for (const HiddenCase& c : HiddenCases) {
        for (unsigned code = c.first; code <= c.last; ++code) {
            SCOPED_TRACE(testing::Message() << c.name << ", U+" << std::hex << code);
            EXPECT_EQ(ShowText(("a" + Utf8(code) + "b").c_str()).text, "a" + Escaped(code) + "b");
        }
    }
    for (const unsigned code : ShownNeighbours) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << code);
        EXPECT_EQ(ShowText(("a" + Utf8(code) + "b").c_str()).text, "a" + Utf8(code) + "b");
    }
}

// Whether text is well-formed UTF-8: written out from the standard's table of byte ranges.
bool WellFormed(const std::string& text)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = s[i];
        size_t length = 1;
        unsigned low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c == 0xE0) {
            length = 3, low = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            length = 3;
        } else if (c == 0xED) {
            length = 3, high = 0x9F;
        } else if (c == 0xF0) {
            length = 4, low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            length = 4;
        } else if (c == 0xF4) {
            length = 4, high = 0x8F;
        } else {
            return false;
        }
        if (i + length > n || s[i + 1] < low || s[i + 1] > high) {
            return false;
        }
        for (size_t k = 2; k < length; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::string Repeat(const char* piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

struct LongCase {
    const char* name;
    std::string text;
    std::string start; // the shown form begins and ends with these
    std::string end;
    size_t longestUnit; // the longest shown form of one character in it
};

// A text too long for the message keeps as much of its start and end as fits around "...",
// cut only between whole characters and escapes: well-formed UTF-8 stays well formed, and
// neither side is shorter than its room by more than one character's shown form.
TEST(ShowText, ShortensLongTextsBetweenWholeCharacters)
{
    const LongCase cases[] = {
        {"300 two-byte letters and an ASCII one", Repeat("\xC3\xA9", 300) + "a", "\xC3\xA9",
         "\xC3\xA9"
         "a",
         2},
        {"three-byte characters", Repeat("\xE6\x97\xA5", 100), "\xE6\x97\xA5", "\xE6\x97\xA5", 3},
        {"four-byte characters", "x" + Repeat("\xF0\x9F\x8E\x86", 80), "x\xF0\x9F\x8E\x86",
         "\xF0\x9F\x8E\x86", 4},
        // More than three continuation bytes in a row at the cut: each is a stray byte.
        {"a long run of continuation bytes", "a" + Repeat("\x80", 261), "a\\x80", "\\x80", 4},
        {"escapes at the cut", Repeat("\n", 150) + "end", "\\n\\n", "\\nend", 2},
        {"overrides throughout", Repeat("ab\xE2\x80\xAE", 60), "ab\\xE2\\x80\\xAE",
         "ab\\xE2\\x80\\xAE", 12},
    };
    const size_t room = ShownTextSize - 1;
    const size_t side = (room - 3) / 2;
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = ShowText(c.text.c_str()).text;
        const size_t gap = shown.find("...");
        ASSERT_NE(gap, std::string::npos) << shown;
        EXPECT_LE(shown.size(), room);
        EXPECT_GT(gap + c.longestUnit, side) << shown;
        EXPECT_GT(shown.size() - gap - 3 + c.longestUnit, side) << shown;
        EXPECT_EQ(shown.compare(0, c.start.size(), c.start), 0) << shown;
        EXPECT_EQ(shown.compare(shown.size() - c.end.size(), c.end.size(), c.end), 0) << shown;
        EXPECT_TRUE(WellFormed(shown)) << shown;
    }
}

// Exactly the room is not shortened; one byte more is.
TEST(ShowText, ShortensOnlyWhatDoesNotFit)
{
    const std::string fits(ShownTextSize - 1, 'w');
    EXPECT_EQ(ShowText(fits.c_str()).text, fits);
    const std::string over(ShownTextSize, 'w');
    EXPECT_NE(std::string(ShowText(over.c_str()).text).find("..."), std::string::npos);
    const std::string escaped = std::string(ShownTextSize - 2, 'w') + "\n";
    EXPECT_NE(std::string(ShowText(escaped.c_str()).text).find("..."), std::string::npos);
}

} // namespace

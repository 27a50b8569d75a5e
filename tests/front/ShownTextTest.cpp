#include "front/ShownText.h"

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
    {"their neighbours show",
     "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
     "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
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

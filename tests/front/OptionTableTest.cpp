/*
 * Checks what is derived from a table of option rows: finding a row by name, the usage text, and
 * the message for a bad value. The printing functions write to a FILE, so Printed runs them on a
 * temporary file and hands back its bytes for comparison with the exact text expected. Two tables
 * are used, a small one for lookup and single lines and one laid out like a program's for the
 * synopsis, the option list and the messages. Cases pick rows by index, so the order of both
 * tables matters.
 */
#include "front/OptionTable.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// The first name is a prefix of the second, which a lookup comparing too few characters would
// confuse. The ids start at 1, leaving 0 free to mean that no row was found.
const OptionRow Rows[] = {
    {"seed", nullptr, 1, NumberValue, "S", 0, 9, nullptr, nullptr, nullptr, "seed, %s"},
    {"seeds", "s", 2, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, "first line\nsecond line"},
    {"a-rather-long-option-name", nullptr, 3, SizeValue, "WxH", 1, 5, "px", nullptr, nullptr,
     "size, %s"},
    {"delay", nullptr, 4, NumberValue, "US", 0, 99, "us", nullptr, "50", "period, %s; then more"},
};

struct FindCase {
    const char* text;
    // The name ends after this many characters, not at the terminator, so "seed=5" with length 4
    // finds "seed" without being cut up first.
    size_t length;
    int id; // 0 for none
};

// Only the whole of a name counts, whatever follows the given length.
const FindCase FindCases[] = {
    {"seed", 4, 1}, {"seeds", 5, 2}, {"seed=5", 4, 1}, {"seeds=5", 5, 2}, {"see", 3, 0},
    {"seed", 3, 0}, {"s", 1, 2},     {"sx", 2, 0},     {"seedsx", 6, 0},  {"", 0, 0},
};

TEST(OptionTable, FindsTheWholeNameOnly)
{
    for (const FindCase& c : FindCases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.length));
        const OptionRow* row = FindOptionRow(Rows, sizeof Rows / sizeof Rows[0], c.text, c.length);
        EXPECT_EQ(row != nullptr ? row->id : 0, c.id);
    }
}

// What print writes into a file, which it must write whole.
template <class Print> std::string Printed(Print print)
{
    // A named file in the test's own folder: the Windows C library puts std::tmpfile in the
    // drive's root, which may not be writable.
    const std::string path = testing::TempDir() + "option-line.txt";
    // Binary mode keeps line ends as they were written, so the position after printing equals the
    // number of bytes to read back.
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr) {
        // The fatal assertions return without a value and cannot be used in a function that
        // returns a string, so the failure is recorded and an empty text returned.
        ADD_FAILURE() << "cannot open " << path;
        return "";
    }
    EXPECT_TRUE(print(file));
    // The length is the file position that print left behind, so it must be taken before the
    // rewind.
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(&text[0], 1, text.size(), file), text.size());
    std::fclose(file);
    std::remove(path.c_str());
    return text;
}

std::string Line(const char* names, const OptionRow& row, int helpColumn, int leastGap)
{
    return Printed(
        [&](std::FILE* file) { return PrintOptionLine(file, names, row, helpColumn, leastGap); });
}

struct LineCase {
    const char* names;
    int row;
    // Columns count from 0 and include the two spaces before the names. "--seed S" therefore ends
    // at column 10: with a gap of 2 the help starts at 12 even when column 11 is asked for, and at
    // 14 when 14 is.
    int helpColumn;
    int leastGap;
    const char* line;
};

// The help starts at its column, or a gap after names that reach it; further lines of the help
// start at the column.
const LineCase LineCases[] = {
    {"--seed S", 0, 12, 2, "  --seed S  seed, 0 to 9\n"},
    {"--seed S", 0, 14, 2, "  --seed S    seed, 0 to 9\n"},
    {"--seed S", 0, 11, 2, "  --seed S  seed, 0 to 9\n"},
    {"--seed S", 0, 10, 0, "  --seed Sseed, 0 to 9\n"},
    {"--seeds, -s", 1, 8, 1, "  --seeds, -s first line\n        second line\n"},
    {"--a-rather-long-option-name WxH", 2, 20, 2,
     "  --a-rather-long-option-name WxH  size, each side 1 to 5 px\n"},
    {"--delay US", 3, 12, 2, "  --delay US  period, 0 to 99 us (default 50); then more\n"},
};

TEST(OptionTable, LaysOutTheUsageColumns)
{
    for (const LineCase& c : LineCases) {
        SCOPED_TRACE(c.names);
        EXPECT_EQ(Line(c.names, Rows[c.row], c.helpColumn, c.leastGap), c.line);
    }
}

// A table as a program lays it out: a row the usage does not list is left out of both parts.
const OptionRow UsageRows[] = {
    {"seed", nullptr, 1, NumberValue, "S", 0, 9, nullptr, "seed", "1", "seed, %s"},
    {"geometry", nullptr, 2, SizeValue, "WxH", 1, 99, nullptr, "geometry", nullptr, "size, %s"},
    {"quiet", nullptr, 3, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"window-id", nullptr, 4, WordValue, "ID", 0, 0, nullptr, "window ID", nullptr, "window"},
    {"help", "h", 5, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, "this text"},
};
constexpr size_t UsageRowCount = sizeof UsageRows / sizeof UsageRows[0];

// The width is inclusive. "usage: p [--seed S] [--geometry WxH]" is 36 characters long, so it
// stays on one line at width 36 and breaks at 35. Further lines are indented by 9, the lead and
// one space.
TEST(OptionTable, WrapsTheSynopsisUnderItsLead)
{
    struct SynopsisCase {
        int width;
        const char* text;
    };
    const SynopsisCase cases[] = {
        {90, "usage: p [--seed S] [--geometry WxH] [--window-id ID] [--help]\n"},
        // An item that would pass the width starts a line under the first item.
        {45, "usage: p [--seed S] [--geometry WxH]\n         [--window-id ID] [--help]\n"},
        {36, "usage: p [--seed S] [--geometry WxH]\n         [--window-id ID] [--help]\n"},
        {35,
         "usage: p [--seed S]\n         [--geometry WxH]\n         [--window-id ID] [--help]\n"},
    };
    for (const SynopsisCase& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(Printed([&](std::FILE* file) {
                      return PrintSynopsis(file, "usage: p", UsageRows, UsageRowCount, c.width);
                  }),
                  c.text);
    }
}

// The short name follows the long one here, though the synopsis leaves it out. The longest names
// end at column 16, so help column 18 leaves them two spaces.
TEST(OptionTable, ListsTheOptionLinesWithTheirShortNames)
{
    EXPECT_EQ(Printed([](std::FILE* file) {
                  return PrintOptionLines(file, UsageRows, UsageRowCount, 18);
              }),
              "  --seed S        seed, 0 to 9 (default 1)\n"
              "  --geometry WxH  size, each side 1 to 99\n"
              "  --window-id ID  window\n"
              "  --help, -h      this text\n");
}

// One or two leading dashes are dropped and a third belongs to the name. A word of dashes alone is
// still an option, with an empty name that matches no row, whereas a word without a dash gives
// null.
TEST(OptionTable, ReadsTheNameAfterTheDashes)
{
    struct NameCase {
        const char* word;
        const char* name; // null for no option
    };
    const NameCase cases[] = {
        {"-seed", "seed"}, {"--seed", "seed"}, {"---seed", "-seed"}, {"-", ""},
        {"--", ""},        {"seed", nullptr},  {"", nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.word);
        const char* name = DashedOptionName(c.word);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
}

// The message uses the row's descriptive wording, "window ID" rather than "window-id". Numbers
// show their range, sizes their form and range, and words neither. The rejected text goes in as
// given: the quotes in the last case come from the caller.
TEST(OptionTable, SaysWhatABadValueShouldHaveBeen)
{
    struct BadCase {
        int row;
        const char* shown;
        const char* message;
    };
    const BadCase cases[] = {
        {0, "12a", "bad seed (0 to 9): 12a"},
        {1, "0x5", "bad geometry (WxH, each side 1 to 99): 0x5"},
        {3, "\"\"", "bad window ID: \"\""},
    };
    for (const BadCase& c : cases) {
        char text[80];
        FormatBadValue(UsageRows[c.row], c.shown, text, sizeof text);
        EXPECT_STREQ(text, c.message);
    }
}

} // namespace

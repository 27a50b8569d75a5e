#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The shape of a program's option table, and what every program does with one: find the row of
// a word, say a value's range, and lay out the usage's option lines. Each program keeps its own
// table, ids, values and messages; the parser and the usage text both read that one table.

enum OptionValue {
    NoValue,
    NumberValue, // decimal, low to high
    SizeValue,   // WxH, each side low to high
    WordValue,   // any word, which the program reads itself
};

struct OptionRow {
    const char* name;      // as the program spells it in its table
    const char* shortName; // another name of the same option, or null
    int id;                // the program's own id of the option
    OptionValue kind;
    const char* valueName; // the value's name in the usage, or null
    uint64_t low;          // the range of a number, or of each side of a size
    uint64_t high;
    const char* unit; // after the range, or null
    const char* what; // the value as a message about a bad one names it, or null
    // The value the option has when it is not given, written as on the command line: the
    // parser starts from it and the usage says it. Null for an option without one, or whose
    // default is not a value (the clock's seed), which its help then says in words.
    const char* byDefault;
    // The option's line in the usage, where a %s stands for the range and, for an option with a
    // default, " (default D)" after it; null for an option that the usage does not list.
    const char* help;
};

// The row whose name or short name is exactly the first length characters of text; null when
// none is.
const OptionRow* FindOptionRow(const OptionRow* rows, size_t count, const char* text,
                               size_t length);

// "0 to 4294967295", "0 to 10000000 microseconds", "each side 1 to 32767"; empty for a value
// without a range. text always ends with a zero.
void FormatRange(const OptionRow& row, char* text, size_t size);

// "<dashes><name>" and, for a row with a value, " <value name>": "--seed S", "-visual NAME".
void FormatOptionWord(const OptionRow& row, const char* dashes, char* text, size_t size);

// One option of the usage: two blanks, names, then the row's help with its range and default,
// starting at
// helpColumn or, after a longer names, leastGap blanks after them. Each further line of the
// help starts at helpColumn. False when it could not be written.
bool PrintOptionLine(std::FILE* out, const char* names, const OptionRow& row, int helpColumn,
                     int leastGap);

// The name in a word of the command line after its one or two dashes: "seed" of "-seed" and of
// "--seed", "" of "-" and "--"; null for a word that does not start with a dash.
const char* DashedOptionName(const char* word);

// The message about a bad value of the row's option, the value given as the message shows it:
// "bad seed (0 to 4294967295): 12a", "bad geometry (WxH, each side 1 to 32767): 0x5",
// "bad window ID: 0". text always ends with a zero.
void FormatBadValue(const OptionRow& row, const char* shownValue, char* text, size_t size);

// The usage's synopsis: lead, then "[--name VALUE]" for every row with a help line, wrapped
// under the first at `width` columns, and a newline. False when it could not be written.
bool PrintSynopsis(std::FILE* out, const char* lead, const OptionRow* rows, size_t count,
                   int width);

// The usage's option lines: every row with a help line as "--name VALUE" (", -short" after
// it) and its help from helpColumn, at least two blanks after the names. False when they could
// not be written.
bool PrintOptionLines(std::FILE* out, const OptionRow* rows, size_t count, int helpColumn);

// The row of a word of the command line, "--seed" or "-seed"; null for a word that is no
// option of the table.
const OptionRow* FindOptionWord(const OptionRow* rows, size_t count, const char* word);

// Reads word i of argv as an option of the table, with its value (argv[i + 1], i then moved on
// to it; null for a row without one). Null, with one line in error, for a word that is no
// option ("unexpected word: seed", "unknown option: --root") or lacks its value ("missing value
// after --frames").
const OptionRow* ReadOptionWord(const OptionRow* rows, size_t count, int argc,
                                const char* const* argv, int& i, const char*& value, char* error,
                                size_t errorSize);

// Writes message, a format with one %s, into error with the word at fault as a message shows it
// (front/ShownText.h, an empty word as ""); false, for the parser to return.
bool FailWithWord(char* error, size_t errorSize, const char* message, const char* word);

// Writes the message about a bad value of the row's option into error, the value shown as
// FailWithWord shows it: "bad seed (0 to 4294967295): 12a". False, for the parser to return.
bool FailWithValue(char* error, size_t errorSize, const OptionRow& row, const char* value);

/*
 * Finds options in a table of rows, reads them from the command line and prints help and error
 * texts from the same rows. ReadOptionWord strips the dashes, looks the name up and hands back the
 * row with its raw value; checking that value is left to the caller, who can report a bad one
 * through FailWithValue. The printers build their pieces in fixed local buffers, where snprintf
 * cuts off text that is too long, and return false once a write fails.
 */
#include "front/OptionTable.h"

#include <cstring>

#include "front/ShownText.h"

// The length must match before the characters are compared, so "wid" does not find "width", and
// text need not end in a NUL after length characters.
const OptionRow* FindOptionRow(const OptionRow* rows, size_t count, const char* text, size_t length)
{
    for (size_t i = 0; i < count; ++i) {
        const char* const names[] = {rows[i].name, rows[i].shortName};
        for (const char* name : names) {
            if (name != nullptr && std::strlen(name) == length &&
                std::strncmp(text, name, length) == 0) {
                return &rows[i];
            }
        }
    }
    return nullptr;
}

void FormatRange(const OptionRow& row, char* text, size_t size)
{
    // Rows of other kinds leave the text empty, which FormatBadValue tests to drop the brackets.
    // The size must be at least 1.
    text[0] = '\0';
    if (row.kind == NumberValue || row.kind == SizeValue) {
        std::snprintf(text, size, "%s%llu to %llu%s%s", row.kind == SizeValue ? "each side " : "",
                      static_cast<unsigned long long>(row.low),
                      static_cast<unsigned long long>(row.high), row.unit != nullptr ? " " : "",
                      row.unit != nullptr ? row.unit : "");
    }
}

void FormatOptionWord(const OptionRow& row, const char* dashes, char* text, size_t size)
{
    std::snprintf(text, size, "%s%s%s%s", dashes, row.name, row.valueName != nullptr ? " " : "",
                  row.valueName != nullptr ? row.valueName : "");
}

bool PrintOptionLine(std::FILE* out, const char* names, const OptionRow& row, int helpColumn,
                     int leastGap)
{
    char range[64];
    FormatRange(row, range, sizeof range);
    char rangeAndDefault[128];
    std::snprintf(rangeAndDefault, sizeof rangeAndDefault, "%s%s%s%s", range,
                  row.byDefault != nullptr ? " (default " : "",
                  row.byDefault != nullptr ? row.byDefault : "",
                  row.byDefault != nullptr ? ")" : "");
    char help[512];
    // The row's help is itself the format: a %s in it receives the range and default, and a
    // literal percent sign has to be written as %%.
    std::snprintf(help, sizeof help, row.help, rangeAndDefault);

    const int namesEnd = 2 + static_cast<int>(std::strlen(names));
    // With helpColumn 24 and leastGap 2, 18 characters of names end at 20 and get a gap of 4; 25
    // characters end at 27, so the help starts late, at 29.
    const int gap = namesEnd + leastGap > helpColumn ? leastGap : helpColumn - namesEnd;
    if (std::fprintf(out, "  %s%*s", names, gap, "") < 0) {
        return false;
    }
    for (const char* c = help; *c != '\0'; ++c) {
        if (std::fputc(*c, out) == EOF) {
            return false;
        }
        if (*c == '\n' && std::fprintf(out, "%*s", helpColumn, "") < 0) {
            return false;
        }
    }
    return std::fputc('\n', out) != EOF;
}

const char* DashedOptionName(const char* word)
{
    if (word[0] != '-') {
        return nullptr;
    }
    // A lone "-" or "--" gives an empty name, not null, so ReadOptionWord tests for both.
    return word[1] == '-' ? word + 2 : word + 1;
}

void FormatBadValue(const OptionRow& row, const char* shownValue, char* text, size_t size)
{
    char range[64];
    FormatRange(row, range, sizeof range);
    if (range[0] == '\0') {
        std::snprintf(text, size, "bad %s: %s", row.what, shownValue);
        return;
    }
    const bool sizeNamed = row.kind == SizeValue && row.valueName != nullptr;
    std::snprintf(text, size, "bad %s (%s%s%s): %s", row.what, sizeNamed ? row.valueName : "",
                  sizeNamed ? ", " : "", range, shownValue);
}

bool PrintSynopsis(std::FILE* out, const char* lead, const OptionRow* rows, size_t count, int width)
{
    const int indent = static_cast<int>(std::strlen(lead));
    int column = std::fprintf(out, "%s", lead);
    for (size_t i = 0; i < count && column >= 0; ++i) {
        // A row without help stays out of the printed texts but is still found by FindOptionRow.
        if (rows[i].help == nullptr) {
            continue;
        }
        char word[64];
        FormatOptionWord(rows[i], "--", word, sizeof word);
        char item[68];
        const int length = std::snprintf(item, sizeof item, "[%s]", word);
        // The 1 is the space before the item. At width 80 and column 70, an item of 9 characters
        // still fits and one of 10 wraps. A column of -1 carries a failed write to the end.
        if (column + 1 + length > width) {
            column = std::fprintf(out, "\n%*s", indent, "") < 0 ? -1 : indent;
        }
        const int written = column < 0 ? -1 : std::fprintf(out, " %s", item);
        column = written < 0 ? -1 : column + written;
    }
    return column >= 0 && std::fputc('\n', out) != EOF;
}

bool PrintOptionLines(std::FILE* out, const OptionRow* rows, size_t count, int helpColumn)
{
    for (size_t i = 0; i < count; ++i) {
        const OptionRow& row = rows[i];
        if (row.help == nullptr) {
            continue;
        }
        char word[64];
        FormatOptionWord(row, "--", word, sizeof word);
        char names[80];
        std::snprintf(names, sizeof names, "%s%s%s", word, row.shortName != nullptr ? ", -" : "",
                      row.shortName != nullptr ? row.shortName : "");
        if (!PrintOptionLine(out, names, row, helpColumn, 2)) {
            return false;
        }
    }
    return true;
}

const OptionRow* FindOptionWord(const OptionRow* rows, size_t count, const char* word)
{
    const char* name = DashedOptionName(word);
    return name != nullptr ? FindOptionRow(rows, count, name, std::strlen(name)) : nullptr;
}

const OptionRow* ReadOptionWord(const OptionRow* rows, size_t count, int argc,
                                const char* const* argv, int& i, const char*& value, char* error,
                                size_t errorSize)
{
    const char* word = argv[i];
    const char* name = DashedOptionName(word);
    if (name == nullptr || *name == '\0') {
        FailWithWord(error, errorSize, "unexpected word: %s", word);
        return nullptr;
    }
    const OptionRow* row = FindOptionRow(rows, count, name, std::strlen(name));
    if (row == nullptr) {
        FailWithWord(error, errorSize, "unknown option: %s", word);
        return nullptr;
    }
    value = nullptr;
    if (row->kind != NoValue) {
        if (i + 1 >= argc) {
            FailWithWord(error, errorSize, "missing value after %s", word);
            return nullptr;
        }
        // Leaves i on the value, so a caller's loop that adds one goes on to the next word. The
        // value is taken even if it starts with a dash, and points into argv.
        value = argv[++i];
    }
    return row;
}

namespace {

// Escaped, so that a newline or an escape sequence in the word cannot break the one line or
// reach the terminal, and an empty word as "", so that the message still shows what it names.
ShownText ShowWord(const char* word)
{
    if (word[0] == '\0') {
        return ShownText{"\"\""};
    }
    return ShowText(word);
}

} // namespace

bool FailWithWord(char* error, size_t errorSize, const char* message, const char* word)
{
    // The message needs exactly one %s. The temporary ShownText lives until snprintf returns, so
    // its text can be read here.
    std::snprintf(error, errorSize, message, ShowWord(word).text);
    return false;
}

bool FailWithValue(char* error, size_t errorSize, const OptionRow& row, const char* value)
{
    FormatBadValue(row, ShowWord(value).text, error, errorSize);
    return false;
}

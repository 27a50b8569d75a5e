#include "x11/ProgramList.h"

#include <cstring>
#include <vector>

namespace {

struct Line {
    size_t start; // first byte
    size_t end;   // the byte after the last one, before the newline
    bool newline; // ends in a newline, rather than at the end of the file
};

std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string::npos) {
            lines.push_back({start, text.size(), false});
            break;
        }
        lines.push_back({start, newline, true});
        start = newline + 1;
    }
    return lines;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// An odd number of backslashes at the very end continues the value on the next line; an even
// number are escaped backslashes.
bool Continues(const std::string& text, const Line& line)
{
    size_t count = 0;
    for (size_t at = line.end; at > line.start && text[at - 1] == '\\'; --at) {
        ++count;
    }
    return count % 2 == 1;
}

// The length of the setting's name and its colon, with the blanks around the name, where the
// line sets key; 0 otherwise.
size_t KeyLength(const std::string& text, const Line& line, const char* key)
{
    size_t at = line.start;
    while (at < line.end && IsBlank(text[at])) {
        ++at;
    }
    const size_t keyLength = std::strlen(key);
    if (line.end - at < keyLength || text.compare(at, keyLength, key) != 0) {
        return 0;
    }
    at += keyLength;
    while (at < line.end && IsBlank(text[at])) {
        ++at;
    }
    if (at == line.end || text[at] != ':') {
        return 0;
    }
    return at + 1 - line.start;
}

// Whether the line sets "selected" to a program's number (0 or more) rather than to none (-1).
bool SelectsByNumber(const std::string& text, const Line& line)
{
    size_t at = line.start + KeyLength(text, line, "selected");
    if (at == line.start) {
        return false;
    }
    while (at < line.end && IsBlank(text[at])) {
        ++at;
    }
    return at < line.end && text[at] >= '0' && text[at] <= '9';
}

// The first word of a command, or the word after a visual name ("GL:", "default-n:").
std::string CommandWord(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    for (size_t at = 0; at <= command.size() && words.size() < 2; ++at) {
        if (at == command.size() || IsBlank(command[at])) {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += command[at];
        }
    }
    if (words.empty()) {
        return "";
    }
    if (words[0].back() == ':' && words[0].find('/') == std::string::npos) {
        return words.size() > 1 ? words[1] : "";
    }
    return words[0];
}

// Whether one program of the list, as written between its \n separators, runs program.
bool RunsProgram(const std::string& command, const char* program)
{
    size_t at = 0;
    while (at < command.size() && (IsBlank(command[at]) || command[at] == '-')) {
        ++at;
    }
    const std::string word = CommandWord(command.substr(at));
    const size_t slash = word.rfind('/');
    const std::string name = slash == std::string::npos ? word : word.substr(slash + 1);
    return name == program;
}

// The value of the list from line first to line last, joined without its line continuations.
std::string JoinedValue(const std::string& text, const std::vector<Line>& lines, size_t first,
                        size_t keyLength, size_t last)
{
    std::string value;
    for (size_t i = first; i <= last; ++i) {
        const size_t start = lines[i].start + (i == first ? keyLength : 0);
        size_t end = lines[i].end;
        if (Continues(text, lines[i])) {
            --end;
        }
        value.append(text, start, end - start);
    }
    return value;
}

// Whether any program of the value, split at its \n separators, runs program.
bool ListRunsProgram(const std::string& value, const char* program)
{
    std::string command;
    for (size_t at = 0; at <= value.size(); ++at) {
        const bool separator = at + 1 < value.size() && value[at] == '\\' && value[at + 1] == 'n';
        if (at == value.size() || separator) {
            if (RunsProgram(command, program)) {
                return true;
            }
            command.clear();
            at += separator ? 1 : 0;
        } else if (value[at] == '\\' && at + 1 < value.size()) {
            // Any other escape is part of the command.
            command += value[at];
            command += value[++at];
        } else {
            command += value[at];
        }
    }
    return false;
}

// Whether the value, its trailing blanks left aside, is empty or ends in the \n separator: a
// program added after it needs no separator of its own first.
bool EndsInSeparator(const std::string& value)
{
    size_t end = value.size();
    while (end > 0 && IsBlank(value[end - 1])) {
        --end;
    }
    if (end == 0) {
        return true;
    }
    if (end < 2 || value[end - 1] != 'n') {
        return false;
    }
    size_t count = 0;
    for (size_t at = end - 1; at > 0 && value[at - 1] == '\\'; --at) {
        ++count;
    }
    return count % 2 == 1;
}

bool IsBlankLine(const std::string& text, const Line& line)
{
    for (size_t at = line.start; at < line.end; ++at) {
        if (!IsBlank(text[at])) {
            return false;
        }
    }
    return true;
}

} // namespace

ListChange AddToProgramList(const std::string& text, const char* program, const char* entry,
                            std::string& result, std::string& error)
{
    const std::vector<Line> lines = SplitLines(text);
    // The new program's line, laid out as the settings dialog lays out the others.
    const std::string line = std::string("\t\t\t\t") + entry + "\t\t\t\t    \\n";

    // Only a line that does not continue the value of the line before it starts a setting.
    size_t listLine = lines.size();
    size_t keyLength = 0;
    bool selectsByNumber = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0 && Continues(text, lines[i - 1])) {
            continue;
        }
        selectsByNumber = selectsByNumber || SelectsByNumber(text, lines[i]);
        const size_t length = KeyLength(text, lines[i], "programs");
        if (length == 0) {
            continue;
        }
        if (listLine != lines.size()) {
            error = "it has two programs lists";
            return ListRefused;
        }
        listLine = i;
        keyLength = length;
    }

    if (listLine == lines.size()) {
        // The number counts in the daemon's own list; a list of the user's own comes before it
        // and would move the choice to another program.
        if (selectsByNumber) {
            error = "it picks a program by its number but has no programs list; let "
                    "xscreensaver-settings write the list once (change any setting), then run "
                    "this again";
            return ListRefused;
        }
        result = text;
        if (!text.empty() && text.back() != '\n') {
            result += '\n';
        }
        result += "programs:\t\\\n" + line + "\n";
        return ListAdded;
    }

    size_t last = listLine;
    while (last + 1 < lines.size() && Continues(text, lines[last])) {
        ++last;
    }
    const std::string value = JoinedValue(text, lines, listLine, keyLength, last);
    if (ListRunsProgram(value, program)) {
        return ListHadIt;
    }
    // Where the last program lacks its separator, the new line starts with one.
    const char* separator = EndsInSeparator(value) ? "" : "\\n";
    const Line& end = lines[last];

    if (last > listLine && IsBlankLine(text, end) && !Continues(text, end)) {
        // The list ends in a blank line that the last program continues onto, as the settings
        // dialog writes it: the new program goes before that line, continued the same way.
        result.assign(text, 0, end.start);
        result += separator + line + "\\\n";
        result.append(text, end.start, std::string::npos);
        return ListAdded;
    }
    if (Continues(text, end)) {
        // The file ends inside the list.
        result = text;
        if (!end.newline) {
            result += '\n';
        }
        result += separator + line + "\n";
        return ListAdded;
    }
    // The list's last line is made to continue on the new one; its trailing blanks go, since the
    // backslash must be the last byte.
    size_t contentEnd = end.end;
    while (contentEnd > end.start && IsBlank(text[contentEnd - 1])) {
        --contentEnd;
    }
    const size_t valueStart = end.start + (last == listLine ? keyLength : 0);
    const bool empty = contentEnd <= valueStart;
    result.assign(text, 0, empty ? end.end : contentEnd);
    result += std::string(empty ? "\t" : separator) + "\\\n" + line + "\n";
    if (end.newline) {
        result.append(text, end.end + 1, std::string::npos);
    }
    return ListAdded;
}

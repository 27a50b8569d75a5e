#include "x11/ProgramList.h"

#include <cstring>
#include <vector>

namespace {

// The daemon's reading of its settings file, which every decision below follows:
// - a backslash just before a newline joins the next line to this one, whatever comes before
//   that backslash (so "\\" before a newline is a continuation too, and the other backslash
//   escapes the first byte of the next line);
// - in the joined line \n, \r and \t stand for their controls and a backslash before any
//   other byte stands for that byte;
// - the joined line, blanks stripped at both ends, is a comment where it starts with '#', '!'
//   or ';'; otherwise its name runs up to the first ':', with no blanks stripped before the
//   colon, and is matched without regard to case;
// - a setting given twice takes its last value;
// - the programs list's value is split at its \n escapes into programs, each stripped.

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

// The blanks that the daemon strips around a line and its value.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One setting as the daemon sees it: physical lines first to last, joined.
struct Setting {
    size_t first;
    size_t last;
    std::string joined; // the raw bytes, continuations taken out
    bool open;          // the file ends inside it, its last line continued
};

// The daemon tests the line joined so far, not the one just read: an empty line after a
// joined line that ends in a backslash continues it too, and takes that backslash.
std::vector<Setting> JoinLines(const std::string& text, const std::vector<Line>& lines)
{
    std::vector<Setting> settings;
    for (size_t i = 0; i < lines.size(); ++i) {
        Setting setting = {i, i, "", false};
        for (;;) {
            const Line& line = lines[setting.last];
            setting.joined.append(text, line.start, line.end - line.start);
            if (!line.newline || setting.joined.empty() || setting.joined.back() != '\\') {
                break;
            }
            setting.joined.pop_back();
            if (setting.last + 1 == lines.size()) {
                setting.open = true;
                break;
            }
            ++setting.last;
        }
        i = setting.last;
        settings.push_back(setting);
    }
    return settings;
}

std::string Unescape(const std::string& raw)
{
    std::string out;
    for (size_t at = 0; at < raw.size(); ++at) {
        if (raw[at] != '\\') {
            out += raw[at];
        } else if (at + 1 < raw.size()) {
            const char c = raw[++at];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
    }
    return out;
}

// Whether raw ends inside an escape: a backslash that would take the next byte added after it.
bool EndsInEscape(const std::string& raw)
{
    size_t count = 0;
    for (size_t at = raw.size(); at > 0 && raw[at - 1] == '\\'; --at) {
        ++count;
    }
    return count % 2 == 1;
}

// Whether a setting's name is b (lower case), in any case, as the daemon matches names.
bool SameName(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

// The name and value of a joined line, unescaped and stripped; false for a comment, a blank
// line or one with no colon, which set nothing.
bool ReadSetting(const std::string& joined, std::string& name, std::string& value)
{
    const std::string line = Unescape(joined);
    size_t start = 0;
    while (start < line.size() && IsSpace(line[start])) {
        ++start;
    }
    if (start == line.size() || line[start] == '#' || line[start] == '!' || line[start] == ';') {
        return false;
    }
    const size_t colon = line.find(':', start);
    if (colon == std::string::npos) {
        return false;
    }
    name.assign(line, start, colon - start);
    size_t valueStart = colon + 1;
    size_t valueEnd = line.size();
    while (valueStart < valueEnd && IsSpace(line[valueStart])) {
        ++valueStart;
    }
    while (valueEnd > valueStart && IsSpace(line[valueEnd - 1])) {
        --valueEnd;
    }
    value.assign(line, valueStart, valueEnd - valueStart);
    return true;
}

// The first word of a command, or the word after a visual name ("GL:", "default-n:").
std::string CommandWord(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    for (size_t at = 0; at <= command.size() && words.size() < 2; ++at) {
        if (at == command.size() || IsSpace(command[at])) {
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

// Whether one program of the list, unescaped, runs program.
bool RunsProgram(const std::string& command, const char* program)
{
    size_t at = 0;
    while (at < command.size() && (IsSpace(command[at]) || command[at] == '-')) {
        ++at;
    }
    const std::string word = CommandWord(command.substr(at));
    const size_t slash = word.rfind('/');
    const std::string name = slash == std::string::npos ? word : word.substr(slash + 1);
    return name == program;
}

bool ListRunsProgram(const std::string& value, const char* program)
{
    size_t start = 0;
    for (;;) {
        const size_t end = value.find('\n', start);
        if (RunsProgram(value.substr(start, end - start), program)) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

// Whether a program added after the setting's value needs a \n of its own first: the value,
// unescaped and with its trailing blanks kept, holds more than blanks after its last \n.
bool NeedsSeparator(const std::string& joined)
{
    const std::string line = Unescape(joined);
    const size_t colon = line.find(':');
    const size_t newline = line.rfind('\n');
    size_t at = newline == std::string::npos || newline < colon ? colon + 1 : newline + 1;
    for (; at < line.size(); ++at) {
        if (!IsSpace(line[at])) {
            return true;
        }
    }
    return false;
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

// The reasons a file is left alone because the daemon's reading of it could not be kept
// exactly: a NUL ends the daemon's line early, and a last line without a newline loses the two
// bytes before its end where the first is a backslash.
const char* UnsafeLayout(const std::string& text, const std::vector<Line>& lines)
{
    if (text.find('\0') != std::string::npos) {
        return "it holds a NUL byte";
    }
    if (!lines.empty() && !lines.back().newline) {
        // A \n there is safe: kept or lost, it adds only blanks to the value.
        const Line& last = lines.back();
        const size_t from = last.end - last.start >= 2 ? last.end - 2 : last.start;
        const bool separator = text.back() == 'n' && EndsInEscape(text.substr(0, text.size() - 1));
        if (text.find('\\', from) != std::string::npos && !separator) {
            return "its last line has a backslash at its end and no newline";
        }
    }
    return nullptr;
}

} // namespace

ListChange AddToProgramList(const std::string& text, const char* program, const char* entry,
                            std::string& result, std::string& error)
{
    const std::vector<Line> lines = SplitLines(text);
    const std::vector<Setting> settings = JoinLines(text, lines);
    // The new program's line, laid out as the settings dialog lays out the others.
    const std::string line = std::string("\t\t\t\t") + entry + "\t\t\t\t    \\n";

    if (const char* unsafe = UnsafeLayout(text, lines)) {
        error = unsafe;
        return ListRefused;
    }

    size_t list = settings.size();
    bool selectsByNumber = false;
    std::string listValue;
    for (size_t i = 0; i < settings.size(); ++i) {
        std::string name;
        std::string value;
        if (!ReadSetting(settings[i].joined, name, value)) {
            continue;
        }
        if (SameName(name, "selected")) {
            selectsByNumber = !value.empty() && value[0] >= '0' && value[0] <= '9';
        }
        if (!SameName(name, "programs")) {
            continue;
        }
        if (list != settings.size()) {
            // The daemon keeps the last one, and the user may well mean the other.
            error = "it has two programs lists";
            return ListRefused;
        }
        list = i;
        listValue = value;
    }

    if (list == settings.size()) {
        // The number counts in the daemon's own list; a list of the user's own comes before it
        // and would move the choice to another program.
        if (selectsByNumber) {
            error = "it picks a program by its number but has no programs list; let "
                    "xscreensaver-settings write the list once (change any setting), then run "
                    "this again";
            return ListRefused;
        }
        if (!settings.empty() && settings.back().open) {
            // The file ends inside a continued value: an empty line closes it and adds nothing
            // to it, unless the value ends in a backslash, which would continue it again.
            const std::string& joined = settings.back().joined;
            if (!joined.empty() && joined.back() == '\\') {
                error = "it ends in a continued line that would take in the new list";
                return ListRefused;
            }
        }
        result = text;
        if (!lines.empty() && !lines.back().newline) {
            result += '\n';
        }
        if (!settings.empty() && settings.back().open) {
            result += '\n';
        }
        result += "programs:\t\\\n" + line + "\n";
        return ListAdded;
    }

    if (ListRunsProgram(listValue, program)) {
        return ListHadIt;
    }
    const Setting& setting = settings[list];
    const Line& end = lines[setting.last];

    if (setting.last > setting.first && IsBlankLine(text, end) && !setting.open) {
        // The list ends in a blank line that the last program continues onto, as the settings
        // dialog writes it: the new program goes before that line, continued the same way.
        std::string before = setting.joined;
        before.resize(before.size() - (end.end - end.start));
        if (EndsInEscape(before)) {
            error = "its programs list ends in a backslash that would take in the new line";
            return ListRefused;
        }
        result.assign(text, 0, end.start);
        result += (NeedsSeparator(before) ? "\\n" : "") + line + "\\\n";
        result.append(text, end.start, std::string::npos);
        return ListAdded;
    }
    if (EndsInEscape(setting.joined)) {
        error = "its programs list ends in a backslash that would take in the new line";
        return ListRefused;
    }
    const char* separator = NeedsSeparator(setting.joined) ? "\\n" : "";
    if (setting.open) {
        // The file ends inside the list.
        result = text + separator + line + "\n";
        return ListAdded;
    }
    // The list's last line is made to continue on the new one. Its bytes stay as they are: a
    // blank after a backslash there is an escaped blank, not room to be tidied away.
    result.assign(text, 0, end.end);
    result += std::string(separator) + "\\\n" + line + "\n";
    if (end.newline) {
        result.append(text, end.end + 1, std::string::npos);
    }
    return ListAdded;
}

/*
 * Turns the text of a settings file into name and value pairs and answers questions about them.
 * ReadDaemonSettings keeps the pairs in file order, repeats included; the functions that look for
 * a programs list take its result, and ProgramRuns takes a single entry such as DaemonPrograms
 * returns. Nothing is shared between calls, so each result depends on the arguments alone.
 */
#include "tests/x11/DaemonSettings.h"

#include <cctype>
#include <strings.h>

namespace {

bool Space(char c)
{
    // isspace is undefined for negative values other than EOF, and a plain char above 0x7f can be
    // negative, hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Strip(const std::string& s)
{
    size_t a = 0;
    size_t b = s.size();
    while (a < b && Space(s[a])) {
        ++a;
    }
    while (b > a && Space(s[b - 1])) {
        --b;
    }
    return s.substr(a, b - a);
}

} // namespace

std::vector<DaemonSetting> ReadDaemonSettings(const std::string& text)
{
    std::vector<DaemonSetting> settings;
    size_t at = 0;
    while (at < text.size()) {
        // One line as read, with its newline, joined to the next while it ends in "\\\n".
        std::string buffer;
        for (;;) {
            const size_t newline = text.find('\n', at);
            const size_t next = newline == std::string::npos ? text.size() : newline + 1;
            buffer.append(text, at, next - at);
            at = next;
            const size_t n = buffer.size();
            // The last condition joins only while text is left to join. "a: 1", backslash,
            // newline, "2" is cut back to "a: 1" and then grows to "a: 12".
            if (n >= 2 && buffer[n - 1] == '\n' && buffer[n - 2] == '\\' && at < text.size()) {
                buffer.resize(n - 2);
                continue;
            }
            break;
        }
        if (buffer.size() >= 2 && buffer.compare(buffer.size() - 2, 2, "\\\n") == 0) {
            buffer.resize(buffer.size() - 2); // continued, but the file ends
        }
        std::string line;
        for (size_t i = 0; i < buffer.size(); ++i) {
            if (buffer[i] != '\\') {
                line += buffer[i];
                continue;
            }
            // Steps onto the escaped byte, so a pair is used up together: two backslashes and an n
            // give one backslash and an n, not a newline.
            if (++i == buffer.size()) {
                break;
            }
            switch (buffer[i]) {
            case 'n':
                line += '\n';
                break;
            case 'r':
                line += '\r';
                break;
            case 't':
                line += '\t';
                break;
            default:
                line += buffer[i];
            }
        }
        // Stripping comes after the escapes are decoded, so an escaped newline at either end goes
        // too, and a line starting with "\#" is skipped like one starting with "#".
        const std::string stripped = Strip(line);
        if (stripped.empty() || stripped[0] == '#' || stripped[0] == '!' || stripped[0] == ';') {
            continue;
        }
        const size_t colon = stripped.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        settings.push_back({stripped.substr(0, colon), Strip(stripped.substr(colon + 1))});
    }
    return settings;
}

bool HasDaemonList(const std::vector<DaemonSetting>& settings)
{
    for (const DaemonSetting& s : settings) {
        if (strcasecmp(s.name.c_str(), "programs") == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> DaemonPrograms(const std::vector<DaemonSetting>& settings)
{
    // A later list replaces an earlier one even when its value is empty: HasDaemonList is then
    // true while no program is returned.
    std::string list;
    for (const DaemonSetting& s : settings) {
        if (strcasecmp(s.name.c_str(), "programs") == 0) {
            list = s.value;
        }
    }
    std::vector<std::string> programs;
    size_t start = 0;
    // With "a\nb" start goes 0, 2, 4 and the loop ends past size 3. An empty list takes one turn,
    // whose empty piece is dropped.
    while (start <= list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string program = Strip(list.substr(start, end - start));
        if (!program.empty()) {
            programs.push_back(program);
        }
        start = end + 1;
    }
    return programs;
}

std::vector<DaemonSetting> OtherSettings(const std::vector<DaemonSetting>& settings)
{
    std::vector<DaemonSetting> others;
    for (const DaemonSetting& s : settings) {
        if (strcasecmp(s.name.c_str(), "programs") != 0) {
            others.push_back(s);
        }
    }
    return others;
}

bool ProgramRuns(const std::string& program, const std::string& name)
{
    size_t at = 0;
    auto skipSpace = [&] {
        while (at < program.size() && Space(program[at])) {
            ++at;
        }
    };
    auto word = [&] {
        const size_t start = at;
        while (at < program.size() && !Space(program[at])) {
            ++at;
        }
        return program.substr(start, at - start);
    };
    skipSpace();
    while (at < program.size() && program[at] == '-') {
        ++at;
        skipSpace();
    }
    std::string command = word();
    // "- GL: /usr/bin/foo -x" gives "GL:" first, then "/usr/bin/foo", compared as "foo". A word
    // holding a slash is kept as the command even if it ends in a colon.
    if (!command.empty() && command.back() == ':' && command.find('/') == std::string::npos) {
        skipSpace();
        command = word();
    }
    const size_t slash = command.rfind('/');
    return (slash == std::string::npos ? command : command.substr(slash + 1)) == name;
}

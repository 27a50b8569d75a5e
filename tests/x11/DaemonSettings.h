#pragma once

#include <string>
#include <vector>

// ~/.xscreensaver as the xscreensaver daemon reads it, written from the daemon's rules and
// apart from the program's own editing code, so that the tests and the fuzzer hold each one to
// the other:
// - a line whose last byte before its newline is a backslash goes on with the next line, the
//   backslash and newline taken out;
// - then \n, \r, \t become their controls and a backslash takes the byte after it literally (a
//   backslash with nothing after it goes);
// - the line, stripped of white space at both ends, sets nothing when empty, when it starts
//   with '#', '!' or ';', or when it holds no ':';
// - otherwise its name is all before the first ':' (blanks before the colon stay part of it)
//   and its value all after, stripped.

struct DaemonSetting {
    std::string name;
    std::string value;
};

std::vector<DaemonSetting> ReadDaemonSettings(const std::string& text);

// The programs the daemon offers from the user's list: the value of the last setting whose name
// is "programs" in any case, split at its newlines, each program stripped, empty ones left out.
// Empty where there is no list.
std::vector<std::string> DaemonPrograms(const std::vector<DaemonSetting>& settings);

// Whether settings holds a programs list at all.
bool HasDaemonList(const std::vector<DaemonSetting>& settings);

// The settings other than the programs lists, in their order.
std::vector<DaemonSetting> OtherSettings(const std::vector<DaemonSetting>& settings);

// Whether one program of the list runs the program called name: its command, after an optional
// '-' (disabled) and an optional visual ("GL:"), starts with name or with a path ending in it.
bool ProgramRuns(const std::string& program, const std::string& name);

#pragma once

#include <string>

/* The programs list of the xscreensaver daemon's per-user settings file, ~/.xscreensaver: one
   resource value continued over many lines, each line ending in a backslash, each program
   ending in \n, for example

       programs:                                    \
                       maze --root                \n\
       - GL:           superquadrics --root       \n
*/
// The daemon merges its own system-wide list into the user's, so a list that holds only one
// program still offers all the others.

enum ListChange {
    ListAdded,   // result holds the file with the program added
    ListHadIt,   // the list already runs the program, enabled or not: nothing to change
    ListRefused, // error says why the file cannot be changed safely
};

// Adds the program line entry (a command line such as "skyvale --root") at the end of the
// programs list in text, the whole file ("" for a file that does not exist yet), or adds a list
// holding only it where the file has none. The file is read as the daemon reads it (setting
// names in any case, a backslash before a newline always continuing the line), and the result,
// read the same way, holds the same settings with the one program added. Every other byte of
// text is kept. A list program runs program when its command's first word, or that word's last
// path component, is program.
// ListRefused where the file has two programs lists, since which one the user means is
// unclear; where it has no list but picks a program by its number, which a new list would
// shift; and where the daemon's reading of it could not be kept (a NUL byte, a list ending in
// a backslash that would swallow the new line).
ListChange AddToProgramList(const std::string& text, const char* program, const char* entry,
                            std::string& result, std::string& error);

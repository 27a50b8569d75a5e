#pragma once

// The user-visible texts, stored in code page 932 for the ANSI functions.
extern const char WindowErrorText[];
extern const char WindowErrorCaption[];
extern const char PasswordErrorText[];
extern const char PasswordErrorCaption[];
extern const char MprMissingText[];
extern const char MprMissingCaption[];

// The system libraries loaded by name at the moment of use. Kept in their own unit, so that
// their names stay in the program file as text wherever the loading code is inlined.
extern const char PasswordLibraryName[];
extern const char MprLibraryName[];

#pragma once

// The user-visible texts, stored in code page 932 for the ANSI functions.
extern const char WindowErrorText[];
extern const char WindowErrorCaption[];
extern const char PasswordErrorText[];
extern const char PasswordErrorCaption[];
extern const char MprMissingText[];
extern const char MprMissingCaption[];

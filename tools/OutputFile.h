#pragma once

#include <cstddef>
#include <cstdio>

// A file that appears under its name only when it is complete. It is written to a temporary
// file of its own in the target's folder, so that the final rename cannot cross devices, and
// renamed over the target at the end; a failed or abandoned file removes its temporary.
//
// The temporary is created exclusively under a short name, so a file or link planted under
// any name is never opened or followed, and a target name as long as the system allows needs
// no longer name beside it. It gets the mode of any new file (0666 less the umask).
constexpr size_t TempNameSize = 16;

struct OutputFile {
    FILE* stream = nullptr;
    const char* path = nullptr; // the target as given; must outlive the OutputFile
#ifdef _WIN32
    char tempPath[300] = {}; // the target's folder as given, then the temporary's name
#else
    int folder = -1;            // the target's folder, or AT_FDCWD for the current one
    const char* name = nullptr; // the target's name inside folder, a part of path
    char tempName[TempNameSize] = {};
#endif
};

// Creates the temporary file. On failure writes one line into error and returns false.
bool OpenOutputFile(OutputFile& file, const char* path, char* error, size_t errorSize);

// Flushes, closes and renames the temporary over the target, replacing an existing file.
// On any failure the temporary is removed, the target is left as it was, and false returned.
bool CommitOutputFile(OutputFile& file, char* error, size_t errorSize);

// Closes and removes the temporary; the target is left as it was.
void DiscardOutputFile(OutputFile& file);

// Removes the temporary of the file that is open, if any, and nothing else: for a signal
// handler that ends the process (it uses only calls that are safe there). Not on Windows,
// whose renders stop between ticks instead.
void RemoveTemporaryNow();

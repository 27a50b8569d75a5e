#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// A file that appears under its name only when it is complete. It is written to a temporary
// file beside the target, in the same folder so that the final rename cannot cross devices,
// and renamed over the target at the end; a failed or abandoned file removes its temporary.
struct OutputFile {
    FILE* stream = nullptr;
    std::string path;
    std::string tempPath;
};

// Creates the temporary file. On failure writes one line into error and returns false.
bool OpenOutputFile(OutputFile& file, const char* path, char* error, size_t errorSize);

// Flushes, closes and renames the temporary over the target, replacing an existing file.
// On any failure the temporary is removed, the target is left as it was, and false returned.
bool CommitOutputFile(OutputFile& file, char* error, size_t errorSize);

// Closes and removes the temporary; the target is left as it was.
void DiscardOutputFile(OutputFile& file);

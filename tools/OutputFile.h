#pragma once

#include <cstddef>
#include <cstdio>

// Where the renderer's output goes. A regular file, or a name that does not exist yet, appears
// under its name only when it is complete: it is written to a temporary file of its own in the
// target's folder, so that the final rename cannot cross devices, and renamed over the target
// at the end; a failed or abandoned file removes its temporary. Anything else that can be
// opened for writing (a named pipe, a character device such as a terminal or /dev/null) is
// written straight into, and stays what it was; so is standard output, named "-".
//
// The temporary is created exclusively under a short name, so a file or link planted under
// any name is never opened or followed, and a target name as long as the system allows needs
// no longer name beside it. It gets the mode of any new file (0666 less the umask) or, when it
// replaces a regular file, that file's permissions and, where the system allows it, its owner
// and group. A temporary that a killed run left in the folder (our name pattern, our user, no
// live writer) is removed when the next run opens its own.
constexpr size_t TempNameSize = 16;

enum OutputKind {
    TemporaryOutput, // a temporary renamed over the target at the end
    DirectOutput,    // a pipe or a device, opened and written in place
    StandardOutput,  // the process's standard output
};

struct OutputFile {
    FILE* stream = nullptr;
    const char* path = nullptr; // the target as given; must outlive the OutputFile
    OutputKind kind = TemporaryOutput;
#ifdef _WIN32
    char tempPath[300] = {}; // the target's folder as given, then the temporary's name
#else
    int folder = -1;            // the target's folder, or AT_FDCWD for the current one
    const char* name = nullptr; // the target's name inside folder, a part of path
    char tempName[TempNameSize] = {};
#endif
};

// The bytes of the stream's buffer: the output goes out in writes of this size.
constexpr size_t OutputBufferSize = 1 << 20;

// Opens the output. On failure writes one line into error and returns false.
bool OpenOutputFile(OutputFile& file, const char* path, char* error, size_t errorSize);

// Flushes and closes the output; a temporary is then renamed over the target, replacing an
// existing file. On any failure the temporary is removed, a replaced target is left as it was,
// and false returned.
bool CommitOutputFile(OutputFile& file, char* error, size_t errorSize);

// Closes the output and removes a temporary; a replaced target is left as it was.
void DiscardOutputFile(OutputFile& file);

// "'PATH'" as a message shows it, or "standard output" for "-".
void DescribeTarget(const char* path, char* text, size_t size);

// What a signal that ends the process now leaves of the target.
enum TargetState {
    TargetUntouched, // nothing opened yet, or only the temporary, which the handler removes
    TargetPartial,   // a pipe, a device or standard output, part way through
    TargetWritten,   // complete: renamed into place, or the whole stream written
};

// For a signal handler that ends the process (these use only calls that are safe there): the
// state of the output, the target as a message shows it (set when the output is opened), and
// the removal of the temporary, if any, and nothing else. Windows renders stop between ticks
// instead, and never need the removal.
TargetState TargetStateNow();
const char* ShownTarget();
void RemoveTemporaryNow();

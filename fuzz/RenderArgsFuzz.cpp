// The renderer's command line: the input is the words of argv, separated by NUL bytes. Whatever
// they are, ParseRenderArgs either accepts values inside their documented ranges or refuses with
// one printable line that fits its buffer.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/RenderArgs.h"

namespace {

// Counts the program's own name too, so at most 63 words come from the input; bytes after the last
// of them are ignored.
constexpr size_t MaxWords = 64;

// Aborts so that libFuzzer records the input as a crash. Both arguments are printed with %s, so
// neither may be null.
void Fault(const char* what, const char* detail)
{
    std::fprintf(stderr, "render-args: %s: %s\n", what, detail);
    std::abort();
}

// Only the path is folded to lower case, and only its ASCII letters, so the ending must be passed
// in lower case: "A.PNG" matches ".png" from index 1 on.
bool EndsWith(const char* path, const char* ending)
{
    const size_t length = std::strlen(path);
    const size_t endingLength = std::strlen(ending);
    if (length < endingLength) {
        return false;
    }
    for (size_t i = 0; i < endingLength; ++i) {
        char c = path[length - endingLength + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != ending[i]) {
            return false;
        }
    }
    return true;
}

// The words that win over every other.
bool IsHelpOrVersion(const std::string& word)
{
    return word == "--help" || word == "-h" || word == "--version";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> words(1, "skyvale-render");
    std::string word;
    for (size_t i = 0; i < size && words.size() < MaxWords; ++i) {
        if (data[i] == 0) {
            // Two NULs in a row give an empty word, so empty arguments are tried as well. A last
            // word with no NUL after it is added below the loop.
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (!word.empty() && words.size() < MaxWords) {
        words.push_back(word);
    }
    // The pointers are taken only once words is complete: a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    RenderArgs args;
    char error[512];
    // A filler other than 0, so that the search for the terminator below finds only one that
    // ParseRenderArgs wrote.
    std::memset(error, 0x55, sizeof error);
    const bool accepted = ParseRenderArgs(argc, argv.data(), args, error, sizeof error);

    bool helpGiven = false;
    bool formatGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string& w = words[static_cast<size_t>(i)];
        helpGiven = helpGiven || IsHelpOrVersion(w);
        formatGiven = formatGiven || w == "--format" || w.compare(0, 9, "--format=") == 0;
    }
    // A help or version word at any position must lead to acceptance with exactly one of the two
    // flags set; without such a word neither may be set.
    if (helpGiven != (accepted && (args.help || args.version)) || (args.help && args.version)) {
        Fault("--help", helpGiven ? "given but not reported" : "reported but not given");
    }
    if (!accepted) {
        // One line of printable text, ended inside the buffer, that goes on past the word it
        // quotes: every control character escaped, nothing cut off.
        const void* end = std::memchr(error, '\0', sizeof error);
        if (end == nullptr || end == error) {
            Fault("error", "empty or not ended in its buffer");
        }
        for (const char* c = error; *c != '\0'; ++c) {
            // Where char is signed, a byte of 0x80 or more would be negative and pass for a
            // control character; as unsigned it is let through.
            const unsigned char byte = static_cast<unsigned char>(*c);
            if (byte < 0x20 || byte == 0x7F) {
                Fault("error holds a control character", error);
            }
        }
        return 0;
    }
    if (args.help || args.version) {
        return 0;
    }
    // Comes first because the checks below read the path and print it.
    if (args.outPath == nullptr) {
        Fault("accepted", "no output path");
    }
    if (args.width < 1 || args.width > MaxSurfaceSide || args.height < 1 ||
        args.height > MaxSurfaceSide || args.frames < 0 || args.fps < 1 || args.fps > MaxFps) {
        Fault("accepted a value out of range", args.outPath);
    }
    const char* name = std::strrchr(args.outPath, '/');
    const char* backslash = std::strrchr(args.outPath, '\\');
    // Keeps the later of the two separators, so for "a/b\c.png" the name starts after the
    // backslash.
    if (backslash != nullptr && (name == nullptr || backslash > name)) {
        name = backslash;
    }
    const bool ppm = EndsWith(args.outPath, ".ppm");
    const bool png = EndsWith(args.outPath, ".png");
    const bool y4m = EndsWith(args.outPath, ".y4m");
    const bool ending = (ppm || png || y4m) && (name == nullptr || std::strlen(name + 1) >= 4);
    // Each format is compared in both directions, so a known ending decides even when --format
    // names another.
    if (ending && ((args.format == PpmFile) != ppm || (args.format == PngFile) != png ||
                   (args.format == Y4mFile) != y4m)) {
        Fault("format does not follow the file's ending", args.outPath);
    }
    // Without an ending the format was named, or the output is standard output's video.
    if (!ending && !formatGiven && !(IsStandardOutput(args.outPath) && args.format == Y4mFile)) {
        Fault("format of no ending", args.outPath);
    }
    // A frames value of 0 passes the range check above, so a video's real length is checked here.
    if (args.format == Y4mFile && VideoFrames(args.frames, args.fps) < 1) {
        Fault("accepted", "a video of no frames");
    }
    return 0;
}

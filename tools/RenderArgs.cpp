/*
 * Turns argv into a filled RenderArgs, or into one line of error text, and prints the usage. The
 * parser first looks through the words for a help option, then walks them again: FindOption splits
 * a word at its "=" and finds its row, and ReadValue checks the value by the row's kind and stores
 * it by the row's id. What depends on several options, such as the output format and the frame
 * count it allows, is checked after the walk, so options may come in any order. Nothing is kept
 * between calls; the results are in args and error.
 */
#include "tools/RenderArgs.h"

#include <cstdio>
#include <cstring>

#include "front/Numbers.h"
#include "front/OptionTable.h"
#include "front/ShownText.h"

namespace {

// Only a is brought to lower case, so b has to be given in lower case: ".PNG" matches ".png", but
// ".png" would not match ".PNG".
bool SameLetters(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char la = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        if (la != *b) {
            return false;
        }
    }
    // At least one string has ended here, so this is true only when both have: ".pn" and ".pngx"
    // both fail against ".png".
    return *a == *b;
}

// The format follows the file's ending, in any letter case.
bool FormatOfPath(const char* path, OutputFormat& format)
{
    // The ending is looked for in the last path component alone. In "out.png/frame" the dot
    // belongs to the folder, so name becomes "frame" and no format is found. A backslash separates
    // components too.
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') {
            name = c + 1;
        }
    }
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        return false;
    }
    if (SameLetters(dot, ".ppm")) {
        format = PpmFile;
    } else if (SameLetters(dot, ".png")) {
        format = PngFile;
    } else if (SameLetters(dot, ".y4m")) {
        format = Y4mFile;
    } else {
        return false;
    }
    return true;
}

// The ids tie a table row to the member of RenderArgs it fills: a new number option needs a row,
// an id here and a case in ReadValue.
enum OptionId { SeedOption, SizeOption, FramesOption, FpsOption, OutOption, HelpOption };

// Every option of the renderer, in the order of the usage; names with their two dashes. The one
// word value is the output file's path.
const OptionRow OptionTable[] = {
    {"--seed", nullptr, SeedOption, NumberValue, "S", 0, UINT32_MAX, nullptr, nullptr,
     "seed of the random source, %s (default 1)"},
    {"--size", nullptr, SizeOption, SizeValue, "WxH", 1, MaxSurfaceSide, nullptr, nullptr,
     "surface size, %s (default 800x600)"},
    {"--frames", nullptr, FramesOption, NumberValue, "N", 0, INT32_MAX, nullptr, nullptr,
     "number of ticks, %s; 0 gives a black picture (default 300)"},
    {"--fps", nullptr, FpsOption, NumberValue, "F", 1, MaxFps, nullptr, nullptr,
     "frame rate written into a .y4m video, %s (default 60)"},
    {"--out", nullptr, OutOption, WordValue, "FILE", 0, 0, nullptr, nullptr,
     "the file to write; an existing one is replaced only by a complete file"},
    {"--help", "-h", HelpOption, NoValue, nullptr, 0, 0, nullptr, nullptr, "this text"},
};

// Where the usage's help column starts: after "  --name VALUE" and its blanks.
constexpr int HelpColumn = 15;

// The row of word, "--name" or "--name=value"; inlineValue is then the text after the "=", or
// null. Null for a word that names no option, and for a value given to an option without one.
const OptionRow* FindOption(const char* word, const char*& inlineValue)
{
    // The first "=" splits the word, so "--out=a=b.png" gives the value "a=b.png".
    const char* const equals = std::strchr(word, '=');
    const size_t length =
        equals != nullptr ? static_cast<size_t>(equals - word) : std::strlen(word);
    const OptionRow* const row =
        FindOptionRow(OptionTable, sizeof OptionTable / sizeof OptionTable[0], word, length);
    if (row == nullptr || (equals != nullptr && row->kind == NoValue)) {
        return nullptr;
    }
    // An empty value is still a value: "--seed=" gives a pointer to an empty string, not null, so
    // the parser does not take the next word in its place. On the null returns above, inlineValue
    // is left as it was.
    inlineValue = equals != nullptr ? equals + 1 : nullptr;
    return row;
}

// Reads the value of the row's option into args. On a bad one it writes the message into
// error and returns false.
bool ReadValue(const OptionRow& row, const char* value, RenderArgs& args, char* error,
               size_t errorSize)
{
    uint64_t number = 0;
    switch (row.kind) {
    case NoValue:
        return true;
    case WordValue:
        // The pointer is kept, not a copy, so the text must outlive args. The row's id is not
        // looked at here: a second option of this kind would overwrite the path.
        args.outPath = value;
        return true;
    case SizeValue:
        // The surface limit is ReadSize's own; the row's range says it in the usage.
        if (!ReadSize(value, args.width, args.height)) {
            std::snprintf(error, errorSize, "%s wants WxH with W and H from %llu to %llu, not '%s'",
                          row.name, static_cast<unsigned long long>(row.low),
                          static_cast<unsigned long long>(row.high), ShowText(value).text);
            return false;
        }
        return true;
    case NumberValue:
        // ReadDecimal is given only the upper limit, so the lower one is compared here: "--fps 0"
        // is below the row's 1 and is refused.
        if (!ReadDecimal(value, row.high, number) || number < row.low) {
            std::snprintf(error, errorSize, "%s wants a whole number from %llu to %llu, not '%s'",
                          row.name, static_cast<unsigned long long>(row.low),
                          static_cast<unsigned long long>(row.high), ShowText(value).text);
            return false;
        }
        break;
    }
    // Only number options get this far, the other kinds having returned above. The casts lose
    // nothing, because the table's upper limits, UINT32_MAX for the seed and INT32_MAX for the
    // frames, fit the members.
    switch (static_cast<OptionId>(row.id)) {
    case SeedOption:
        args.seed = static_cast<uint32_t>(number);
        break;
    case FramesOption:
        args.frames = static_cast<int>(number);
        break;
    case FpsOption:
        args.fps = static_cast<int>(number);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

// Stops at the first write that fails. The table is walked twice, once for the synopsis and once
// for the help lines.
bool PrintRenderUsage(std::FILE* out)
{
    if (std::fprintf(out, "usage: skyvale-render") < 0) {
        return false;
    }
    for (const OptionRow& row : OptionTable) {
        // The help row has a null valueName, which must not reach the %s below.
        if (row.id == HelpOption) {
            continue;
        }
        // Brackets mark what may be left out, so the line reads "[--seed S] [--size WxH] [--frames
        // N] [--fps F] --out FILE".
        const bool required = row.id == OutOption;
        if (std::fprintf(out, " %s%s %s%s", required ? "" : "[", row.name, row.valueName,
                         required ? "" : "]") < 0) {
            return false;
        }
    }
    if (std::fprintf(out,
                     "\n\nRuns N ticks of the firework display on a W x H surface whose random "
                     "source is seeded\nwith S, and writes the result to FILE, whose ending "
                     "chooses the format:\n"
                     "  .ppm  the last frame as binary PPM (P6)\n"
                     "  .png  the last frame as PNG\n"
                     "  .y4m  every frame as a YUV4MPEG2 video at F frames per second\n\n") < 0) {
        return false;
    }
    for (const OptionRow& row : OptionTable) {
        char names[32];
        FormatOptionWord(row, "", names, sizeof names);
        if (!PrintOptionLine(out, names, row, HelpColumn, 0)) {
            return false;
        }
    }
    return std::fprintf(out, "\nBad input ends with one line on stderr and exit status 2. On a "
                             "terminal, a render that\ntakes more than a second shows its "
                             "progress on stderr.\n") >= 0;
}

bool ParseRenderArgs(int argc, char** argv, RenderArgs& args, char* error, size_t errorSize)
{
    const char* value = nullptr;
    // Each word is tried here, even one that stands as another option's value: "--out --help" asks
    // for help. This pass comes first so that a bad word before the help option cannot fail the
    // call.
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = FindOption(argv[i], value);
        if (row != nullptr && row->id == HelpOption) {
            args.help = true;
            return true;
        }
    }

    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // Sets value afresh for each word it finds, so nothing is left over from the word before.
        // An option given twice is stored twice, and the last one counts.
        const OptionRow* row = FindOption(word, value);
        if (row == nullptr) {
            std::snprintf(error, errorSize, "unknown option '%s' (see --help)",
                          ShowText(word).text);
            return false;
        }
        if (value == nullptr && row->kind != NoValue) {
            if (i + 1 == argc) {
                std::snprintf(error, errorSize, "%s needs a value (see --help)", row->name);
                return false;
            }
            // The next word is taken whatever it looks like, and the step of i keeps it from being
            // read as an option: "--seed 7" uses up both words.
            value = argv[++i];
        }
        if (!ReadValue(*row, value, args, error, errorSize)) {
            return false;
        }
    }

    if (args.outPath == nullptr) {
        std::snprintf(error, errorSize, "no output file: give --out FILE (see --help)");
        return false;
    }
    // An empty path fails here as well, since it has no dot.
    if (!FormatOfPath(args.outPath, args.format)) {
        std::snprintf(error, errorSize,
                      "cannot tell the format of '%s': the file must end in .ppm, .png or .y4m",
                      ShowText(args.outPath).text);
        return false;
    }
    // Zero frames are refused for a video only; the picture formats accept them. This needs both
    // the format and the final frame count, so it comes last.
    if (args.format == Y4mFile && args.frames == 0) {
        std::snprintf(error, errorSize, "a .y4m video needs at least one frame, not --frames 0");
        return false;
    }
    return true;
}

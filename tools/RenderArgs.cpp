/*
 * Turns the argument words of the renderer into a RenderArgs, and prints the usage and version
 * texts. One option table drives both directions: the parser finds a word's row and reads its
 * value by the row's kind and range, and the usage prints the same rows. Parsing goes in a fixed
 * order: table defaults, a search for help or version, each word in turn, then the checks that
 * need several options at once. Later words overwrite earlier ones, so the last value given for an
 * option counts. The two frame and tick conversions tie the length of a video to the ticks, and
 * the final check uses them to refuse a video without frames.
 */
#include "tools/RenderArgs.h"

#include <cstdio>
#include <cstring>

#include "front/Numbers.h"
#include "front/OptionTable.h"
#include "front/ShownText.h"

namespace {

// Folds A to Z in a alone, so b must already be in lower case: "PNG" matches "png", but "png" does
// not match "PNG".
bool SameLetters(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const char la = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        if (la != *b) {
            return false;
        }
    }
    // At least one text has ended here; they are equal when both have, so "pn" does not match
    // "png".
    return *a == *b;
}

// The format named by a file's ending or by --format's value, in any letter case; a leading
// dot is part of an ending only.
bool FormatOfName(const char* name, bool ending, OutputFormat& format)
{
    // Names and Formats are parallel: entry i of one belongs to entry i of the other, and the
    // loop's bound of 3 must follow their length.
    static const char* const Names[] = {".ppm", ".png", ".y4m"};
    static const OutputFormat Formats[] = {PpmFile, PngFile, Y4mFile};
    for (int i = 0; i < 3; ++i) {
        // Adding 1 steps over the dot, so --format is compared with "png" and an ending with
        // ".png".
        if (SameLetters(name, Names[i] + (ending ? 0 : 1))) {
            format = Formats[i];
            return true;
        }
    }
    return false;
}

// The format follows the file's ending.
bool FormatOfPath(const char* path, OutputFormat& format)
{
    // The dot is looked for after the last separator of either kind, so a directory's dot does not
    // count: "shots.png/clip" has no ending.
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') {
            name = c + 1;
        }
    }
    // The last dot decides: "a.ppm.png" is a PNG.
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && FormatOfName(dot, true, format);
}

enum OptionId {
    SeedOption,
    SizeOption,
    FramesOption,
    FpsOption,
    OutOption,
    FormatOption,
    HelpOption,
    VersionOption,
};

// Every option of the renderer, in the order of the usage; names with their two dashes.
const OptionRow OptionTable[] = {
    {"--seed", nullptr, SeedOption, NumberValue, "S", 0, UINT32_MAX, nullptr, nullptr, "1",
     "seed of the random source, %s"},
    {"--size", nullptr, SizeOption, SizeValue, "WxH", 1, MaxSurfaceSide, nullptr, nullptr,
     "800x600", "surface size, %s"},
    {"--frames", nullptr, FramesOption, NumberValue, "N", 0, INT32_MAX, nullptr, nullptr, "300",
     "number of ticks, %s; 0 gives a black picture"},
    {"--fps", nullptr, FpsOption, NumberValue, "F", 1, MaxFps, nullptr, nullptr, "50",
     "frames a second of a video, %s; frame n\nis the picture after tick "
     "n x 200 / F, rounded up, so that the\nvideo lasts as long as the show: 50 keeps every "
     "4th tick,\n200 every tick"},
    {"--out", nullptr, OutOption, WordValue, "FILE", 0, 0, nullptr, nullptr, nullptr,
     "the file to write, or - for standard output; an existing\nfile is replaced only by a "
     "complete one"},
    {"--format", nullptr, FormatOption, WordValue, "NAME", 0, 0, nullptr, nullptr, nullptr,
     "ppm, png or y4m: the format when FILE's ending does not\nname one (y4m for -)"},
    {"--help", "-h", HelpOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, "this text"},
    {"--version", nullptr, VersionOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr,
     "the version"},
};

// Where the usage's help column starts: after "  --name VALUE" and its blanks.
constexpr int HelpColumn = 18;

// The row of word, "--name" or "--name=value"; inlineValue is then the text after the "=", or
// null. Null for a word that names no option, and for a value given to an option without one.
const OptionRow* FindOption(const char* word, const char*& inlineValue)
{
    // Splitting at the first "=" leaves later ones in the value: "--out=a=b.png" gives "a=b.png".
    // "--out=" gives an empty text rather than null, so the parser does not take the next word as
    // the value.
    const char* const equals = std::strchr(word, '=');
    const size_t length =
        equals != nullptr ? static_cast<size_t>(equals - word) : std::strlen(word);
    const OptionRow* const row =
        FindOptionRow(OptionTable, sizeof OptionTable / sizeof OptionTable[0], word, length);
    // inlineValue is left as it was on this path; callers may read it after a non-null row.
    if (row == nullptr || (equals != nullptr && row->kind == NoValue)) {
        return nullptr;
    }
    inlineValue = equals != nullptr ? equals + 1 : nullptr;
    return row;
}

// Reads the value of the row's option into args. On a bad one it writes the message into
// error and returns false.
bool ReadValue(const OptionRow& row, const char* value, RenderArgs& args, bool& formatGiven,
               char* error, size_t errorSize)
{
    uint64_t number = 0;
    switch (row.kind) {
    case NoValue:
        return true;
    case WordValue:
        if (row.id == OutOption) {
            // Keeps the pointer, not a copy: the argument text must outlive args.
            args.outPath = value;
        } else if (FormatOfName(value, false, args.format)) {
            // Tells a format that was asked for from the PpmFile that args starts with; the check
            // against the file's ending depends on it.
            formatGiven = true;
        } else {
            std::snprintf(error, errorSize, "%s wants ppm, png or y4m, not '%s'", row.name,
                          ShowText(value).text);
            return false;
        }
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
        // The row's low bound is tested here, which is what refuses 0 for --fps.
        if (!ReadDecimal(value, row.high, number) || number < row.low) {
            std::snprintf(error, errorSize, "%s wants a whole number from %llu to %llu, not '%s'",
                          row.name, static_cast<unsigned long long>(row.low),
                          static_cast<unsigned long long>(row.high), ShowText(value).text);
            return false;
        }
        // NumberValue is the one kind that gets past this switch, so number has been read and
        // checked below.
        break;
    }
    switch (static_cast<OptionId>(row.id)) {
    case SeedOption:
        // The casts here and below lose nothing because each row's upper bound fits its field:
        // UINT32_MAX for the seed, INT32_MAX for frames, MaxFps for fps. Raising a bound in the
        // table means checking the field's type too.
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

bool PrintRenderUsage(std::FILE* out)
{
    if (std::fprintf(out, "usage: skyvale-render") < 0) {
        return false;
    }
    for (const OptionRow& row : OptionTable) {
        // Options without a value have a usage line of their own, printed after this loop.
        if (row.kind == NoValue) {
            continue;
        }
        // Brackets mark what may be left out: " [--seed S]" but " --out FILE".
        const bool required = row.id == OutOption;
        if (std::fprintf(out, " %s%s %s%s", required ? "" : "[", row.name, row.valueName,
                         required ? "" : "]") < 0) {
            return false;
        }
    }
    if (std::fprintf(out,
                     "\n       skyvale-render --help | --version\n\n"
                     "Runs N ticks of the firework display on a W x H surface whose random "
                     "source is seeded\nwith S, and writes the result to FILE, whose ending "
                     "chooses the format:\n"
                     "  .ppm  the last frame as binary PPM (P6)\n"
                     "  .png  the last frame as PNG\n"
                     "  .y4m  a YUV4MPEG2 video at F frames a second of the show's time\n\n") < 0) {
        return false;
    }
    for (const OptionRow& row : OptionTable) {
        char names[40];
        FormatOptionWord(row, "", names, sizeof names);
        if (row.shortName != nullptr) {
            const size_t length = std::strlen(names);
            std::snprintf(names + length, sizeof names - length, ", %s", row.shortName);
        }
        if (!PrintOptionLine(out, names, row, HelpColumn, 2)) {
            return false;
        }
    }
    return std::fprintf(out, "\nA tick is 5 ms of the show, 200 a second. Bad input ends with "
                             "one line on stderr and\nexit status 2. On a terminal, a render "
                             "that takes more than a second shows its\nprogress on stderr.\n") >= 0;
}

bool PrintRenderVersion(std::FILE* out)
{
    return std::fprintf(out, "skyvale-render %s\n", kVersion) > 0;
}

bool IsStandardOutput(const char* path)
{
    return std::strcmp(path, "-") == 0;
}

int64_t VideoFrames(int ticks, int fps)
{
    // Widened before multiplying, since the largest tick count times 1000 overflows an int. The
    // division drops a part frame: 300 ticks at 50 give 75 frames, 3 ticks give none.
    return static_cast<int64_t>(ticks) * fps / TicksPerSecond;
}

int64_t TickOfFrame(int64_t frame, int fps)
{
    // Adding fps - 1 rounds the division up. At 60 frames a second frame 1 falls on tick 3.33 and
    // gives (200 + 59) / 60 = 4; at 1000, frames 1 to 5 all give tick 1. The last frame that
    // VideoFrames counts never needs a tick beyond those run.
    return (frame * TicksPerSecond + fps - 1) / fps;
}

bool ParseRenderArgs(int argc, char** argv, RenderArgs& args, char* error, size_t errorSize)
{
    args = RenderArgs();
    for (const OptionRow& row : OptionTable) {
        // Local to the loop, so that no default could count as a --format given by the user.
        bool formatGiven = false;
        if (row.byDefault != nullptr &&
            !ReadValue(row, row.byDefault, args, formatGiven, error, errorSize)) {
            return false;
        }
    }
    const char* value = nullptr;
    // A pass of its own, so that help is reached even after a bad word. The return comes before
    // the output checks: outPath is then null, and the caller has to look at help and version
    // first.
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = FindOption(argv[i], value);
        if (row != nullptr && (row->id == HelpOption || row->id == VersionOption)) {
            args.help = row->id == HelpOption;
            args.version = row->id == VersionOption;
            return true;
        }
    }

    bool formatGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const OptionRow* row = FindOption(word, value);
        if (row == nullptr) {
            std::snprintf(error, errorSize, "unknown option '%s' (see --help)",
                          ShowText(word).text);
            return false;
        }
        // The next word is taken as it stands, even with a leading dash, which lets "--out -" name
        // standard output.
        if (value == nullptr && row->kind != NoValue) {
            if (i + 1 == argc) {
                std::snprintf(error, errorSize, "%s needs a value (see --help)", row->name);
                return false;
            }
            value = argv[++i];
        }
        if (!ReadValue(*row, value, args, formatGiven, error, errorSize)) {
            return false;
        }
    }

    if (args.outPath == nullptr) {
        std::snprintf(error, errorSize, "no output file: give --out FILE (see --help)");
        return false;
    }
    // The ending, when it names a format, must agree with --format: a .ppm file that holds a
    // PNG is a mistake, not a wish.
    OutputFormat ending = PpmFile;
    if (FormatOfPath(args.outPath, ending)) {
        if (formatGiven && ending != args.format) {
            std::snprintf(error, errorSize, "--format does not match the ending of '%s'",
                          ShowText(args.outPath).text);
            return false;
        }
        args.format = ending;
    } else if (!formatGiven && IsStandardOutput(args.outPath)) {
        // "-" has no ending to go by. With a --format given, neither this branch nor the next runs
        // and args.format keeps that value.
        args.format = Y4mFile;
    } else if (!formatGiven) {
        std::snprintf(error, errorSize,
                      "cannot tell the format of '%s': the file must end in .ppm, .png or "
                      ".y4m, or --format must name one",
                      ShowText(args.outPath).text);
        return false;
    }
    // A picture may have 0 ticks, a video may not. The check below would catch this too, but with
    // a message about rates.
    if (args.format == Y4mFile && args.frames == 0) {
        std::snprintf(error, errorSize, "a .y4m video needs at least one frame, not --frames 0");
        return false;
    }
    // Ticks can be too few for the rate: 3 at 50 give 150 / 200 = 0 frames. The message then names
    // the smallest count that works, TickOfFrame(1, 50) = 4.
    if (args.format == Y4mFile && VideoFrames(args.frames, args.fps) == 0) {
        std::snprintf(error, errorSize,
                      "a .y4m video needs at least one frame: %d ticks at %d frames a second "
                      "give none (--frames %lld gives one)",
                      args.frames, args.fps, static_cast<long long>(TickOfFrame(1, args.fps)));
        return false;
    }
    return true;
}

#include "wayland/Options.h"

#include <cstring>

#include "front/Numbers.h"
#include "front/OptionTable.h"
#include "front/ShownText.h"

namespace wayland {

namespace {

enum OptionId {
    SeedOption,
    FramesOption,
    DelayOption,
    ScaleOption,
    FpsOption,
    HelpOption,
    VersionOption,
};

// Every option of the client, in the order of the usage; names without their dashes.
const OptionRow OptionTable[] = {
    {"seed", nullptr, SeedOption, NumberValue, "S", 0, 0xffffffffu, nullptr, "seed", nullptr,
     "seed of the random source, %s (default: the clock)"},
    {"frames", nullptr, FramesOption, NumberValue, "N", 0, 0x7fffffff, nullptr, "frame count",
     nullptr, "run N ticks, then keep showing the last frame"},
    {"delay", nullptr, DelayOption, NumberValue, "US", 0, MaxDelay, "microseconds", "delay", "5000",
     "the tick period, %s"},
    {"scale", nullptr, ScaleOption, NumberValue, "N", 1, MaxScale, nullptr, "scale", nullptr,
     "draw each pixel of the show as an NxN block, %s (default: each\noutput's scale)"},
    {"fps", nullptr, FpsOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr,
     "print ticks and frames per second and the CPU load on stderr at the end"},
    {"version", nullptr, VersionOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr,
     "the version"},
    {"help", "h", HelpOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, "this text"},
};

// Where the usage's help column starts: after "  --name VALUE" and at least two blanks.
constexpr int HelpColumn = 20;

const OptionRow* FindOption(const char* name)
{
    return FindOptionRow(OptionTable, sizeof OptionTable / sizeof OptionTable[0], name,
                         std::strlen(name));
}

// The message is a format with one %s, for the word at fault, which is shown escaped.
bool Fail(char* error, size_t errorSize, const char* message, const char* word)
{
    std::snprintf(error, errorSize, message, ShowText(word).text);
    return false;
}

// A bad value of the row's option: "bad seed (0 to 4294967295): 12a".
bool FailValue(char* error, size_t errorSize, const OptionRow& row, const char* value)
{
    FormatBadValue(row, ShowText(value).text, error, errorSize);
    return false;
}

// Reads the number of the row's option into options; false for a bad one.
bool ReadValue(const OptionRow& row, const char* value, Options& options)
{
    uint64_t number = 0;
    if (!ReadDecimal(value, row.high, number) || number < row.low) {
        return false;
    }
    switch (static_cast<OptionId>(row.id)) {
    case SeedOption:
        options.seed = static_cast<uint32_t>(number);
        options.seedGiven = true;
        break;
    case FramesOption:
        options.frames = static_cast<int>(number);
        break;
    case DelayOption:
        options.delay = static_cast<long>(number);
        break;
    case ScaleOption:
        options.scale = static_cast<int>(number);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

bool PrintUsage(std::FILE* out)
{
    const size_t rows = sizeof OptionTable / sizeof OptionTable[0];
    if (!PrintSynopsis(out, "usage: skyvale-wayland", OptionTable, rows, 90) ||
        std::fprintf(out, "\nThe firework display on Wayland, over every output, for an idle "
                          "daemon such as\nswayidle. Every option may be written with one dash "
                          "or two.\n\n") < 0 ||
        !PrintOptionLines(out, OptionTable, rows, HelpColumn)) {
        return false;
    }
    return std::fprintf(out, "\nA key, a click or a clear mouse move ends it with status 0, and so "
                             "do SIGTERM,\nSIGINT and SIGHUP; bad input, or a compositor that "
                             "cannot show it, gives status 1.\n") >= 0;
}

bool ParseOptions(int argc, const char* const* argv, Options& options, char* error,
                  size_t errorSize)
{
    options = Options();
    for (const OptionRow& row : OptionTable) {
        if (row.byDefault != nullptr && !ReadValue(row, row.byDefault, options)) {
            return FailValue(error, errorSize, row, row.byDefault);
        }
    }
    // --help and --version anywhere, even where a value is due, win over every other word.
    for (int i = 1; i < argc; ++i) {
        const char* name = DashedOptionName(argv[i]);
        const OptionRow* row = name != nullptr ? FindOption(name) : nullptr;
        if (row != nullptr && row->id == HelpOption) {
            options.help = true;
            options.version = false;
            return true;
        }
        if (row != nullptr && row->id == VersionOption) {
            options.version = true;
        }
    }
    if (options.version) {
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const char* name = DashedOptionName(word);
        if (name == nullptr || *name == '\0') {
            return Fail(error, errorSize, "unexpected word: %s", word);
        }
        const OptionRow* row = FindOption(name);
        if (row == nullptr) {
            return Fail(error, errorSize, "unknown option: %s", word);
        }
        if (row->kind == NoValue) {
            options.fps = options.fps || row->id == FpsOption;
            continue;
        }
        if (i + 1 >= argc) {
            return Fail(error, errorSize, "missing value after %s", word);
        }
        const char* value = argv[++i];
        if (!ReadValue(*row, value, options)) {
            return FailValue(error, errorSize, *row, value);
        }
    }
    return true;
}

} // namespace wayland

/*
 * Reads the command line and prints the usage, both from one option table. ParseOptions first sets
 * the defaults, then scans all the words for help and version, and only then reads the options in
 * order, so that a value given on the command line replaces its default.
 */
#include "wayland/Options.h"

#include "front/OptionTable.h"
#include "front/ShowOptions.h"

namespace wayland {

namespace {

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

// Taken from the table itself, so an added row reaches the usage and the parser without a second
// number to keep in step.
constexpr size_t OptionCount = sizeof OptionTable / sizeof OptionTable[0];

// Where the usage's help column starts: after "  --name VALUE" and at least two blanks.
constexpr int HelpColumn = 20;

} // namespace

bool PrintUsage(std::FILE* out)
{
    // The pieces are written in order and the first failed write ends the chain, so a false result
    // may leave part of the text printed.
    if (!PrintSynopsis(out, "usage: skyvale-wayland", OptionTable, OptionCount, 90) ||
        std::fprintf(out, "\nThe firework display on Wayland, over every output, for an idle "
                          "daemon such as\nswayidle. Every option may be written with one dash "
                          "or two.\n\n") < 0 ||
        !PrintOptionLines(out, OptionTable, OptionCount, HelpColumn)) {
        return false;
    }
    return std::fprintf(out, "\nA key, a click or a clear mouse move ends it with status 0, and so "
                             "do SIGTERM,\nSIGINT and SIGHUP; bad input, or a compositor that "
                             "cannot show it, gives status 1.\n") >= 0;
}

bool ParseOptions(int argc, const char* const* argv, Options& options, char* error,
                  size_t errorSize)
{
    // Clears whatever the caller's object held, so results of an earlier call do not leak into
    // this one.
    options = Options();
    for (const OptionRow& row : OptionTable) {
        // A default is text read by the same function as a typed value, so it passes through the
        // same reading; only delay has one here. Rows without one keep what Options() set.
        if (row.byDefault != nullptr && !ReadShowNumber(row, row.byDefault, options)) {
            return FailWithValue(error, errorSize, row, row.byDefault);
        }
    }
    // --help and --version anywhere, even where a value is due, win over every other word.
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = FindOptionWord(OptionTable, OptionCount, argv[i]);
        // Help returns at once and clears a version noted earlier, so "--version --help" gives
        // help alone. A version is only noted, since help may still follow it.
        if (row != nullptr && row->id == HelpOption) {
            options.help = true;
            options.version = false;
            return true;
        }
        if (row != nullptr && row->id == VersionOption) {
            options.version = true;
        }
    }
    // Returns before the words are read as options, so a bad word beside --version is not
    // reported.
    if (options.version) {
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        const OptionRow* row =
            ReadOptionWord(OptionTable, OptionCount, argc, argv, i, value, error, errorSize);
        // ReadOptionWord was handed the error buffer, so its failure is passed on without another
        // message.
        if (row == nullptr) {
            return false;
        }
        // The rows without a value are fps, version and help. Comparing the id keeps the other two
        // from turning fps on, and the "or" keeps it on once set.
        if (row->kind == NoValue) {
            options.fps = options.fps || row->id == FpsOption;
        } else if (!ReadShowNumber(*row, value, options)) {
            return FailWithValue(error, errorSize, *row, value);
        }
    }
    return true;
}

} // namespace wayland

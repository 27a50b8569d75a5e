#include "x11/Options.h"

#include <cstring>

#include "front/Numbers.h"
#include "front/OptionTable.h"
#include "front/ShowOptions.h"
#include "front/SurfaceLimit.h"

namespace {

// The display's own options; the show's are front/ShowOptions.h's.
enum OptionId {
    WindowOption = FirstProgramOption,
    GeometryOption,
    RootOption,
    WindowIdOption,
    NoFpsOption,
    DaemonsOption, // passed by the daemons to every display; a TrueColor display ignores it
};

// Every option of the display, in the order of the usage; names without their dashes. The word
// values are a window ID (decimal or 0x hexadecimal, never 0, within 32 bits) and the daemons'
// visual, which is taken and ignored.
const OptionRow OptionTable[] = {
    {"window", nullptr, WindowOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr,
     "a window of its own (the default); q, Escape or closing it ends it"},
    {"geometry", nullptr, GeometryOption, SizeValue, "WxH", 1, MaxSurfaceSide, nullptr, "geometry",
     "1280x720", "size of that window, %s"},
    {"root", nullptr, RootOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr,
     "the window in $XSCREENSAVER_WINDOW, or else the root window"},
    {"window-id", nullptr, WindowIdOption, WordValue, "ID", 0, 0, nullptr, "window ID", nullptr,
     "the window ID, decimal or 0x hexadecimal; wins over the others"},
    {"seed", nullptr, SeedOption, NumberValue, "S", 0, 0xffffffffu, nullptr, "seed", nullptr,
     "seed of the random source, %s (default: the clock)"},
    {"frames", nullptr, FramesOption, NumberValue, "N", 0, 0x7fffffff, nullptr, "frame count",
     nullptr, "run N ticks, then keep showing the last frame"},
    {"delay", nullptr, DelayOption, NumberValue, "US", 0, MaxDelay, "microseconds", "delay", "5000",
     "the tick period, %s"},
    {"scale", nullptr, ScaleOption, NumberValue, "N", 1, MaxScale, nullptr, "scale", nullptr,
     "draw each pixel of the show as an NxN block, %s (default: the\nscreen's DPI / 96, from "
     "Xft.dpi or the monitor's size)"},
    {"fps", nullptr, FpsOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr,
     "show ticks and frames per second and the CPU load in a corner,\nand print the totals on "
     "stderr at the end"},
    {"version", nullptr, VersionOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr,
     "the version"},
    {"help", "h", HelpOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, "this text"},
    // What only the daemons pass, which the usage names in one sentence.
    {"mono", nullptr, DaemonsOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"install", nullptr, DaemonsOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"noinstall", nullptr, DaemonsOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr,
     nullptr},
    {"visual", nullptr, DaemonsOption, WordValue, "NAME", 0, 0, nullptr, nullptr, nullptr, nullptr},
    {"no-fps", nullptr, NoFpsOption, NoValue, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// Where the usage's help column starts: after "  --name VALUE" and at least two blanks.
constexpr int HelpColumn = 20;

constexpr size_t OptionCount = sizeof OptionTable / sizeof OptionTable[0];

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A window ID: decimal, or hexadecimal after 0x or 0X; never 0 (no window has that ID) and
// within the 32 bits that the protocol gives it.
bool ReadWindowId(const char* text, unsigned long& id)
{
    uint64_t value = 0;
    if ((text[0] == '0') && (text[1] == 'x' || text[1] == 'X')) {
        const char* c = text + 2;
        if (*c == '\0') {
            return false;
        }
        for (; *c != '\0'; ++c) {
            const int digit = HexDigit(*c);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<uint64_t>(digit);
            if (value > 0xffffffffu) {
                return false;
            }
        }
    } else if (!ReadDecimal(text, 0xffffffffu, value)) {
        return false;
    }
    if (value == 0) {
        return false;
    }
    id = static_cast<unsigned long>(value);
    return true;
}

// Reads the value of the row's option into options; false for a bad one.
bool ReadValue(const OptionRow& row, const char* value, Options& options)
{
    switch (row.kind) {
    case NoValue:
        return true;
    case SizeValue:
        return ReadSize(value, options.width, options.height);
    case WordValue:
        return row.id != WindowIdOption || ReadWindowId(value, options.windowId);
    case NumberValue:
        return ReadShowNumber(row, value, options);
    }
    return false;
}

} // namespace

bool PrintUsage(std::FILE* out)
{
    if (!PrintSynopsis(out, "usage: skyvale", OptionTable, OptionCount, 90) ||
        std::fprintf(out, "\nThe firework display on X11. Every option may be written with one "
                          "dash or two.\n\n") < 0 ||
        !PrintOptionLines(out, OptionTable, OptionCount, HelpColumn)) {
        return false;
    }

    // What only the daemons pass: "-mono, -install, ... and -no-fps are accepted."
    if (std::fprintf(out, "\nWithout --window-id, --root or --window, the window in "
                          "$XSCREENSAVER_WINDOW is used when\nthat is set.") < 0) {
        return false;
    }
    int passed = 0;
    for (const OptionRow& row : OptionTable) {
        passed += row.help == nullptr ? 1 : 0;
    }
    int written = 0;
    for (const OptionRow& row : OptionTable) {
        if (row.help != nullptr) {
            continue;
        }
        ++written;
        const char* before = written == 1 ? " " : written == passed ? " and " : ", ";
        char word[64];
        FormatOptionWord(row, "-", word, sizeof word);
        if (std::fprintf(out, "%s%s", before, word) < 0) {
            return false;
        }
    }
    return std::fprintf(out, " are accepted.\nSIGTERM, SIGINT and SIGHUP end it with status 0; "
                             "bad input gives status 1.\n") >= 0;
}

bool ParseOptions(int argc, const char* const* argv, const char* daemonWindow, Options& options,
                  char* error, size_t errorSize)
{
    options = Options();
    for (const OptionRow& row : OptionTable) {
        if (row.byDefault != nullptr && !ReadValue(row, row.byDefault, options)) {
            return FailWithValue(error, errorSize, row, row.byDefault);
        }
    }
    // --help and --version anywhere, even where a value is due, win over every other word but
    // a word that is no option of the display: a mistyped option fails as it would alone, so
    // that a script learns of it. The first such word is named.
    const char* stray = nullptr;
    const char* unknown = nullptr;
    for (int i = 1; i < argc; ++i) {
        const OptionRow* row = FindOptionWord(OptionTable, OptionCount, argv[i]);
        if (row == nullptr) {
            const char* name = DashedOptionName(argv[i]);
            const bool none = name == nullptr || *name == '\0';
            if (stray == nullptr && unknown == nullptr) {
                (none ? stray : unknown) = argv[i];
            }
            continue;
        }
        if (row->id == HelpOption) {
            options.help = true;
        } else if (row->id == VersionOption) {
            options.version = true;
        } else if (row->kind != NoValue && i + 1 < argc) {
            // The value is skipped unless it is --help or --version itself.
            const OptionRow* nextRow = FindOptionWord(OptionTable, OptionCount, argv[i + 1]);
            if (nextRow == nullptr || (nextRow->id != HelpOption && nextRow->id != VersionOption)) {
                ++i;
            }
        }
    }
    if (options.help || options.version) {
        if (stray != nullptr || unknown != nullptr) {
            options.help = false;
            options.version = false;
            return stray != nullptr ? FailWithWord(error, errorSize, "unexpected word: %s", stray)
                                    : FailWithWord(error, errorSize, "unknown option: %s", unknown);
        }
        options.version = options.version && !options.help;
        return true;
    }

    bool windowIdGiven = false;
    bool rootGiven = false;
    bool windowGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        const OptionRow* row =
            ReadOptionWord(OptionTable, OptionCount, argc, argv, i, value, error, errorSize);
        if (row == nullptr) {
            return false;
        }
        if (!ReadValue(*row, value, options)) {
            return FailWithValue(error, errorSize, *row, value);
        }
        switch (row->id) {
        case WindowIdOption:
            windowIdGiven = true;
            break;
        case RootOption:
            rootGiven = true;
            break;
        case WindowOption:
            windowGiven = true;
            break;
        case FpsOption:
            options.fps = true;
            break;
        case NoFpsOption:
            options.fps = false;
            break;
        default:
            break;
        }
    }

    if (windowIdGiven) {
        options.target = GivenWindow;
    } else if (rootGiven || (!windowGiven && daemonWindow != nullptr)) {
        options.target = RootWindow;
        if (daemonWindow != nullptr) {
            if (!ReadWindowId(daemonWindow, options.windowId)) {
                return FailWithWord(error, errorSize, "bad window ID in $XSCREENSAVER_WINDOW: %s",
                                    daemonWindow);
            }
            options.target = DaemonWindow;
        }
    } else {
        options.target = OwnWindow;
    }
    return true;
}

#include "x11/Options.h"

#include <cstdio>
#include <cstring>

#include "front/Numbers.h"
#include "front/ShownText.h"

const char UsageText[] =
    "usage: skyvale [--window | --root | --window-id ID] [--geometry WxH] [--seed S]\n"
    "               [--frames N] [--delay MICROSECONDS] [--scale N] [--fps] [--help]\n"
    "\n"
    "The firework display on X11. Every option may be written with one dash or two.\n"
    "\n"
    "  --window          a window of its own (the default); q, Escape or closing it ends it\n"
    "  --geometry WxH    size of that window, each side 1 to 32767 (default 1280x720)\n"
    "  --root            the window in $XSCREENSAVER_WINDOW, or else the root window\n"
    "  --window-id ID    the window ID, decimal or 0x hexadecimal; wins over the others\n"
    "  --seed S          seed of the random source, 0 to 4294967295 (default: the clock)\n"
    "  --frames N        run N ticks, then keep showing the last frame\n"
    "  --delay US        the tick period in microseconds, 0 to 10000000 (default 5000)\n"
    "  --scale N         draw each pixel of the show as an NxN block, 1 to 8 (default 1)\n"
    "  --fps             show ticks and frames per second and the CPU load in a corner,\n"
    "                    and print the totals on stderr at the end\n"
    "  --help            this text\n"
    "\n"
    "Without --window-id, --root or --window, the window in $XSCREENSAVER_WINDOW is used when\n"
    "that is set. -mono, -install, -noinstall, -visual NAME and -no-fps are accepted.\n"
    "SIGTERM, SIGINT and SIGHUP end it with status 0; bad input gives status 1.\n";

namespace {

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

// The option's name without its one or two leading dashes, or null for a word that is not an
// option.
const char* OptionName(const char* word)
{
    if (word[0] != '-') {
        return nullptr;
    }
    return word[1] == '-' ? word + 2 : word + 1;
}

// The message is a format with one %s, for the word at fault, which is shown escaped: a
// newline or an escape sequence in it must not break the one line or reach the terminal.
bool Fail(char* error, size_t errorSize, const char* message, const char* word)
{
    std::snprintf(error, errorSize, message, ShowText(word).text);
    return false;
}

} // namespace

bool ParseOptions(int argc, const char* const* argv, const char* daemonWindow, Options& options,
                  char* error, size_t errorSize)
{
    options = Options();
    for (int i = 1; i < argc; ++i) {
        const char* name = OptionName(argv[i]);
        if (name != nullptr && std::strcmp(name, "help") == 0) {
            options.help = true;
            return true;
        }
    }

    bool windowIdGiven = false;
    bool rootGiven = false;
    bool windowGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const char* name = OptionName(word);
        if (name == nullptr || *name == '\0') {
            return Fail(error, errorSize, "unexpected word: %s", word);
        }
        const bool takesValue =
            std::strcmp(name, "window-id") == 0 || std::strcmp(name, "geometry") == 0 ||
            std::strcmp(name, "seed") == 0 || std::strcmp(name, "frames") == 0 ||
            std::strcmp(name, "delay") == 0 || std::strcmp(name, "scale") == 0 ||
            std::strcmp(name, "visual") == 0;
        const char* value = nullptr;
        if (takesValue) {
            if (i + 1 >= argc) {
                return Fail(error, errorSize, "missing value after %s", word);
            }
            value = argv[++i];
        }
        uint64_t number = 0;
        if (std::strcmp(name, "window-id") == 0) {
            if (!ReadWindowId(value, options.windowId)) {
                return Fail(error, errorSize, "bad window ID: %s", value);
            }
            windowIdGiven = true;
        } else if (std::strcmp(name, "root") == 0) {
            rootGiven = true;
        } else if (std::strcmp(name, "window") == 0) {
            windowGiven = true;
        } else if (std::strcmp(name, "geometry") == 0) {
            if (!ReadSize(value, options.width, options.height)) {
                return Fail(error, errorSize, "bad geometry (WxH, each side 1 to 32767): %s",
                            value);
            }
        } else if (std::strcmp(name, "seed") == 0) {
            if (!ReadDecimal(value, 0xffffffffu, number)) {
                return Fail(error, errorSize, "bad seed (0 to 4294967295): %s", value);
            }
            options.seed = static_cast<uint32_t>(number);
            options.seedGiven = true;
        } else if (std::strcmp(name, "frames") == 0) {
            if (!ReadDecimal(value, 0x7fffffff, number)) {
                return Fail(error, errorSize, "bad frame count: %s", value);
            }
            options.frames = static_cast<int>(number);
        } else if (std::strcmp(name, "delay") == 0) {
            if (!ReadDecimal(value, MaxDelay, number)) {
                return Fail(error, errorSize, "bad delay (0 to 10000000 microseconds): %s", value);
            }
            options.delay = static_cast<long>(number);
        } else if (std::strcmp(name, "scale") == 0) {
            if (!ReadDecimal(value, MaxScale, number) || number == 0) {
                return Fail(error, errorSize, "bad scale (1 to 8): %s", value);
            }
            options.scale = static_cast<int>(number);
        } else if (std::strcmp(name, "fps") == 0) {
            options.fps = true;
        } else if (std::strcmp(name, "no-fps") == 0) {
            options.fps = false;
        } else if (std::strcmp(name, "mono") == 0 || std::strcmp(name, "install") == 0 ||
                   std::strcmp(name, "noinstall") == 0 || std::strcmp(name, "visual") == 0) {
            // The daemons pass these to every display; a TrueColor display has no use for them.
        } else {
            return Fail(error, errorSize, "unknown option: %s", word);
        }
    }

    if (windowIdGiven) {
        options.target = GivenWindow;
    } else if (rootGiven || (!windowGiven && daemonWindow != nullptr)) {
        options.target = RootWindow;
        if (daemonWindow != nullptr) {
            if (!ReadWindowId(daemonWindow, options.windowId)) {
                return Fail(error, errorSize, "bad window ID in $XSCREENSAVER_WINDOW: %s",
                            daemonWindow);
            }
            options.target = DaemonWindow;
        }
    } else {
        options.target = OwnWindow;
    }
    return true;
}

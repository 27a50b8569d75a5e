/*
 * Checks how ParseOptions turns a command line and the daemon's window into an Options, and that
 * the text from PrintUsage agrees with it. The tables hold command lines as plain strings; Parse
 * has Words cut each into an argv, then hands back the verdict, the filled Options and the error
 * text. The daemon's window goes in as an argument, so the tests set no environment variable. The
 * usage test works the other way round: it captures the printed text and feeds the options found
 * there back to the parser.
 */
#include "x11/Options.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Splits a command line at blanks, '' standing for an empty word; argv[0] is the program's name.
std::vector<std::string> Words(const char* commandLine)
{
    std::vector<std::string> words = {"skyvale"};
    std::string word;
    for (const char* c = commandLine;; ++c) {
        if (*c == ' ' || *c == '\0') {
            // Repeated blanks leave the word empty and add nothing, so an empty argument has to be
            // written as ''. Only the space separates words: a tab or newline stays inside its
            // word, which the rows with control characters in BadCases need.
            if (!word.empty()) {
                words.push_back(word == "''" ? "" : word);
            }
            word.clear();
            // Tested after the push, so that the last word, which no blank follows, is kept.
            if (*c == '\0') {
                break;
            }
        } else {
            word += *c;
        }
    }
    return words;
}

// Returns what ParseOptions returned. The error is overwritten on success too, so nothing is left
// in it from an earlier call.
bool Parse(const char* commandLine, const char* daemonWindow, Options& options, std::string& error)
{
    const std::vector<std::string> words = Words(commandLine);
    std::vector<const char*> argv;
    // By reference: the pointers lead into the strings of words, which live until the call is
    // over. A copy made for each turn of the loop would leave them dangling.
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }
    char text[256] = "";
    const bool ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), daemonWindow, options,
                                 text, sizeof text);
    error = text;
    return ok;
}

// A row's windowId counts only for GivenWindow and DaemonWindow; the 0 in the other rows is not
// compared.
struct TargetCase {
    const char* commandLine;
    const char* daemonWindow; // $XSCREENSAVER_WINDOW, or null
    DrawTarget target;
    unsigned long windowId;
};

const TargetCase TargetCases[] = {
    {"", nullptr, OwnWindow, 0},
    {"--window", nullptr, OwnWindow, 0},
    {"--root", nullptr, RootWindow, 0},
    {"-root", "0x400007", DaemonWindow, 0x400007},    // --root means the daemon's window
    {"", "12345", DaemonWindow, 12345},               // a daemon that passes no option
    {"--window", "12345", OwnWindow, 0},              // asked for explicitly
    {"--root --window", "77", DaemonWindow, 77},      // --root beats --window
    {"--window-id 0x1A", nullptr, GivenWindow, 0x1a}, // hexadecimal, either case
    {"-window-id 4194311", nullptr, GivenWindow, 4194311},
    {"--root --window-id 5", "77", GivenWindow, 5}, // --window-id beats everything
    {"--window-id 0xffffffff", nullptr, GivenWindow, 0xffffffffu},
    {"--window-id 9 --window-id 10", nullptr, GivenWindow, 10}, // the last one counts
};

TEST(Options, TargetFollowsTheOptionsAndTheDaemonsWindow)
{
    for (const TargetCase& c : TargetCases) {
        SCOPED_TRACE(std::string("'") + c.commandLine + "' with " +
                     (c.daemonWindow ? c.daemonWindow : "no $XSCREENSAVER_WINDOW"));
        // A new object for each row, so that no target or window ID carries over from the row
        // before.
        Options options;
        std::string error;
        ASSERT_TRUE(Parse(c.commandLine, c.daemonWindow, options, error)) << error;
        EXPECT_EQ(options.target, c.target);
        if (c.target == GivenWindow || c.target == DaemonWindow) {
            EXPECT_EQ(options.windowId, c.windowId);
        }
    }
}

TEST(Options, DefaultsAndValues)
{
    // One object takes all four command lines. The defaults are checked while it is new; each
    // later check is of a value that its own command line sets, so none depends on what an earlier
    // parse left behind.
    Options options;
    std::string error;
    ASSERT_TRUE(Parse("", nullptr, options, error));
    EXPECT_EQ(options.width, 1280);
    EXPECT_EQ(options.height, 720);
    EXPECT_FALSE(options.seedGiven);
    // Outside the range that --frames takes, so no --frames at all can be told from --frames 0,
    // which is checked below.
    EXPECT_EQ(options.frames, -1);
    EXPECT_EQ(options.delay, 5000);
    EXPECT_FALSE(options.fps);
    EXPECT_FALSE(options.help);
    EXPECT_EQ(options.scale, AutoScale);

    ASSERT_TRUE(Parse("--geometry 641x1 -seed 4294967295 --frames 0 -delay 0 --fps -scale 8",
                      nullptr, options, error))
        << error;
    EXPECT_EQ(options.width, 641);
    EXPECT_EQ(options.height, 1);
    EXPECT_TRUE(options.seedGiven);
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_EQ(options.frames, 0);
    EXPECT_EQ(options.delay, 0);
    EXPECT_TRUE(options.fps);
    EXPECT_EQ(options.scale, 8);

    // The upper bounds themselves. BadCases has the values one beyond them: 32768, 10000001 and
    // 2147483648.
    ASSERT_TRUE(Parse("--geometry 32767x32767 --delay 10000000 --frames 2147483647", nullptr,
                      options, error))
        << error;
    EXPECT_EQ(options.width, 32767);
    EXPECT_EQ(options.delay, 10000000);
    EXPECT_EQ(options.frames, 2147483647);

    // What the daemons pass to every display is accepted; -no-fps undoes --fps.
    ASSERT_TRUE(Parse("--fps -mono -install -noinstall -visual TrueColor -no-fps --root", nullptr,
                      options, error))
        << error;
    EXPECT_FALSE(options.fps);
    EXPECT_EQ(options.target, RootWindow);
}

struct WinnerCase {
    const char* commandLine;
    bool help;
    bool version;
};

// --help and -h win over every other option and value, even where a value is due; --version
// over all but those. A value is not taken for an option.
const WinnerCase WinnerCases[] = {
    {"--help", true, false},
    {"-help", true, false},
    {"-h", true, false},
    {"--h --version", true, false},
    {"--seed --help", true, false},
    {"--window-id 0 -help", true, false},
    {"--version --help", true, false},
    {"--seed --bogus -h", true, false},
    {"--visual stray --help", true, false},
    {"--version", false, true},
    {"--scale 0 --version", false, true},
    {"--seed --version", false, true},
};

TEST(Options, HelpAndVersionWinOverEverything)
{
    for (const WinnerCase& c : WinnerCases) {
        SCOPED_TRACE(c.commandLine);
        Options options;
        std::string error;
        // "junk" is refused as the daemon's window in BadCases; here even that must not stand in
        // the way of --help or --version.
        ASSERT_TRUE(Parse(c.commandLine, "junk", options, error)) << error;
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.version, c.version);
    }
}

// Returns the whole usage text by way of a temporary file, since PrintUsage writes to a FILE. The
// file is empty at first, so the position after printing is the text's length.
std::string Usage()
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(PrintUsage(file));
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    // A stream just written to must be repositioned before it can be read.
    std::rewind(file);
    EXPECT_EQ(std::fread(&text[0], 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

// The usage is built from the same table as the parser: every option its synopsis shows is
// taken with a value of the kind it names, has its own line, and every line fits a terminal.
TEST(Options, UsageNamesWhatTheParserTakes)
{
    const std::string usage = Usage();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with these words.
    ASSERT_EQ(usage.rfind("usage: skyvale [--window]", 0), 0u) << usage;
    ASSERT_EQ(usage.back(), '\n');
    const std::string synopsis = usage.substr(0, usage.find("\n\n"));
    int shown = 0;
    for (size_t open = synopsis.find('['); open != std::string::npos;
         open = synopsis.find('[', open + 1)) {
        // The text between the brackets. An item "--geometry WxH" is tried as "--geometry 1x1",
        // one with another kind of value as the option and " 1", and one without a blank as it
        // stands.
        const std::string item = synopsis.substr(open + 1, synopsis.find(']', open) - open - 1);
        SCOPED_TRACE(item);
        ++shown;
        const size_t blank = item.find(' ');
        const std::string option = item.substr(0, blank);
        std::string line = option;
        if (blank != std::string::npos) {
            line += item.substr(blank + 1) == "WxH" ? " 1x1" : " 1";
        }
        Options options;
        std::string error;
        EXPECT_TRUE(Parse(line.c_str(), nullptr, options, error)) << error;
        EXPECT_NE(usage.find("\n  " + item), std::string::npos);
    }
    // Without a least count, a synopsis with no brackets would pass, the loop above having tried
    // nothing.
    EXPECT_GE(shown, 11);
    size_t start = 0;
    // The step moves start first and then searches from there. The length leaves out the newline,
    // so a line of exactly 92 bytes passes.
    for (size_t end = usage.find('\n'); end != std::string::npos;
         start = end + 1, end = usage.find('\n', start)) {
        EXPECT_LE(end - start, 92u) << usage.substr(start, end - start);
    }
    // The ranges in the usage are the parser's.
    const char* const ranges[] = {"each side 1 to 32767", "0 to 4294967295", "0 to 10000000",
                                  "1 to 8"};
    for (const char* range : ranges) {
        EXPECT_NE(usage.find(range), std::string::npos) << range;
    }
}

struct BadCase {
    const char* commandLine;
    const char* daemonWindow;
    const char* errorPart; // the error must name the offending word
};

// Each errorPart need only occur somewhere in the message. The geometry 0x5 is no hexadecimal
// number but a width of 0 and a height of 5, so it fails on its width. The window ID 0x100000000
// is one more than the largest that TargetCases has accepted.
const BadCase BadCases[] = {
    {"--bogus", nullptr, "unknown option: --bogus"},
    // Nor do --help and --version hide a word that is no option, before or after them.
    {"--bogus -h", nullptr, "unknown option: --bogus"},
    {"--help --bogus", nullptr, "unknown option: --bogus"},
    {"-version --bogus", nullptr, "unknown option: --bogus"},
    {"--seed 1 stray --version", nullptr, "unexpected word: stray"},
    {"-h '' --bogus", nullptr, "unexpected word: \"\""},
    // An empty word still shows.
    {"''", nullptr, "unexpected word: \"\""},
    {"--seed ''", nullptr, "bad seed (0 to 4294967295): \"\""},
    {"---seed 1", nullptr, "---seed"},
    {"stray", nullptr, "stray"},
    {"-", nullptr, "-"},
    {"--seed", nullptr, "missing value after --seed"},
    {"--visual", nullptr, "missing value after --visual"},
    {"-hh", nullptr, "unknown option: -hh"},
    {"--versions", nullptr, "unknown option: --versions"},
    {"--seed -1", nullptr, "-1"},
    {"--seed 4294967296", nullptr, "4294967296"},
    {"--seed 12a", nullptr, "12a"},
    {"--frames 1.5", nullptr, "1.5"},
    {"--frames 2147483648", nullptr, "bad frame count (0 to 2147483647): 2147483648"},
    {"--delay 10000001", nullptr, "bad delay (0 to 10000000 microseconds): 10000001"},
    {"--delay -5", nullptr, "-5"},
    {"--window-id 0", nullptr, "bad window ID: 0"},
    {"--window-id 0x", nullptr, "0x"},
    {"--window-id 0x100000000", nullptr, "0x100000000"},
    {"--window-id 12z", nullptr, "12z"},
    {"--window-id 0xg", nullptr, "0xg"},
    {"--geometry 0x5", nullptr, "bad geometry (WxH, each side 1 to 32767): 0x5"},
    {"--geometry 640", nullptr, "640"},
    {"--geometry 32768x10", nullptr, "32768x10"},
    {"--geometry 640x480+10+10", nullptr, "640x480+10+10"},
    {"--scale 0", nullptr, "bad scale (1 to 8): 0"},
    {"--scale 9", nullptr, "9"},
    {"--scale 2x", nullptr, "2x"},
    // Control characters in the word are shown escaped, so the message stays one line.
    {"--seed 1\n2", nullptr, "bad seed (0 to 4294967295): 1\\n2"},
    {"--bogus\x1b[2J\r", nullptr, "unknown option: --bogus\\x1B[2J\\r"},
    {"--geometry 64\tx48", nullptr, "64\\tx48"},
    {"", "0x1\n", "$XSCREENSAVER_WINDOW: 0x1\\n"},
    {"--root", "junk", "$XSCREENSAVER_WINDOW: junk"},
    {"", "0", "$XSCREENSAVER_WINDOW: 0"},
};

TEST(Options, BadInputNamesTheWord)
{
    for (const BadCase& c : BadCases) {
        SCOPED_TRACE(c.commandLine);
        Options options;
        std::string error;
        EXPECT_FALSE(Parse(c.commandLine, c.daemonWindow, options, error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        for (char letter : error) {
            // Without the cast, a byte from 0x80 up would be negative where char is signed, and
            // would fail as a control character.
            EXPECT_TRUE(static_cast<unsigned char>(letter) >= 0x20 && letter != 0x7f) << error;
        }
    }
}

// The same "junk" fails with --root in BadCases. Here the target is settled without the daemon's
// window, so its bad value must not matter.
TEST(Options, UnusedDaemonWindowIsNotRead)
{
    Options options;
    std::string error;
    EXPECT_TRUE(Parse("--window-id 5", "junk", options, error)) << error;
    EXPECT_TRUE(Parse("--window", "junk", options, error)) << error;
}

} // namespace

/*
 * Runs command lines through ParseOptions and checks the options or the error text that come back.
 * Parse builds an argument vector as main would receive it and gathers the outcome in a Parsed, so
 * each test lists only the words a user types. The tests cover accepted bounds, defaults, exact
 * error messages and the precedence of help and version.
 */
#include "wayland/Options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Parsed {
    bool ok;
    wayland::Options options;
    std::string error;
};

Parsed Parse(std::vector<const char*> words)
{
    // Insert before taking data(), since the insertion may move the array.
    words.insert(words.begin(), "skyvale-wayland");
    Parsed parsed;
    char error[256] = "";
    parsed.ok = wayland::ParseOptions(static_cast<int>(words.size()), words.data(), parsed.options,
                                      error, sizeof error);
    parsed.error = error;
    return parsed;
}

TEST(WaylandOptions, ReadsEachValueAtItsBounds)
{
    // The single dash of -frames is accepted like two, and --fps takes no value.
    const Parsed parsed = Parse(
        {"--seed", "4294967295", "-frames", "0", "--delay", "10000000", "--scale", "8", "--fps"});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.options.seedGiven);
    EXPECT_EQ(parsed.options.seed, 4294967295u);
    EXPECT_EQ(parsed.options.frames, 0);
    EXPECT_EQ(parsed.options.delay, 10000000);
    EXPECT_EQ(parsed.options.scale, 8);
    EXPECT_TRUE(parsed.options.fps);

    const Parsed defaults = Parse({});
    ASSERT_TRUE(defaults.ok);
    EXPECT_FALSE(defaults.options.seedGiven);
    EXPECT_EQ(defaults.options.frames, -1);
    EXPECT_EQ(defaults.options.delay, 5000);
    EXPECT_EQ(defaults.options.scale, wayland::AutoScale);
}

TEST(WaylandOptions, RefusesBadWordsWithOneLine)
{
    // Numbers just past a bound, such as 4294967296 for a 32-bit seed, must fail rather than wrap.
    // The -1 after --frames is read as its value, not as an option. The escape byte must come back
    // as the four printable characters \x1B, so the message cannot drive a terminal.
    const struct {
        std::vector<const char*> words;
        const char* error;
    } cases[] = {
        {{"--seed", "4294967296"}, "bad seed (0 to 4294967295): 4294967296"},
        {{"--scale", "0"}, "bad scale (1 to 8): 0"},
        {{"--delay", "10000001"}, "bad delay (0 to 10000000 microseconds): 10000001"},
        {{"--frames", "-1"}, "bad frame count (0 to 2147483647): -1"},
        {{"--frames"}, "missing value after --frames"},
        {{"--root"}, "unknown option: --root"},
        {{"seed"}, "unexpected word: seed"},
        {{"--seed", "1\x1b[2J"}, "bad seed (0 to 4294967295): 1\\x1B[2J"},
        {{"--seed", ""}, "bad seed (0 to 4294967295): \"\""}, // an empty word still shows
        {{""}, "unexpected word: \"\""},
    };
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.words);
        EXPECT_FALSE(parsed.ok) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(WaylandOptions, HelpWinsOverEverythingThenVersion)
{
    // Read in order, --seed would take --version as a bad value, yet -h still makes the parse
    // succeed.
    const Parsed help = Parse({"--seed", "--version", "-h"});
    ASSERT_TRUE(help.ok);
    EXPECT_TRUE(help.options.help);
    EXPECT_FALSE(help.options.version);
    const Parsed version = Parse({"--bad", "--version"});
    ASSERT_TRUE(version.ok);
    EXPECT_TRUE(version.options.version);
}

} // namespace

#include "x11/ProgramList.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

#include "tests/x11/DaemonSettings.h"

namespace {

// The line that is added, as the daemon's own settings dialog lays out its list.
#define NEW_LINE "\t\t\t\tskyvale --root\t\t\t\t    \\n\n"

// The same, continued onto the line after it.
#define NEW_LINE_CONTINUED "\t\t\t\tskyvale --root\t\t\t\t    \\n\\\n"

// The head and tail of a file as xscreensaver-settings writes it, around its programs list.
#define HEAD "# XScreenSaver Preferences File\ntimeout:\t0:11:00\nmode:\t\trandom\n\n"
#define TAIL "\n\npointerHysteresis:  10\nauthWarningSlack:   20\n"

struct AddCase {
    const char* name;
    const char* text;
    ListChange change;
    const char* result; // for ListAdded
};

const AddCase AddCases[] = {
    {"no file yet", "", ListAdded, "programs:\t\\\n" NEW_LINE},
    {"no list", HEAD, ListAdded, HEAD "programs:\t\\\n" NEW_LINE},
    {"no list, no newline at the end", "mode:\tone", ListAdded,
     "mode:\tone\nprograms:\t\\\n" NEW_LINE},
    {"the settings dialog's list",
     HEAD "programs:\t\t\t\t\t\t\t\t      \\\n"
          "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
          "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
          "-\t\t\t\tpyro --root\t\t\t\t    \\n\n" TAIL,
     ListAdded,
     HEAD "programs:\t\t\t\t\t\t\t\t      \\\n"
          "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
          "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
          "-\t\t\t\tpyro --root\t\t\t\t    \\n\\\n" NEW_LINE TAIL},
    // The dialog may also end its list with a blank line that the last program continues onto.
    {"the dialog's list ending in a blank line",
     HEAD "programs:\t\\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n\n" TAIL, ListAdded,
     HEAD "programs:\t\\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n" NEW_LINE_CONTINUED "\n" TAIL},
    {"a blank line after a program without its separator",
     "programs: \\\n qix --root \\\n\nfade: False\n", ListAdded,
     "programs: \\\n qix --root \\\n\\n" NEW_LINE_CONTINUED "\nfade: False\n"},
    {"an empty list ending in a blank line", "programs:\t\\\n\nfade: False\n", ListAdded,
     "programs:\t\\\n" NEW_LINE_CONTINUED "\nfade: False\n"},
    {"last program without its separator", "programs: qix --root\nfade: False\n", ListAdded,
     "programs: qix --root\\n\\\n" NEW_LINE "fade: False\n"},
    {"an empty list", "programs:\nfade: False\n", ListAdded,
     "programs:\\\n" NEW_LINE "fade: False\n"},
    {"the list ends with the file", "programs: \\\n  maze --root \\n", ListAdded,
     "programs: \\\n  maze --root \\n\\\n" NEW_LINE},
    {"the list ends with the file, still continued", "programs: \\\n  maze --root \\n\\\n",
     ListAdded, "programs: \\\n  maze --root \\n\\\n" NEW_LINE},
    {"blanks before the name", "  programs:  maze --root \\n  \n", ListAdded,
     "  programs:  maze --root \\n  \\\n" NEW_LINE},
    {"the name in capitals", "Programs: maze\\n\n", ListAdded, "Programs: maze\\n\\\n" NEW_LINE},
    // The daemon takes "programs " for another setting's name, which it ignores.
    {"a blank before the colon", "programs : maze --root \\n\n", ListAdded,
     "programs : maze --root \\n\n"
     "programs:\t\\\n" NEW_LINE},
    // Any backslash before a newline continues the line, so "fade" is part of the list; the
    // other backslash escapes the "f".
    {"two backslashes before the newline", "programs: maze --root \\\\\nfade: False\n", ListAdded,
     "programs: maze --root \\\\\nfade: False\\n\\\n" NEW_LINE},
    // A backslash after the last continuation escapes the blank, and the list ends there.
    {"a blank after the last backslash", "programs: \\\n maze --root \\n\\ \nfade: False\n",
     ListAdded, "programs: \\\n maze --root \\n\\ \\\n" NEW_LINE "fade: False\n"},
    // An empty line closes the continued value without adding to it.
    {"no list, the file ends inside a continued line", "textLiteral: hi \\\n", ListAdded,
     "textLiteral: hi \\\n\nprograms:\t\\\n" NEW_LINE},
    {"no list, the file ends inside a line continued after a backslash", "mode: a\\\\\\\n",
     ListRefused, ""},
    {"no list, the file ends in a separator", "mode: one\\n", ListAdded,
     "mode: one\\n\nprograms:\t\\\n" NEW_LINE},
    // A "programs:" that continues another setting's value, or is in a comment, starts no list.
    {"inside another value", "textLiteral: a \\\nprograms: b\n", ListAdded,
     "textLiteral: a \\\nprograms: b\nprograms:\t\\\n" NEW_LINE},
    {"a comment", "# programs: maze\n", ListAdded, "# programs: maze\nprograms:\t\\\n" NEW_LINE},
    {"another kind of comment", " ; programs: maze\n", ListAdded,
     " ; programs: maze\nprograms:\t\\\n" NEW_LINE},
    {"a longer name", "programsX: a\n", ListAdded, "programsX: a\nprograms:\t\\\n" NEW_LINE},

    {"listed", "programs: \\\n maze --root \\n\\\n skyvale --root \\n\n", ListHadIt, ""},
    {"listed first, on the name's line", "programs: skyvale\\n\\\n maze\\n\n", ListHadIt, ""},
    {"listed and disabled", "programs: \\\n-\t\tskyvale --root --fps \\n\n", ListHadIt, ""},
    {"listed with a visual", "programs: \\\n- GL: \tskyvale --root \\n\n", ListHadIt, ""},
    {"listed by its path", "programs: \\\n /usr/libexec/xscreensaver/skyvale -root \\n\n",
     ListHadIt, ""},
    {"only names that start alike", "programs: \\\n skyvale-x --root \\n\\\n myskyvale \\n\n",
     ListAdded, "programs: \\\n skyvale-x --root \\n\\\n myskyvale \\n\\\n" NEW_LINE},
    {"its name as an argument only", "programs: \\\n maze --name skyvale \\n\n", ListAdded,
     "programs: \\\n maze --name skyvale \\n\\\n" NEW_LINE},

    {"two lists", "programs: maze\nfade: False\nprograms: qix\n", ListRefused, ""},
    {"two lists in different cases", "programs: maze\nPROGRAMS: qix\n", ListRefused, ""},
    // The backslash left after the continuation would take the new line's first byte.
    {"the list ends in a backslash", "programs: maze\\\\\n", ListRefused, ""},
    // Two backslashes left after the continuation are one escaped backslash: no open escape.
    {"the list ends in an escaped backslash", "programs: maze\\\\\\\n", ListAdded,
     "programs: maze\\\\\\\n\\n" NEW_LINE},
    // The empty line continues the list too, taking the backslash left after the first.
    {"a blank line after a list ending in a backslash", "programs: maze\\\\\n\n", ListAdded,
     "programs: maze\\\\\n\n\\n" NEW_LINE},
    // Whether or not the daemon continues a line of a lone backslash, it reads the same: such a
    // continuation joins nothing to the next line.
    {"a lone backslash opening a setting", "\\\nmode: one\n", ListAdded,
     "\\\nmode: one\nprograms:\t\\\n" NEW_LINE},
    {"a backslash at the end without a newline", "mode: a\\b", ListRefused, ""},
    // A number counted in the daemon's own list, which a new list of the user's would shift.
    {"no list, a program picked by number", "mode:\tone\nselected:\t12\n", ListRefused, ""},
    {"no list, the first program picked", "mode:\tone\nselected:\t0\n", ListRefused, ""},
    {"no list, picked by number in capitals", "Selected: 2\n", ListRefused, ""},
    // The last value counts.
    {"no list, a pick taken back", "selected: 2\nselected: -1\n", ListAdded,
     "selected: 2\nselected: -1\nprograms:\t\\\n" NEW_LINE},
    {"no list, none picked", "mode:\trandom\nselected:\t-1\n", ListAdded,
     "mode:\trandom\nselected:\t-1\nprograms:\t\\\n" NEW_LINE},
    {"a list, a program picked by number", "selected: 3\nprograms: maze\\n\n", ListAdded,
     "selected: 3\nprograms: maze\\n\\\n" NEW_LINE},
};

class AddToProgramListTest : public testing::TestWithParam<AddCase> {};

TEST_P(AddToProgramListTest, KeepsEveryOtherByte)
{
    const AddCase& c = GetParam();
    std::string result = "untouched";
    std::string error;
    const ListChange change = AddToProgramList(c.text, "skyvale", "skyvale --root", result, error);
    ASSERT_EQ(change, c.change) << error;
    const std::vector<DaemonSetting> before = ReadDaemonSettings(c.text);
    if (change == ListAdded) {
        EXPECT_EQ(result, c.result);
        // What the daemon offers afterwards: the same programs and skyvale, every other
        // setting as it was.
        const std::vector<DaemonSetting> after = ReadDaemonSettings(result);
        std::vector<std::string> programs = DaemonPrograms(before);
        programs.push_back("skyvale --root");
        EXPECT_EQ(DaemonPrograms(after), programs);
        const std::vector<DaemonSetting> kept = OtherSettings(before);
        const std::vector<DaemonSetting> now = OtherSettings(after);
        ASSERT_EQ(now.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(now[i].name, kept[i].name);
            EXPECT_EQ(now[i].value, kept[i].value) << now[i].name;
        }
        // Once added, it is there: a second run changes nothing.
        std::string again;
        EXPECT_EQ(AddToProgramList(result, "skyvale", "skyvale --root", again, error), ListHadIt);
    } else if (change == ListHadIt) {
        bool runs = false;
        for (const std::string& program : DaemonPrograms(before)) {
            runs = runs || ProgramRuns(program, "skyvale");
        }
        EXPECT_TRUE(runs);
        EXPECT_EQ(result, "untouched");
    } else {
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(result, "untouched");
    }
}

// The daemon's line ends at a NUL, which the edit could not keep as it is.
TEST(AddToProgramList, RefusesANulByte)
{
    const char raw[] = "mode: one\n\0programs: maze\\n\n";
    const std::string text(raw, sizeof raw - 1);
    std::string result = "untouched";
    std::string error;
    EXPECT_EQ(AddToProgramList(text, "skyvale", "skyvale --root", result, error), ListRefused);
    EXPECT_EQ(result, "untouched");
}

INSTANTIATE_TEST_SUITE_P(Cases, AddToProgramListTest, testing::ValuesIn(AddCases),
                         [](const testing::TestParamInfo<AddCase>& row) {
                             std::string name;
                             for (const char* c = row.param.name; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

} // namespace

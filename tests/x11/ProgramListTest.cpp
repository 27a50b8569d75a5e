#include "x11/ProgramList.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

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
     "programs:\t\\\n" NEW_LINE "fade: False\n"},
    {"the list ends with the file", "programs: \\\n  maze --root \\n", ListAdded,
     "programs: \\\n  maze --root \\n\\\n" NEW_LINE},
    {"the list ends with the file, still continued", "programs: \\\n  maze --root \\n\\\n",
     ListAdded, "programs: \\\n  maze --root \\n\\\n" NEW_LINE},
    {"blanks around the name", "  programs :  maze --root \\n  \n", ListAdded,
     "  programs :  maze --root \\n\\\n" NEW_LINE},
    // Two backslashes are one escaped backslash: the line does not continue.
    {"escaped backslash at the end", "programs: maze --root \\\\\nfade: False\n", ListAdded,
     "programs: maze --root \\\\\\n\\\n" NEW_LINE "fade: False\n"},
    // A "programs:" that continues another setting's value, or is in a comment, starts no list.
    {"inside another value", "textLiteral: a \\\nprograms: b\n", ListAdded,
     "textLiteral: a \\\nprograms: b\nprograms:\t\\\n" NEW_LINE},
    {"a comment", "# programs: maze\n", ListAdded, "# programs: maze\nprograms:\t\\\n" NEW_LINE},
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
    // A number counted in the daemon's own list, which a new list of the user's would shift.
    {"no list, a program picked by number", "mode:\tone\nselected:\t12\n", ListRefused, ""},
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
    if (change == ListAdded) {
        EXPECT_EQ(result, c.result);
        // Once added, it is there: a second run changes nothing.
        std::string again;
        EXPECT_EQ(AddToProgramList(result, "skyvale", "skyvale --root", again, error), ListHadIt);
    } else if (change == ListRefused) {
        EXPECT_FALSE(error.empty());
    }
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

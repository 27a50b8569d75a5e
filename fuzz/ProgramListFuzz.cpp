// The settings-list edit over any file: the bytes are ~/.xscreensaver. Whatever the edit does is
// held to the daemon's reading of the file before and after it (tests/x11/DaemonSettings, a
// reader written from the daemon's rules apart from the edit): an added program leaves exactly
// the programs that were there and skyvale, every other setting with its value, and a second
// edit that finds it there; a file found to list skyvale lists it in the daemon's reading too.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/x11/DaemonSettings.h"
#include "x11/ProgramList.h"

namespace {

void Fault(const char* what)
{
    std::fprintf(stderr, "program-list: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string result;
    std::string error;
    const ListChange change = AddToProgramList(text, "skyvale", "skyvale --root", result, error);
    const std::vector<DaemonSetting> before = ReadDaemonSettings(text);
    if (change == ListRefused) {
        if (error.empty()) {
            Fault("refused with no reason");
        }
        return 0;
    }
    if (change == ListHadIt) {
        bool runs = false;
        for (const std::string& program : DaemonPrograms(before)) {
            runs = runs || ProgramRuns(program, "skyvale");
        }
        if (!runs) {
            Fault("found skyvale where the daemon does not run it");
        }
        return 0;
    }
    const std::vector<DaemonSetting> after = ReadDaemonSettings(result);
    std::vector<std::string> programs = DaemonPrograms(before);
    programs.push_back("skyvale --root");
    if (DaemonPrograms(after) != programs) {
        Fault("the daemon's programs are not the old ones and skyvale");
    }
    const std::vector<DaemonSetting> kept = OtherSettings(before);
    const std::vector<DaemonSetting> now = OtherSettings(after);
    if (now.size() != kept.size()) {
        Fault("the other settings changed in number");
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (now[i].name != kept[i].name || now[i].value != kept[i].value) {
            Fault("another setting changed");
        }
    }
    std::string again;
    if (AddToProgramList(result, "skyvale", "skyvale --root", again, error) != ListHadIt) {
        Fault("a second edit does not find skyvale");
    }
    return 0;
}

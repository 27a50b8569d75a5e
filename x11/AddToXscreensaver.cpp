// skyvale-add-to-xscreensaver: adds skyvale to the programs list of the user's
// ~/.xscreensaver, so that xscreensaver-settings offers it. The daemon takes its list of
// programs from its own system-wide file, which belongs to the xscreensaver package; the
// user's file is the place where a list may grow.
//
// The file is replaced in one rename by a copy written beside it, so the daemon, which reads
// it again whenever it changes, never sees half of it. Nothing is written when skyvale is
// there already, when the file is not the user's own regular file (a symbolic link is left
// alone: its target may be anything), or when it changed while it was read.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "x11/ProgramList.h"

namespace {

const char UsageText[] =
    "usage: skyvale-add-to-xscreensaver [--help]\n"
    "\n"
    "Adds \"skyvale --root\" to the programs list of ~/.xscreensaver, so that\n"
    "xscreensaver-settings offers Skyvale; the running daemon sees it at once. The rest of\n"
    "the file is kept as it is, and a file that lists skyvale already is left alone. Where\n"
    "there is no ~/.xscreensaver yet, one is made that holds only this list: the daemon\n"
    "still offers all its own programs and keeps its other settings.\n";

const char Program[] = "skyvale";
const char Entry[] = "skyvale --root";
// Far beyond any settings file the daemon writes (some ten kilobytes).
const off_t MaxFileSize = 1 << 20;

// The messages name the file as the user knows it, never by the raw bytes of $HOME, so that
// each stays one line.
int Fail(const char* why)
{
    std::fprintf(stderr, "skyvale-add-to-xscreensaver: ~/.xscreensaver: %s\n", why);
    return 1;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    const passwd* user = getpwuid(getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Reads the whole file through fd, which st describes.
bool ReadAll(int fd, const struct stat& st, std::string& text)
{
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = read(fd, &text[done], text.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    char more = 0;
    return read(fd, &more, 1) == 0;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fprintf(stderr, "skyvale-add-to-xscreensaver: takes no options (see --help)\n");
        return 2;
    }
    const std::string home = HomeFolder();
    if (home.empty() || home[0] != '/') {
        std::fprintf(stderr, "skyvale-add-to-xscreensaver: no home folder to find "
                             ".xscreensaver in ($HOME is not an absolute path)\n");
        return 1;
    }
    const std::string path = home + "/.xscreensaver";

    // O_NOFOLLOW refuses a symbolic link, O_NONBLOCK keeps a named pipe from hanging the open;
    // only a regular file of the user's own is read.
    std::string text;
    struct stat before = {};
    bool exists = true;
    mode_t mode = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) {
            return Fail("is a symbolic link; add the line \"skyvale --root\" to the "
                        "programs list of the file it points to yourself");
        }
        if (errno != ENOENT) {
            return Fail(std::strerror(errno));
        }
        exists = false;
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    } else {
        const bool statted = fstat(fd, &before) == 0;
        const char* problem = !statted                       ? std::strerror(errno)
                              : !S_ISREG(before.st_mode)     ? "is not a regular file"
                              : before.st_uid != geteuid()   ? "belongs to another user"
                              : before.st_size > MaxFileSize ? "is too large to be a settings file"
                              : !ReadAll(fd, before, text)   ? "could not be read whole"
                                                             : nullptr;
        close(fd);
        if (problem != nullptr) {
            return Fail(problem);
        }
        mode = before.st_mode & 0777;
    }

    std::string result;
    std::string error;
    switch (AddToProgramList(text, Program, Entry, result, error)) {
    case ListHadIt:
        std::printf("skyvale is in the programs list of ~/.xscreensaver already\n");
        return 0;
    case ListRefused:
        return Fail(("left as it is: " + error).c_str());
    case ListAdded:
        break;
    }

    // The copy is made beside the file, so that the rename stays on one file system.
    std::string temporary = path + ".skyvale-XXXXXX";
    const int out = mkostemp(&temporary[0], O_CLOEXEC);
    if (out < 0) {
        const std::string why = std::string("no new copy beside it: ") + std::strerror(errno);
        return Fail(why.c_str());
    }
    bool written = fchmod(out, mode) == 0 && WriteAll(out, result) && fsync(out) == 0;
    int writeError = errno;
    if (close(out) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        const std::string why = std::string("no new copy beside it: ") + std::strerror(writeError);
        return Fail(why.c_str());
    }
    // The daemon or the settings dialog may have written the file meanwhile: their change is
    // kept rather than overwritten.
    struct stat now = {};
    const bool present = lstat(path.c_str(), &now) == 0;
    if (present != exists || (exists && !SameFile(before, now))) {
        unlink(temporary.c_str());
        return Fail("changed while it was read; nothing written, try again");
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        unlink(temporary.c_str());
        return Fail(std::strerror(renameError));
    }
    const int folder = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    std::printf("added \"%s\" to the programs list of ~/.xscreensaver\n", Entry);
    return 0;
}

// skyvale-add-to-xscreensaver: adds skyvale to the programs list of the user's
// ~/.xscreensaver, so that xscreensaver-settings offers it. The daemon takes its list of
// programs from its own system-wide file, which belongs to the xscreensaver package; the
// user's file is the place where a list may grow.
//
// The file is replaced in one rename by a copy written beside it, so the daemon, which reads
// it again whenever it changes, never sees half of it. Nothing is written when skyvale is
// there already, when the file is not the user's own regular file (a symbolic link is left
// alone: its target may be anything), or when another program writes it during the edit: the
// settings dialog rewrites it by rename, other programs in place, some holding it open while
// they work, and a copy of the older file must never replace their change.
//
// Writers in place are kept off by a read lease on the file, taken before it is read: the
// kernel gives none while any program has the file open for writing, and breaks it when one
// opens it for writing or truncates it, holding that program's open until the lease is given
// up. The edit looks at its lease before and after the swap, and gives up (swapping the old
// file back) once it is broken. Writers by rename are seen by the file's name: before the swap
// it must still name the file read, and after it the edit's own copy. Where the file system
// gives no leases (some network file systems), the edit still compares the file's times and
// bytes before the swap and the file taken out after it, which sees every writer but one that
// held the file open all along and writes it long after.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "front/ShownText.h"
#include "x11/ProgramList.h"

namespace {

const char UsageText[] =
    "usage: skyvale-add-to-xscreensaver [--help] [--version]\n"
    "\n"
    "Adds \"skyvale --root\" to the programs list of ~/.xscreensaver, so that\n"
    "xscreensaver-settings offers Skyvale; the running daemon sees it at once. The rest of\n"
    "the file is kept as it is, and a file that lists skyvale already is left alone. Where\n"
    "there is no ~/.xscreensaver yet, one is made that holds only this list: the daemon\n"
    "still offers all its own programs and keeps its other settings.\n"
    "\n"
    "Status 0 when skyvale is in the list afterwards, 1 when the file was left as it is (one\n"
    "line on stderr says why) or for bad input; --version prints the version.\n";

const char Program[] = "skyvale";
const char Entry[] = "skyvale --root";
const char Changed[] = "changed while it was read; nothing written, try again";
const char Busy[] = "is open for writing in another program; nothing written, try again once "
                    "it is closed";
const char Rewritten[] = "was rewritten by another program just as skyvale was added, and its "
                         "version is kept; run skyvale-add-to-xscreensaver again";
// How long a file that another program has open for writing is waited for, in tries 20 ms
// apart: the daemon and the settings dialog never hold it that long.
const int BusyTries = 50;
// How long the file taken out by the swap is watched for a writer that found it just before.
const long SettleNanoseconds = 20 * 1000 * 1000;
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

// A rename changes the file's change time, so a file looked at after one is compared without it.
bool SameFile(const struct stat& a, const struct stat& b, bool changeTime = true)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           (!changeTime ||
            (a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec));
}

// Reads the whole file through fd, which st describes. False with errno 0 where it holds
// fewer or more bytes than st gives.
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
            errno = got == 0 ? 0 : errno;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    char more = 0;
    const ssize_t got = read(fd, &more, 1);
    errno = got > 0 ? 0 : errno;
    return got == 0;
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

enum LeaseResult { Leased, NoLease, LeaseBusy };

// A read lease on the file open at fd (read-only). LeaseBusy where another program has the file
// open for writing; NoLease where the file system or the kernel gives none, which the edit
// then does without.
LeaseResult TakeLease(int fd)
{
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        return Leased;
    }
    return errno == EAGAIN || errno == EBUSY ? LeaseBusy : NoLease;
}

// Whether the lease at fd (-1: none taken) still stands: no program has opened the file for
// writing or truncated it since it was taken.
bool LeaseHolds(int fd)
{
    return fd < 0 || fcntl(fd, F_GETLEASE) == F_RDLCK;
}

// Gives the lease up, so that a program waiting to open the file goes on, and closes fd.
void DropLease(int fd, bool leased)
{
    if (fd >= 0) {
        if (leased) {
            fcntl(fd, F_SETLEASE, F_UNLCK);
        }
        close(fd);
    }
}

// Whether the file at path is still the one that before described, taken before text was read
// from it, and holds exactly text: a writer busy with it during the read (which may have given
// a torn text) has changed its times since, and its bytes are compared too, since its times
// alone miss a change within the clock's tick.
bool StillHolds(const std::string& path, const struct stat& before, const std::string& text,
                bool changeTime = true)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat now = {};
    std::string found;
    const bool same = fstat(fd, &now) == 0 && SameFile(before, now, changeTime) &&
                      ReadAll(fd, now, found) && found == text;
    close(fd);
    return same;
}

// Whether the file taken out by the swap, now at temporary, is the one read, and stays so for a
// moment: a writer that found the file's name just before the swap opens it a little later,
// through the old file, which breaks the lease (leaseFd, -1 without one) or, where there is
// none, may write it.
bool OldFileSettled(const std::string& temporary, const struct stat& before,
                    const std::string& text, int leaseFd)
{
    const int fd = open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat taken = {};
    std::string found;
    bool same = fstat(fd, &taken) == 0 && SameFile(before, taken, false) &&
                ReadAll(fd, taken, found) && found == text;
    if (same) {
        const timespec settle = {0, SettleNanoseconds};
        nanosleep(&settle, nullptr);
        struct stat later = {};
        same = fstat(fd, &later) == 0 && SameFile(taken, later) && LeaseHolds(leaseFd);
    }
    close(fd);
    return same;
}

// Puts the copy in place of the file unless another program has written the file since it was
// read (before describes it then, or exists is false where there was none). The last look and
// the rename are two steps, and a write can fall between them; so where the file system can
// swap two names in one step, the copy and the file are swapped and the file taken out is
// looked at once more, and again a moment later: if it is not the one read, it is swapped back.
// False, with errno 0, where the file changed.
bool ReplaceUnchanged(const std::string& temporary, const std::string& path, bool exists,
                      const struct stat& before, const std::string& text, int leaseFd)
{
    if (!exists) {
        // Never over a file that another program has made meanwhile.
        if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EEXIST && errno != EINVAL) {
            return false;
        }
        struct stat now = {};
        if (errno == EEXIST || lstat(path.c_str(), &now) == 0) {
            errno = 0;
            return false;
        }
        return rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!StillHolds(path, before, text) || !LeaseHolds(leaseFd)) {
        errno = 0;
        return false;
    }
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        // A file system that cannot swap: the plain rename, just after the last look.
        return errno == EINVAL && rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (OldFileSettled(temporary, before, text, leaseFd)) {
        unlink(temporary.c_str());
        return true;
    }
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        rename(temporary.c_str(), path.c_str());
    }
    errno = 0;
    return false;
}

// The copies are named after the file, so that the rename stays on one file system.
const char TemporaryTail[] = ".skyvale-";
const size_t TemporaryRandom = 6; // mkostemp's XXXXXX

// Removes the copies that a run killed between its copy and its rename left beside the file.
// A run holds a lock on its own copy for its whole life, so a copy whose lock is free belongs
// to no run any more.
void RemoveLeftCopies(const std::string& home)
{
    DIR* folder = opendir(home.c_str());
    if (folder == nullptr) {
        return;
    }
    const std::string prefix = std::string(".xscreensaver") + TemporaryTail;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + TemporaryRandom ||
            name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string path = home + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat st = {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlink(path.c_str());
        }
        close(fd);
    }
    closedir(folder);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return std::fputs(UsageText, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        return std::printf("skyvale-add-to-xscreensaver %s\n", kVersion) > 0 &&
                       std::fflush(stdout) == 0
                   ? 0
                   : 1;
    }
    if (argc > 1) {
        // Bad input gives status 1, as it does for skyvale; the word shown is the first one that
        // is not the lone --help or --version.
        const bool first =
            argc == 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0 &&
                          std::strcmp(argv[1], "--version") != 0);
        const char* word = first ? argv[1] : argv[2];
        std::fprintf(stderr, "skyvale-add-to-xscreensaver: %s %s (see --help)\n",
                     word[0] == '-' ? "unknown option:" : "unexpected word:",
                     word[0] == '\0' ? "\"\"" : ShowText(word).text);
        return 1;
    }
    const std::string home = HomeFolder();
    if (home.empty() || home[0] != '/') {
        std::fprintf(stderr, "skyvale-add-to-xscreensaver: no home folder to find "
                             ".xscreensaver in ($HOME is not an absolute path)\n");
        return 1;
    }
    const std::string path = home + "/.xscreensaver";
    RemoveLeftCopies(home);

    // A lease broken by another program is given up at once and not taken again: the other
    // program's open waits on it. Its signal, which would end the edit, is not wanted: the
    // lease is looked at instead.
    std::signal(SIGIO, SIG_IGN);

    // O_NOFOLLOW refuses a symbolic link, O_NONBLOCK keeps a named pipe from hanging the open;
    // only a regular file of the user's own is read.
    std::string text;
    struct stat before = {};
    bool exists = true;
    mode_t mode = 0;
    int leaseFd = -1; // the file read, open while its lease stands
    bool leased = false;
    for (int tries = 1;; ++tries) {
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP) {
                return Fail("is a symbolic link; add the line \"skyvale --root\" to the "
                            "programs list of the file it points to yourself");
            }
            if (errno == EWOULDBLOCK) {
                // Another program's lease, being broken by this open: as good as busy.
                if (tries == BusyTries) {
                    return Fail(Busy);
                }
                const timespec pause = {0, 20 * 1000 * 1000};
                nanosleep(&pause, nullptr);
                continue;
            }
            if (errno != ENOENT) {
                return Fail(std::strerror(errno));
            }
            exists = false;
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
            break;
        }
        const bool statted = fstat(fd, &before) == 0;
        const char* problem = !statted                     ? std::strerror(errno)
                              : !S_ISREG(before.st_mode)   ? "is not a regular file"
                              : before.st_uid != geteuid() ? "belongs to another user"
                                                           : nullptr;
        const LeaseResult lease = problem == nullptr ? TakeLease(fd) : NoLease;
        if (problem == nullptr && lease == LeaseBusy) {
            close(fd);
            if (tries == BusyTries) {
                return Fail(Busy);
            }
            const timespec pause = {0, 20 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        leased = lease == Leased;
        // Looked at again under the lease: what is read from here on is what a writer must
        // change, and then the lease is broken or the times move.
        problem = problem != nullptr              ? problem
                  : fstat(fd, &before) != 0       ? std::strerror(errno)
                  : before.st_size > MaxFileSize  ? "is too large to be a settings file"
                  : !ReadAll(fd, before, text)    ? (errno == 0 ? Changed : std::strerror(errno))
                  : !LeaseHolds(leased ? fd : -1) ? Changed
                                                  : nullptr;
        if (problem != nullptr) {
            DropLease(fd, leased);
            return Fail(problem);
        }
        mode = before.st_mode & 0777;
        leaseFd = fd;
        break;
    }

    std::string result;
    std::string error;
    switch (AddToProgramList(text, Program, Entry, result, error)) {
    case ListHadIt:
        DropLease(leaseFd, leased);
        std::printf("skyvale is in the programs list of ~/.xscreensaver already\n");
        return 0;
    case ListRefused:
        DropLease(leaseFd, leased);
        return Fail(("left as it is: " + error).c_str());
    case ListAdded:
        break;
    }

    std::string temporary = path + TemporaryTail + std::string(TemporaryRandom, 'X');
    const int out = mkostemp(&temporary[0], O_CLOEXEC);
    if (out < 0) {
        const int copyError = errno;
        DropLease(leaseFd, leased);
        const std::string why = std::string("no new copy beside it: ") + std::strerror(copyError);
        return Fail(why.c_str());
    }
    // The lock marks a copy still in use. It is held through a second descriptor until the
    // process ends, however it ends, so that the copy's own one is closed and checked as usual;
    // that one also tells the copy's times once it is in place.
    const int held = flock(out, LOCK_EX) == 0 ? fcntl(out, F_DUPFD_CLOEXEC, 0) : -1;
    const bool locked = held >= 0;
    bool written = locked && fchmod(out, mode) == 0 && WriteAll(out, result) && fsync(out) == 0;
    int writeError = errno;
    if (close(out) != 0 && written) {
        written = false;
        writeError = errno;
    }
    struct stat copy = {};
    if (written && fstat(held, &copy) != 0) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        DropLease(leaseFd, leased);
        unlink(temporary.c_str());
        const std::string why = std::string("no new copy beside it: ") + std::strerror(writeError);
        return Fail(why.c_str());
    }
    // The daemon, the settings dialog or an editor may have written the file meanwhile: their
    // change is kept rather than overwritten. The lease is given up only once the old file is
    // back in place, where it was broken, so that the program waiting on it opens it there.
    const bool replaced =
        ReplaceUnchanged(temporary, path, exists, before, text, leased ? leaseFd : -1);
    const int replaceError = errno;
    DropLease(leaseFd, leased);
    if (!replaced) {
        unlink(temporary.c_str());
        return Fail(replaceError == 0 ? Changed : std::strerror(replaceError));
    }
    // A writer by rename whose copy was made from the old file may have put it in place just
    // after the swap: its change stands, and skyvale is not in the file.
    struct stat now = {};
    if (lstat(path.c_str(), &now) != 0 || now.st_dev != copy.st_dev || now.st_ino != copy.st_ino ||
        !SameFile(copy, now, false)) {
        return Fail(Rewritten);
    }
    const int folder = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    std::printf("added \"%s\" to the programs list of ~/.xscreensaver\n", Entry);
    return 0;
}

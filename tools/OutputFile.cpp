#include "tools/OutputFile.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "front/ShownText.h"

namespace {

// Tries of fresh names before giving up: each is taken only if no entry of that name exists.
constexpr int NameTries = 100;

constexpr char TempPrefix[] = ".skyvale-";
constexpr size_t TempLetters = 6;
static_assert(sizeof TempPrefix - 1 + TempLetters < TempNameSize, "the name fits");

// The target as the signal handler's message names it, and what a signal would leave of it.
char g_shownTarget[ShownTextSize + 24];
volatile std::sig_atomic_t g_targetState = TargetUntouched;

bool IsTempLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A name the temporaries are made under: the prefix and exactly six letters and digits.
bool IsTempName(const char* name)
{
    if (std::strncmp(name, TempPrefix, sizeof TempPrefix - 1) != 0) {
        return false;
    }
    const char* letters = name + sizeof TempPrefix - 1;
    for (size_t i = 0; i < TempLetters; ++i) {
        if (!IsTempLetter(letters[i])) {
            return false;
        }
    }
    return letters[TempLetters] == '\0';
}

// Fills name with ".skyvale-" and six random letters and digits. The names need not be hard
// to guess, since an existing entry is never opened, only different from try to try.
void MakeTempName(char* name, uint64_t& state)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::memcpy(name, TempPrefix, sizeof TempPrefix - 1);
    for (size_t i = sizeof TempPrefix - 1; i < sizeof TempPrefix - 1 + TempLetters; ++i) {
        // xorshift64*: plenty to scatter the names of a few tries.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        name[i] = Letters[((state * 0x2545F4914F6CDD1Dull) >> 32) % (sizeof Letters - 1)];
    }
    name[sizeof TempPrefix - 1 + TempLetters] = '\0';
}

uint64_t NameSeed(const void* salt)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    const uint64_t process = GetCurrentProcessId();
#else
    const uint64_t process = static_cast<uint64_t>(getpid());
#endif
    return static_cast<uint64_t>(now) ^ (process << 32) ^ reinterpret_cast<uintptr_t>(salt) ^ 1;
}

void WriteError(const char* path, const char* reason, char* error, size_t errorSize)
{
    char target[ShownTextSize + 24];
    DescribeTarget(path, target, sizeof target);
    std::snprintf(error, errorSize, "cannot write %s: %s", target, reason);
}

// Large writes: the stream's own buffer would hand a picture to the system 4 KiB at a time. The
// buffer is given, since a C library may keep its own size for a null one (glibc does), and
// there is one output a run.
void BufferStream(FILE* stream)
{
    static char buffer[OutputBufferSize];
    std::setvbuf(stream, buffer, _IOFBF, sizeof buffer);
}

bool OpenStandardOutput(OutputFile& file)
{
#ifdef _WIN32
    // The console runtime would turn every newline byte of a picture into two.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    file.kind = StandardOutput;
    file.stream = stdout;
    BufferStream(file.stream);
    g_targetState = TargetPartial;
    return true;
}

#ifdef _WIN32

// The longest name a Windows file system takes for one entry.
constexpr int MaxNameUnits = 255;

// The folder part of a path: everything up to its last separator (or the drive's colon),
// stepping over the double-byte characters of the ANSI code page, whose second byte may be a
// backslash.
size_t FolderLength(const char* path)
{
    size_t length = 0;
    for (const char* c = path; *c != '\0'; c = CharNextA(c)) {
        if (*c == '/' || *c == '\\' || *c == ':') {
            length = static_cast<size_t>(c - path) + 1;
        }
    }
    return length;
}

bool ReplaceFile(const char* from, const char* to, char* error, size_t errorSize)
{
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) == 0) {
        const DWORD code = GetLastError();
        const char* reason = "Windows error";
        if (code == ERROR_ACCESS_DENIED) {
            reason = "access denied";
        } else if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) {
            reason = "no such folder";
        }
        char text[64];
        std::snprintf(text, sizeof text, "%s (%lu)", reason, static_cast<unsigned long>(code));
        WriteError(to, text, error, errorSize);
        return false;
    }
    return true;
}

// Removes the temporaries that killed runs left in the folder of folderLength bytes at the
// start of path. A live writer's temporary is open without leave to delete it, so that the
// deletion fails.
void RemoveStaleTemporaries(const char* path, size_t folderLength)
{
    char pattern[300];
    if (folderLength + sizeof TempPrefix + 1 > sizeof pattern) {
        return;
    }
    std::memcpy(pattern, path, folderLength);
    std::snprintf(pattern + folderLength, sizeof pattern - folderLength, "%s*", TempPrefix);
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const DWORD skipped = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if ((found.dwFileAttributes & skipped) == 0 && IsTempName(found.cFileName) &&
            folderLength + std::strlen(found.cFileName) < sizeof pattern) {
            std::memcpy(pattern + folderLength, found.cFileName, std::strlen(found.cFileName) + 1);
            DeleteFileA(pattern);
        }
    } while (FindNextFileA(search, &found) != 0);
    FindClose(search);
}

#else

// The temporary the signal handler removes: set only while signals are held back, so that a
// handler never sees it half written.
int g_liveFolder = -1;
char g_liveName[TempNameSize];
volatile sig_atomic_t g_liveTemp = 0;

// Holds back every signal for the few calls that create or retire the temporary, so that no
// handler can end the process between the creation of the file and its recording (which would
// leave it behind), or between the rename and its recording (which would call a complete file
// nothing written).
struct SignalsHeld {
    sigset_t previous;
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

void CloseFolder(OutputFile& file)
{
    if (file.folder != AT_FDCWD && file.folder >= 0) {
        close(file.folder);
    }
    file.folder = -1;
}

// Opens the target's folder, so that the temporary and the rename are relative to it: a path
// as long as the system allows then never needs a longer one for the temporary.
bool OpenFolder(OutputFile& file, const char* path, char* error, size_t errorSize)
{
    const char* slash = std::strrchr(path, '/');
    file.name = slash != nullptr ? slash + 1 : path;
    if (slash == nullptr) {
        file.folder = AT_FDCWD;
        return true;
    }
    char folder[PATH_MAX];
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= sizeof folder) {
        WriteError(path, std::strerror(ENAMETOOLONG), error, errorSize);
        return false;
    }
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    file.folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file.folder < 0) {
        WriteError(path, std::strerror(errno), error, errorSize);
        return false;
    }
    return true;
}

// What would only fail the final rename, after the whole render, is refused before it starts:
// a name longer than the folder's file system takes, or a folder where the file should go.
// (A link in the target's place is fine: the rename replaces the link, not what it names.)
bool CanTakeName(const OutputFile& file, const char* path, char* error, size_t errorSize)
{
    const long nameMax = file.folder == AT_FDCWD ? pathconf(".", _PC_NAME_MAX)
                                                 : fpathconf(file.folder, _PC_NAME_MAX);
    if (nameMax > 0 && std::strlen(file.name) > static_cast<size_t>(nameMax)) {
        WriteError(path, std::strerror(ENAMETOOLONG), error, errorSize);
        return false;
    }
    struct stat target;
    if (fstatat(file.folder, file.name, &target, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(target.st_mode)) {
        WriteError(path, std::strerror(EISDIR), error, errorSize);
        return false;
    }
    return true;
}

// A target that exists and is neither a regular file nor a folder (a named pipe, a device),
// followed through links, is opened and written in place: renaming a file over it would
// replace the pipe a reader waits on. True when it was, or when an error says why it cannot
// be; false, with nothing opened, for a target that takes a temporary.
bool OpenInPlace(OutputFile& file, bool& opened, char* error, size_t errorSize)
{
    opened = false;
    struct stat target;
    if (fstatat(file.folder, file.name, &target, 0) != 0 || S_ISDIR(target.st_mode)) {
        return false;
    }
    // A name of this process's own standard output or error (/dev/stdout, /proc/self/fd/1),
    // wherever it has been redirected, is that stream, written where it stands: a temporary
    // renamed over the name would replace the system's link (or fail in /proc) and leave the
    // redirected file empty.
    int fd = -1;
    static const int Streams[] = {STDOUT_FILENO, STDERR_FILENO};
    for (int stream : Streams) {
        struct stat open;
        if (fd < 0 && fstat(stream, &open) == 0 && open.st_dev == target.st_dev &&
            open.st_ino == target.st_ino) {
            fd = fcntl(stream, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) {
                WriteError(file.path, std::strerror(errno), error, errorSize);
                return true;
            }
        }
    }
    if (fd < 0 && S_ISREG(target.st_mode)) {
        return false;
    }
    // A pipe's open waits for its reader; an ending signal still ends the wait.
    if (fd < 0) {
        fd = openat(file.folder, file.name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) {
        WriteError(file.path, std::strerror(errno), error, errorSize);
        return true;
    }
    // A regular file put in the pipe's place since: that one takes a temporary after all.
    struct stat now;
    if (fstat(fd, &now) != 0 || (S_ISREG(now.st_mode) && !S_ISREG(target.st_mode))) {
        close(fd);
        return false;
    }
    file.stream = fdopen(fd, "wb");
    if (file.stream == nullptr) {
        WriteError(file.path, std::strerror(errno), error, errorSize);
        close(fd);
        return true;
    }
    file.kind = DirectOutput;
    BufferStream(file.stream);
    g_targetState = TargetPartial;
    opened = true;
    return true;
}

// Removes the temporaries that killed runs left in the folder, and no other entry: a regular
// file of our user under our name pattern, with a single link, that no live writer holds
// (every writer holds a lock on its temporary for as long as it lives). A writer that created
// its file just now and has not taken its lock yet waits for the lock, then sees its file gone
// and takes another name.
void RemoveStaleTemporaries(int folder)
{
    const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    DIR* entries = fdopendir(listing);
    if (entries == nullptr) {
        close(listing);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        if (!IsTempName(entry->d_name)) {
            continue;
        }
        const int fd = openat(folder, entry->d_name,
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat held;
        struct stat named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            held.st_nlink == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            unlinkat(folder, entry->d_name, 0);
        }
        close(fd);
    }
    closedir(entries);
}

// Gives the temporary the permissions, owner and group of the regular file it replaces, as
// far as the system lets this user: root keeps the owner, anyone the group they belong to.
// The set-user-ID, set-group-ID and sticky bits are not carried over to the new content.
void TakeTargetMode(const OutputFile& file)
{
    struct stat target;
    if (fstatat(file.folder, file.name, &target, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(target.st_mode)) {
        return;
    }
    const int fd = fileno(file.stream);
    if (fchown(fd, target.st_uid, target.st_gid) != 0) {
        const int ignored = fchown(fd, static_cast<uid_t>(-1), target.st_gid);
        static_cast<void>(ignored);
    }
    fchmod(fd, target.st_mode & 0777);
}

#endif

} // namespace

void DescribeTarget(const char* path, char* text, size_t size)
{
    if (std::strcmp(path, "-") == 0) {
        std::snprintf(text, size, "standard output");
    } else {
        std::snprintf(text, size, "'%s'", ShowText(path).text);
    }
}

bool OpenOutputFile(OutputFile& file, const char* path, char* error, size_t errorSize)
{
    file.path = path;
    DescribeTarget(path, g_shownTarget, sizeof g_shownTarget);
    if (std::strcmp(path, "-") == 0) {
        return OpenStandardOutput(file);
    }
    uint64_t state = NameSeed(&file);
    int fd = -1;
#ifdef _WIN32
    const size_t folder = FolderLength(path);
    if (folder + TempNameSize > sizeof file.tempPath) {
        WriteError(path, std::strerror(ENAMETOOLONG), error, errorSize);
        return false;
    }
    // A name longer than a file system's longest (255 UTF-16 units), or a folder where the
    // file should go, would only fail the final move, after the whole render.
    const int nameUnits = MultiByteToWideChar(CP_ACP, 0, path + folder, -1, nullptr, 0);
    if (nameUnits - 1 > MaxNameUnits) {
        WriteError(path, std::strerror(ENAMETOOLONG), error, errorSize);
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        WriteError(path, std::strerror(EISDIR), error, errorSize);
        return false;
    }
    RemoveStaleTemporaries(path, folder);
    std::memcpy(file.tempPath, path, folder);
    for (int i = 0; i < NameTries && fd < 0; ++i) {
        MakeTempName(file.tempPath + folder, state);
        // _O_EXCL is CREATE_NEW: the call fails on any existing entry, a link included.
        fd = _open(file.tempPath, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        WriteError(path, std::strerror(errno), error, errorSize);
        return false;
    }
    file.stream = _fdopen(fd, "wb");
    if (file.stream == nullptr) {
        const int savedErrno = errno;
        _close(fd);
        DeleteFileA(file.tempPath);
        WriteError(path, std::strerror(savedErrno), error, errorSize);
        return false;
    }
#else
    if (!OpenFolder(file, path, error, errorSize)) {
        return false;
    }
    bool opened = false;
    if (OpenInPlace(file, opened, error, errorSize)) {
        if (!opened) {
            CloseFolder(file);
        }
        return opened;
    }
    if (!CanTakeName(file, path, error, errorSize)) {
        CloseFolder(file);
        return false;
    }
    RemoveStaleTemporaries(file.folder);
    SignalsHeld held;
    for (int i = 0; i < NameTries && fd < 0; ++i) {
        MakeTempName(file.tempName, state);
        // O_EXCL refuses any existing entry and, with O_NOFOLLOW, never follows a link; mode
        // 0666 is narrowed by the umask like any new file's.
        fd = openat(file.folder, file.tempName,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
        // The lock says to a later run that this temporary has a live writer. A run clearing
        // the folder may have taken the file before the lock: then it is gone, try again.
        struct stat created;
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &created) == 0 &&
            created.st_nlink == 0) {
            close(fd);
            fd = -1;
            errno = EEXIST;
        }
    }
    if (fd < 0) {
        WriteError(path, std::strerror(errno), error, errorSize);
        CloseFolder(file);
        return false;
    }
    file.stream = fdopen(fd, "wb");
    if (file.stream == nullptr) {
        const int savedErrno = errno;
        close(fd);
        unlinkat(file.folder, file.tempName, 0);
        CloseFolder(file);
        WriteError(path, std::strerror(savedErrno), error, errorSize);
        return false;
    }
    g_liveFolder = file.folder;
    std::memcpy(g_liveName, file.tempName, sizeof g_liveName);
    g_liveTemp = 1;
#endif
    file.kind = TemporaryOutput;
    BufferStream(file.stream);
    return true;
}

bool CommitOutputFile(OutputFile& file, char* error, size_t errorSize)
{
    const bool written = std::fflush(file.stream) == 0 && std::ferror(file.stream) == 0;
    const int savedErrno = errno;
#ifndef _WIN32
    if (written && file.kind == TemporaryOutput) {
        TakeTargetMode(file);
    }
#endif
    // Standard output stays open for the runtime's own end; a failed flush there is this one's.
    const bool closed = file.kind == StandardOutput || std::fclose(file.stream) == 0;
    const int closeErrno = errno;
    file.stream = nullptr;
    if (!written || !closed) {
        WriteError(file.path, std::strerror(written ? closeErrno : savedErrno), error, errorSize);
        DiscardOutputFile(file);
        return false;
    }
    if (file.kind != TemporaryOutput) {
#ifndef _WIN32
        CloseFolder(file);
#endif
        g_targetState = TargetWritten;
        return true;
    }
#ifdef _WIN32
    if (!ReplaceFile(file.tempPath, file.path, error, errorSize)) {
        DiscardOutputFile(file);
        return false;
    }
    g_targetState = TargetWritten;
#else
    {
        SignalsHeld held;
        if (renameat(file.folder, file.tempName, file.folder, file.name) != 0) {
            WriteError(file.path, std::strerror(errno), error, errorSize);
            unlinkat(file.folder, file.tempName, 0);
            g_liveTemp = 0;
            CloseFolder(file);
            return false;
        }
        g_liveTemp = 0;
        g_targetState = TargetWritten;
    }
    CloseFolder(file);
#endif
    return true;
}

void DiscardOutputFile(OutputFile& file)
{
    if (file.stream != nullptr && file.kind != StandardOutput) {
        std::fclose(file.stream);
    }
    file.stream = nullptr;
    if (file.kind != TemporaryOutput) {
#ifndef _WIN32
        CloseFolder(file);
#endif
        return;
    }
#ifdef _WIN32
    DeleteFileA(file.tempPath);
#else
    {
        SignalsHeld held;
        if (file.folder != -1) {
            unlinkat(file.folder, file.tempName, 0);
        }
        g_liveTemp = 0;
    }
    CloseFolder(file);
#endif
}

TargetState TargetStateNow()
{
    return static_cast<TargetState>(g_targetState);
}

const char* ShownTarget()
{
    return g_shownTarget;
}

void RemoveTemporaryNow()
{
#ifndef _WIN32
    if (g_liveTemp) {
        unlinkat(g_liveFolder, g_liveName, 0);
        g_liveTemp = 0;
    }
#endif
}

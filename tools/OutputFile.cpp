#include "tools/OutputFile.h"

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "front/ShownText.h"

namespace {

// Tries of fresh names before giving up: each is taken only if no entry of that name exists.
constexpr int NameTries = 100;

// Fills name with ".skyvale-" and six random letters and digits. The names need not be hard
// to guess, since an existing entry is never opened, only different from try to try.
void MakeTempName(char* name, uint64_t& state)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static const char Prefix[] = ".skyvale-";
    std::memcpy(name, Prefix, sizeof Prefix - 1);
    for (size_t i = sizeof Prefix - 1; i < sizeof Prefix - 1 + 6; ++i) {
        // xorshift64*: plenty to scatter the names of a few tries.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        name[i] = Letters[((state * 0x2545F4914F6CDD1Dull) >> 32) % (sizeof Letters - 1)];
    }
    name[sizeof Prefix - 1 + 6] = '\0';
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
    std::snprintf(error, errorSize, "cannot write '%s': %s", ShowText(path).text, reason);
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

#else

// The temporary the signal handler removes: set only while signals are held back, so that a
// handler never sees it half written.
int g_liveFolder = -1;
char g_liveName[TempNameSize];
volatile sig_atomic_t g_liveTemp = 0;

// Holds back every signal for the few calls that create or retire the temporary, so that no
// handler can end the process between the creation of the file and its recording (which would
// leave it behind).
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

#endif

} // namespace

bool OpenOutputFile(OutputFile& file, const char* path, char* error, size_t errorSize)
{
    file.path = path;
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
    if (!CanTakeName(file, path, error, errorSize)) {
        CloseFolder(file);
        return false;
    }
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
    return true;
}

bool CommitOutputFile(OutputFile& file, char* error, size_t errorSize)
{
    const bool written = std::fflush(file.stream) == 0 && std::ferror(file.stream) == 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(file.stream) == 0;
    file.stream = nullptr;
    if (!written || !closed) {
        WriteError(file.path, std::strerror(written ? errno : savedErrno), error, errorSize);
        DiscardOutputFile(file);
        return false;
    }
#ifdef _WIN32
    if (!ReplaceFile(file.tempPath, file.path, error, errorSize)) {
        DiscardOutputFile(file);
        return false;
    }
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
    }
    CloseFolder(file);
#endif
    return true;
}

void DiscardOutputFile(OutputFile& file)
{
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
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

void RemoveTemporaryNow()
{
#ifndef _WIN32
    if (g_liveTemp) {
        unlinkat(g_liveFolder, g_liveName, 0);
        g_liveTemp = 0;
    }
#endif
}

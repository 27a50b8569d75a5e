#include "tools/OutputFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif
#include <cerrno>
#include <cstring>

namespace {

unsigned long ProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Renames from over to; an existing file at to is replaced in one step.
bool ReplaceFile(const char* from, const char* to, char* error, size_t errorSize)
{
#ifdef _WIN32
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) == 0) {
        const DWORD code = GetLastError();
        const char* reason = "Windows error";
        if (code == ERROR_ACCESS_DENIED) {
            reason = "access denied";
        } else if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) {
            reason = "no such folder";
        }
        std::snprintf(error, errorSize, "cannot write '%s': %s (%lu)", to, reason,
                      static_cast<unsigned long>(code));
        return false;
    }
#else
    if (std::rename(from, to) != 0) {
        std::snprintf(error, errorSize, "cannot write '%s': %s", to, std::strerror(errno));
        return false;
    }
#endif
    return true;
}

} // namespace

bool OpenOutputFile(OutputFile& file, const char* path, char* error, size_t errorSize)
{
    file.path = path;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%lu.tmp", ProcessId());
    file.tempPath = file.path + suffix;
    file.stream = std::fopen(file.tempPath.c_str(), "wb");
    if (file.stream == nullptr) {
        std::snprintf(error, errorSize, "cannot write '%s': %s", path, std::strerror(errno));
        return false;
    }
    return true;
}

bool CommitOutputFile(OutputFile& file, char* error, size_t errorSize)
{
    const bool written = std::fflush(file.stream) == 0 && std::ferror(file.stream) == 0;
    const int savedErrno = errno;
    const bool closed = std::fclose(file.stream) == 0;
    file.stream = nullptr;
    if (!written || !closed) {
        std::snprintf(error, errorSize, "cannot write '%s': %s", file.path.c_str(),
                      std::strerror(written ? errno : savedErrno));
        std::remove(file.tempPath.c_str());
        return false;
    }
    if (!ReplaceFile(file.tempPath.c_str(), file.path.c_str(), error, errorSize)) {
        std::remove(file.tempPath.c_str());
        return false;
    }
    return true;
}

void DiscardOutputFile(OutputFile& file)
{
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
    }
    std::remove(file.tempPath.c_str());
}

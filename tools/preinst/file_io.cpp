// PURPOSE: file reading and atomic replacement, the one place that knows how each system
// renames a file over another.
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace preinst {

namespace fs = std::filesystem;

fs::path PathOf(const std::string& path)
{
    return fs::u8path(path);
}

std::string LinkTarget(const std::string& path)
{
    fs::path at = PathOf(path);
    std::error_code error;
    // A bound on the links followed, as the system has one, so that a loop ends.
    for (int hops = 0; hops < 40 && fs::is_symlink(at, error); ++hops) {
        fs::path target = fs::read_symlink(at, error);
        if (error)
            break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return at.u8string();
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error, bool* missing)
{
    if (missing)
        *missing = false;
    errno = 0;
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) {
        int code = errno;
        if (missing)
            *missing = code == ENOENT;
        *error = "cannot read " + path + ": " + (code ? std::strerror(code) : "cannot open");
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    *bytes = content.str();
    return true;
}

#ifdef _WIN32

bool ReplaceFileAtomically(const std::string& given, const std::string& bytes, std::string* error)
{
    // Through a symbolic link: the link stays, its target gets the new content.
    const std::string path = LinkTarget(given);
    const std::string temp = path + ".preinst-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    const std::wstring widePath = PathOf(path).wstring();
    const std::wstring wideTemp = PathOf(temp).wstring();
    HANDLE file = CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = "cannot create a temporary file beside " + path + " (error " +
            std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD written = 0;
    BOOL ok = bytes.empty() ||
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ok = ok && written == bytes.size() && FlushFileBuffers(file);
    DWORD code = GetLastError();
    CloseHandle(file);
    // MoveFileEx replaces the target in one step; a plain rename refuses an existing target.
    if (!ok ||
        !MoveFileExW(wideTemp.c_str(), widePath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (ok)
            code = GetLastError();
        DeleteFileW(wideTemp.c_str());
        *error = "cannot write " + path + " (error " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

#else

bool ReplaceFileAtomically(const std::string& given, const std::string& bytes, std::string* error)
{
    // Through a symbolic link: the link stays, its target gets the new content.
    const std::string path = LinkTarget(given);
    std::string temp = path + ".preinst-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *error = "cannot create a temporary file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    temp = name.data();
    // Keep the permissions of the file being replaced; a new file gets the usual ones.
    struct stat old;
    mode_t mode = 0644;
    if (stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    int code = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        *error = "cannot write " + path + ": " + std::strerror(code);
        return false;
    }
    return true;
}

#endif

}  // namespace preinst

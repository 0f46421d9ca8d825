/*
 * Helpers that give tests the paths of the built programs and a scratch directory under the temp
 * folder, which is wiped when made and again when destroyed. They also read, write, list, check
 * and copy whole files, and look up short paths. RemoveTree walks a tree through ListDir and
 * removes it bottom up. Write and copy failures are reported as test assertions rather than as
 * return values.
 */
#include "support/files.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace testsupport {

std::string SetupExePath() { return std::string(SETUP_BUILD_DIR) + "\\setup.exe"; }
std::string StubInstallerPath() { return std::string(SETUP_TEST_BIN_DIR) + "\\stub_installer.exe"; }
std::string ContextProbePath() { return std::string(SETUP_TEST_BIN_DIR) + "\\context_probe.exe"; }

ScratchDir::ScratchDir(const std::string& tag)
{
    // The process ID and a counter bumped with InterlockedIncrement make each name unique across
    // processes and threads. A leftover tree of the same name is removed first.
    static LONG counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    char name[MAX_PATH];
    wsprintfA(name, "%s%s %lu-%ld", temp, tag.c_str(), GetCurrentProcessId(),
              InterlockedIncrement(&counter));
    path_ = name;
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr))
        ADD_FAILURE() << "cannot create " << path_ << ": " << GetLastError();
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

void RemoveTree(const std::string& path)
{
    // Children go first, because RemoveDirectoryA only removes an empty directory. The read-only
    // flag is cleared so DeleteFileA can delete each file, and errors are ignored throughout.
    for (const std::string& name : ListDir(path)) {
        std::string child = path + "\\" + name;
        DWORD attributes = GetFileAttributesA(child.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveTree(child);
        } else {
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(child.c_str());
        }
    }
    RemoveDirectoryA(path.c_str());
}

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    // A missing or unreadable directory yields an empty list.
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // An ASSERT in a void helper only returns from the helper; the calling test keeps running but
    // is marked failed.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << GetLastError();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // The size check comes after CloseHandle, so a short write still closes the file.
    ASSERT_EQ(written, bytes.size()) << path;
}

bool ReadFileBytes(const std::string& path, std::string* bytes)
{
    // Sharing both read and write lets a file still held open elsewhere be read. It is read in
    // 4096-byte chunks until ReadFile returns zero bytes.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes->clear();
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes->append(buffer, read);
    CloseHandle(file);
    return true;
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void CopyFileOrFail(const std::string& from, const std::string& to)
{
    ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE))
        << from << " -> " << to << ": " << GetLastError();
}

std::string ShortPath(const std::string& path)
{
    // The zeroed buffer makes a failed lookup return an empty string.
    char buffer[MAX_PATH] = {};
    GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return buffer;
}

}  // namespace testsupport

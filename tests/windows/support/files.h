// Files and folders for tests: paths of the programs under test, scratch folders that are
// removed again, whole-file reads and writes.
#ifndef SETUP_TESTS_SUPPORT_FILES_H
#define SETUP_TESTS_SUPPORT_FILES_H

#include <string>
#include <vector>

namespace testsupport {

std::string SetupExePath();
std::string StubInstallerPath();
std::string ContextProbePath();

// A folder of its own for one test, under the temporary directory, removed with all its
// content on destruction. The name may contain blanks.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

void RemoveTree(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool ReadFileBytes(const std::string& path, std::string* bytes);
bool FileExists(const std::string& path);
void CopyFileOrFail(const std::string& from, const std::string& to);
// Names of the entries of a folder (without "." and "..").
std::vector<std::string> ListDir(const std::string& path);
std::string ShortPath(const std::string& path);

}  // namespace testsupport

#endif

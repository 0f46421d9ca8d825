// PURPOSE: what the preinst tests share: a scratch folder per test, file helpers, and running
// the tool's commands in-process.
#ifndef PREINST_TEST_SUPPORT_H
#define PREINST_TEST_SUPPORT_H

#include <string>
#include <vector>

namespace preinst_test {

// A folder of its own for one test, removed with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
std::vector<std::string> ListDir(const std::string& path);
std::string TestData(const std::string& name);  // a fixture file from tests/data

struct CliResult {
    int status;
    std::string out;
    std::string err;
};
CliResult Cli(const std::vector<std::string>& args);

}  // namespace preinst_test

#endif

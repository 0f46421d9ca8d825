// PURPOSE: scratch folders, file helpers and the in-process command runner of the tests.
#include "test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"

namespace preinst_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so it is given the string's own
    // characters.
    std::string pattern = (fs::temp_directory_path() / "preinst-test-XXXXXX").string();
    // On failure the test is marked failed and goes on, with the pattern itself as the path.
    if (!mkdtemp(&pattern[0]))
        ADD_FAILURE() << "cannot make a scratch folder";
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload reports a failed removal in error instead of throwing from the
    // destructor.
    std::error_code error;
    fs::remove_all(path_, error);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode writes the bytes exactly as given, CR and LF included, on every platform.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        ADD_FAILURE() << "cannot read " << path;
    std::ostringstream content;
    // Streaming rdbuf reads the whole file, zero bytes included.
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(path))
        names.push_back(item.path().filename().string());
    return names;
}

std::string TestData(const std::string& name)
{
    return std::string(PREINST_TEST_DATA) + "/" + name;
}

CliResult Cli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    // The tool's entry point runs in this process with string streams in place of standard output
    // and error, so a test sees the status and both outputs.
    int status = preinst::RunPreinst(args, out, err);
    return {status, out.str(), err.str()};
}

}  // namespace preinst_test

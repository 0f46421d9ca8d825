// Starting the programs under test and reading their exit codes on the Windows side (a
// Linux exit status keeps only the low 8 bits of a Windows exit code).
#ifndef SETUP_TESTS_SUPPORT_PROCESS_H
#define SETUP_TESTS_SUPPORT_PROCESS_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProcessOptions {
    std::string currentDir;                                    // empty: the test's own
    std::vector<std::pair<std::string, std::string>> env;      // added to or replacing ours
};

// One started program. A program still running when the holder is destroyed is ended, so
// a failing test leaves nothing behind.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::string& commandLine, const ProcessOptions& options = {});
    // True when the program ended within the time.
    bool Wait(DWORD milliseconds);
    DWORD ExitCode() const;
    DWORD Id() const { return id_; }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// Runs a program to its end (at most timeout) and returns its exit code; fails the test
// and returns 0xFFFFFFFF when it cannot start or does not end in time.
DWORD RunToEnd(const std::string& commandLine, const ProcessOptions& options = {},
               DWORD timeout = 60000);

}  // namespace testsupport

#endif

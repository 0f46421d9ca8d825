/*
 * Starts child programs with CreateProcessA, each with a full environment block made of this
 * process's variables plus the overrides. Start keeps the process handle and id, and Wait and
 * ExitCode query that handle. The destructor ends a child that is still running with exit code 999
 * before closing the handle. RunToEnd chains Start, Wait and ExitCode and reports failures to the
 * running gtest test.
 */
#include "support/process.h"

#include <gtest/gtest.h>

#include <map>

namespace testsupport {
namespace {

// The environment block of this process with the given variables set.
std::string BuildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::map<std::string, std::string> variables;
    char* block = GetEnvironmentStringsA();
    for (const char* p = block; *p; p += lstrlenA(p) + 1) {
        std::string entry = p;
        // The search starts at index 1 so that a name beginning with '=' keeps that sign:
        // "=C:=C:\x" splits into the name "=C:" and the value "C:\x".
        size_t equals = entry.find('=', 1);
        if (equals != std::string::npos)
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    FreeEnvironmentStringsA(block);
    for (const auto& variable : overrides)
        variables[variable.first] = variable.second;

    std::string environment;
    // Each entry ends with its own zero, and the zero after the loop ends the block. The map
    // orders entries by exact, case-sensitive name, and an override replaces an inherited value
    // only under the very same name.
    for (const auto& variable : variables) {
        environment += variable.first + "=" + variable.second;
        environment.push_back('\0');
    }
    environment.push_back('\0');
    return environment;
}

}  // namespace

ChildProcess::~ChildProcess()
{
    if (!process_)
        return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 999);
        WaitForSingleObject(process_, 5000);
    }
    CloseHandle(process_);
}

bool ChildProcess::Start(const std::string& commandLine, const ProcessOptions& options)
{
    std::string environment = BuildEnvironment(options.env);
    // CreateProcessA may write into the command line, so it gets a writable, zero-terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                        const_cast<char*>(environment.data()),
                        options.currentDir.empty() ? nullptr : options.currentDir.c_str(),
                        &startup, &info)) {
        ADD_FAILURE() << "cannot start " << commandLine << ": " << GetLastError();
        return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
}

bool ChildProcess::Wait(DWORD milliseconds)
{
    return process_ && WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
}

DWORD ChildProcess::ExitCode() const
{
    DWORD code = 0xFFFFFFFF;
    if (process_)
        GetExitCodeProcess(process_, &code);
    return code;
}

DWORD RunToEnd(const std::string& commandLine, const ProcessOptions& options, DWORD timeout)
{
    ChildProcess child;
    if (!child.Start(commandLine, options))
        return 0xFFFFFFFF;
    if (!child.Wait(timeout)) {
        ADD_FAILURE() << commandLine << " did not end within " << timeout << " ms";
        return 0xFFFFFFFF;
    }
    return child.ExitCode();
}

}  // namespace testsupport

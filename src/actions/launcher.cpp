// PURPOSE: starting a program from the CD: the log line, the process without a console
// window, and the optional wait for its exit code.
#include "actions/launcher.h"

#include "base/holder.h"
#include "base/run_context.h"
#include "report/log.h"
#include "resource.h"

namespace {

// dir\regedit.exe into path, without doubling the backslash of a root directory ("C:\").
int BuildEditorPath(const char* dir, char* path, int capacity)
{
    int length = lstrlenA(dir);
    if (length == 0)
        return 0;
    const char* separator = dir[length - 1] == '\\' ? "" : "\\";
    FormatText(path, capacity, "%s%s%s", dir, separator, "regedit.exe");
    return 1;
}

bool IsFile(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Fills dir with a directory that GetSystemDirectoryA or GetWindowsDirectoryA gives; empty
// when the system gives none or one that does not fit.
void TakeDirectory(UINT(WINAPI* query)(LPSTR, UINT), char* dir)
{
    UINT length = query(dir, kTextSlotSize);
    if (length == 0 || length >= static_cast<UINT>(kTextSlotSize))
        dir[0] = '\0';
}

}  // namespace

int FindRegistryEditor(char* path, int capacity)
{
    char dir[kTextSlotSize];
    // The system directory, then the Windows directory: the order of the system's own
    // program search, less the places it looks first (this program's folder on the CD, the
    // current directory) and PATH, where a planted regedit.exe would run with administrator
    // rights. A 32-bit process on 64-bit Windows finds the 32-bit registry editor here (its
    // system directory is redirected to SysWOW64), so the script lands in the same registry
    // view as this program's own writes; Windows 95 keeps it in the Windows directory.
    TakeDirectory(GetSystemDirectoryA, dir);
    if (BuildEditorPath(dir, path, capacity) && IsFile(path))
        return 1;
    TakeDirectory(GetWindowsDirectoryA, dir);
    if (BuildEditorPath(dir, path, capacity))
        return 1;
    path[0] = '\0';
    return 0;
}

int LaunchProgram(RunContext& context, char* commandLine, int wait, const char* applicationName)
{
    char prefix[kTextSlotSize];
    LoadTableText(IDS_LAUNCHING_PROGRAM, prefix, kTextSlotSize);
    char line[kTextSlotSize];
    // A line that does not fit is cut, like every text of the run.
    FormatText(line, kTextSlotSize, "%s %s", prefix, commandLine);
    LogText(context, line);

    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof(info));
    if (!CreateProcessA(applicationName, commandLine, nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &info)) {
        LogMessage(context, IDS_LAUNCH_FAILED);
        return 0;
    }
    HandleHolder process(info.hProcess);
    HandleHolder thread(info.hThread);
    LogMessage(context, IDS_PROGRAM_LAUNCHED);

    if (wait == 1 && process) {
        WaitForSingleObject(process.Get(), INFINITE);
        DWORD exitCode = 0;
        if (!GetExitCodeProcess(process.Get(), &exitCode))
            exitCode = 1;
        context.exitCode = exitCode;
    }
    return 1;
}

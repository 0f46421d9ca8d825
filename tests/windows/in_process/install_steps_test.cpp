// The install steps on the real registry, with real processes: the CD directory value and
// the counter reset, the registry script imported by the real registry editor (started by
// full path), the installer's command line, the wait and its exit code, and the failures.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "actions/install_steps.h"
#include "actions/launcher.h"
#include "report/log.h"
#include "support/files.h"
#include "support/import_hook.h"
#include "support/install_cd.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

// ---- watching and failing system calls of the product code ------------------------------

struct LaunchCall {
    // Holds the literal text "<null>" when the product passed no application name, so that case
    // stays distinct from an empty name.
    std::string applicationName;  // "<null>" when none was given
    std::string commandLine;
    BOOL inheritHandles;
    DWORD flags;
    bool ownEnvironment;           // the environment argument was null
    bool ownDirectory;             // the current-directory argument was null
    DWORD startupSize;
};

// Records every CreateProcessA of the product code, forwards it (unless told to fail it)
// and keeps a handle of its own to each process started, so a test can see whether the
// process still runs after the product has closed its handles.
class LaunchWatch {
public:
    // Installs the CreateProcessA hook through the hook_ member and points the static current_ at
    // this object, because the static Hook has no other way to find its watcher. Only one watch
    // can be live at a time. With the default argument every call is forwarded unchanged.
    explicit LaunchWatch(bool failWithApplicationName = false)
    {
        EXPECT_TRUE(hook_.Installed());
        failWithApplicationName_ = failWithApplicationName;
        current_ = this;
    }
    // Clears current_ and closes every handle the hook opened; the product's own handles to these
    // processes are not touched here.
    ~LaunchWatch()
    {
        current_ = nullptr;
        for (HANDLE process : processes_)
            CloseHandle(process);
    }
    LaunchWatch(const LaunchWatch&) = delete;
    LaunchWatch& operator=(const LaunchWatch&) = delete;

    // Every CreateProcessA call seen while this watch was live, in call order, including calls
    // that were made to fail.
    const std::vector<LaunchCall>& Calls() const { return calls_; }
    // Returns nullptr when there is no such index, so a test can check for a started process
    // before waiting on it.
    HANDLE Process(size_t index) const { return index < processes_.size() ? processes_[index] : nullptr; }

private:
    // Stands in for CreateProcessA. It records the call, then either fails it or forwards it to
    // the real function. When a process starts, Hook opens an extra handle to it.
    static BOOL WINAPI Hook(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                            LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
                            LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                            LPPROCESS_INFORMATION information)
    {
        // Hook has no object of its own, so it reaches the watcher through the static pointer that
        // the constructor set.
        LaunchWatch* self = current_;
        self->calls_.push_back({application ? application : "<null>",
                                commandLine ? commandLine : "<null>", inherit, flags,
                                environment == nullptr, directory == nullptr,
                                startup ? startup->cb : 0});
        // Only calls that name an application are failed. A call with a null application name
        // still goes through, so the failing mode hits only the registry editor's launch, which
        // passes a full path.
        if (self->failWithApplicationName_ && application) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        // Passes every argument unchanged, including the product's own PROCESS_INFORMATION, so the
        // product gets the real handles back.
        BOOL started = ImportHook<Hook>::Original()(application, commandLine, process, thread,
                                                    inherit, flags, environment, directory,
                                                    startup, information);
        // Opens the process again by its id with wait and query rights. This handle stays valid
        // after the product closes its own, which lets StillRunning and WaitForSingleObject work
        // on it later.
        if (started)
            self->processes_.push_back(
                OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, information->dwProcessId));
        return started;
    }

    ImportHook<Hook> hook_{"kernel32.dll", "CreateProcessA"};
    bool failWithApplicationName_ = false;
    std::vector<LaunchCall> calls_;
    std::vector<HANDLE> processes_;
    static LaunchWatch* current_;
};

// Holds nullptr whenever no watch is live.
LaunchWatch* LaunchWatch::current_ = nullptr;

// A zero timeout only polls: WAIT_TIMEOUT means the process object is not yet signalled, so the
// process has not ended.
bool StillRunning(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

// Returns line number index, counting from 0, of the record that the stub program leaves in its
// own folder, without the newline. For example, with the record "a\nb\n" and index 1, start moves
// to 2, the next '\n' is at 3, and the result is "b".
std::string StubRecordLine(const std::string& folder, int index)
{
    std::string record;
    // A missing record becomes "<no record>", which never equals an expected line, so the
    // comparison fails rather than the test crashing.
    if (!ReadFileBytes(folder + "\\stub-record.txt", &record))
        return "<no record>";
    size_t start = 0;
    for (int i = 0; i < index; ++i)
        start = record.find('\n', start) + 1;
    return record.substr(start, record.find('\n', start) - start);
}

// Used to compare against the directory the started stub reports as its own current directory.
std::string CurrentDirectory()
{
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, directory);
    return directory;
}

// ---- RegisterCdDirectory -------------------------------------------------------------------

std::vector<std::pair<std::string, DWORD>>* g_setValueCalls;
// Compared by text with the value name passed to RegSetValueExA. Only the first matching write
// fails, because g_failedOnce is set right after it.
const char* g_failValueName;  // the first write of this value fails
bool g_failedOnce;

// Stands in for RegSetValueExA. It logs the value name and byte count when g_setValueCalls is set,
// fails the chosen write once with ERROR_ACCESS_DENIED, and forwards every other write.
LONG WINAPI WatchSetValue(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                          DWORD size)
{
    // A null name, which is the key's default value, is recorded as an empty name.
    std::string valueName = name ? name : "";
    if (g_setValueCalls)
        g_setValueCalls->emplace_back(valueName, size);
    if (g_failValueName && !g_failedOnce && valueName == g_failValueName) {
        g_failedOnce = true;
        return ERROR_ACCESS_DENIED;
    }
    return ImportHook<WatchSetValue>::Original()(key, name, reserved, type, data, size);
}

// Every RegCreateKeyExA call made while this is installed fails with ERROR_ACCESS_DENIED and
// returns no key.
LONG WINAPI RefuseCreateKey(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                            PHKEY, LPDWORD)
{
    return ERROR_ACCESS_DENIED;
}

// Each test gets a scratch CD and log through InstallCd. The context reference points into that
// object, so it shares the object's lifetime.
class RegisterCdDirectoryTest : public ::testing::Test {
protected:
    InstallCd install{"CdDirectory"};
    RunContext& context = install.context;

    void SetUp() override
    {
        // Sets the name under which RegisterCdDirectory stores the CD directory, and which the
        // tests then read back.
        lstrcpyA(context.cdDirValueName, "BwoDownloadPath");
        // An earlier run's log: its counter and two of its lines.
        install.log.WriteEarlier(5, {{1, "old one"}, {6, "old six"}});
    }
    // Clears the globals so that a hook installed by a later test neither records into a dead
    // vector nor fails a write.
    void TearDown() override
    {
        g_setValueCalls = nullptr;
        g_failValueName = nullptr;
    }
    // Reads from the log key, which is also where the directory value and the counter are written.
    RegValue Value(const std::string& name) const
    {
        return ReadValue(HKEY_LOCAL_MACHINE, install.LogKey(), name);
    }
};

TEST_F(RegisterCdDirectoryTest, WritesTheDirectoryWithoutZeroAndResetsTheCounter)
{
    // The vector lives on the stack, and the hook's scope below ends before it goes out of scope.
    std::vector<std::pair<std::string, DWORD>> calls;
    g_setValueCalls = &calls;
    {
        // The hook is scoped so that the registry reads after the block go to the real function
        // without being recorded.
        ImportHook<WatchSetValue> patch("advapi32.dll", "RegSetValueExA");
        ASSERT_TRUE(patch.Installed());
        EXPECT_EQ(RegisterCdDirectory(context), 1);
    }
    std::string cdDir = context.cdDir;
    // The directory is written with exactly cdDir.size() bytes, leaving out the terminating zero,
    // and the counter as 4 bytes. The order is directory first, then counter.
    std::vector<std::pair<std::string, DWORD>> expected = {
        {"BwoDownloadPath", static_cast<DWORD>(cdDir.size())}, {"PreinstCount", 4}};
    EXPECT_EQ(calls, expected);

    RegValue directory = Value("BwoDownloadPath");
    EXPECT_EQ(directory.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(StoredText(directory), cdDir);
    RegValue counter = Value("PreinstCount");
    EXPECT_EQ(counter.type, static_cast<DWORD>(REG_DWORD));
    // The counter holds the number of the last line written, so a reset to 0 makes the next line
    // number 1.
    EXPECT_EQ(AsDword(counter), 0u);

    // The next line is number 1 and overwrites the earlier run's line 1; line 6 stays.
    LogText(context, "next");
    EXPECT_EQ(install.log.Lines(1), std::vector<std::string>{"next"});
    EXPECT_EQ(install.log.Line(6), "old six");
}

TEST_F(RegisterCdDirectoryTest, KeyThatCannotBeCreatedIsLogged)
{
    {
        ImportHook<RefuseCreateKey> patch("advapi32.dll", "RegCreateKeyExA");
        ASSERT_TRUE(patch.Installed());
        // Returns 0 when the key cannot be created, and stops before any value is written.
        EXPECT_EQ(RegisterCdDirectory(context), 0);
    }
    // The log key exists, so the log still writes its line there.
    EXPECT_EQ(install.log.Lines(6),
              std::vector<std::string>{"Error (28): Installer log key creation failed."});
    // Proves that no write went ahead after the failed create.
    EXPECT_FALSE(Value("BwoDownloadPath").exists);
}

// One named case of a single failing value write in RegisterCdDirectory.
struct WriteFailureCase {
    const char* name;
    const char* failingValue;
    // The log held counter 5 from SetUp, so the first new line is number 6 and these follow in
    // order.
    std::vector<std::string> lines;  // from line 6 on: the counter was 5
    // True when the failure came after the directory value had already been stored.
    bool directoryWritten;
};

// Reuses the fixture's SetUp and TearDown, so every case starts from the same earlier log.
class RegisterCdDirectoryWriteFailureTest
    : public RegisterCdDirectoryTest,
      public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(RegisterCdDirectoryWriteFailureTest, LogsTheValueAndTheStep)
{
    const WriteFailureCase& c = GetParam();
    // Set before the hook exists, so that the very first matching write is the one that fails.
    g_failValueName = c.failingValue;
    // Must be cleared for each case, because TearDown does not reset it.
    g_failedOnce = false;
    {
        ImportHook<WatchSetValue> patch("advapi32.dll", "RegSetValueExA");
        ASSERT_TRUE(patch.Installed());
        EXPECT_EQ(RegisterCdDirectory(context), 0);
    }
    EXPECT_EQ(install.log.Lines(6), c.lines);
    // The directory write comes before the counter write, so a failing counter still leaves the
    // directory stored.
    EXPECT_EQ(Value("BwoDownloadPath").exists, c.directoryWritten);
}

// The third argument turns each case's name field into the test name.
INSTANTIATE_TEST_SUITE_P(
    Steps, RegisterCdDirectoryWriteFailureTest,
    ::testing::Values(
        // The counter is not reset: the numbering goes on from the earlier run.
        WriteFailureCase{"directoryValue", "BwoDownloadPath",
                         {"Error (36) setting the key value :  BwoDownloadPath",
                          "Error (29): Unable to find the Module Dir"},
                         false},
        WriteFailureCase{"counter", "PreinstCount",
                         {"Error (36) setting the key value :  PreinstCount",
                          "Error (30): Unable to set log count key name"},
                         true}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return std::string(info.param.name); });

// ---- ImportRegistryScript and the registry editor's path -----------------------------------

// The registry editor as the system's program search would find it, without the current
// directory and PATH: the system directory's, else the Windows directory's.
std::string SystemRegistryEditor()
{
    // Mirrors the product's choice so the test can name the expected path. A regedit.exe that is
    // really a folder does not count.
    char directory[MAX_PATH] = {};
    GetSystemDirectoryA(directory, MAX_PATH);
    std::string inSystem = std::string(directory) + "\\regedit.exe";
    DWORD attributes = GetFileAttributesA(inSystem.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return inSystem;
    // The fallback is built without checking that the file exists.
    GetWindowsDirectoryA(directory, MAX_PATH);
    return std::string(directory) + "\\regedit.exe";
}

// Each test imports into its own scratch key, so one run never sees another run's value.
class ImportRegistryScriptTest : public ::testing::Test {
protected:
    InstallCd install{"RegScript"};
    RunContext& context = install.context;
    // The script's target key; ScratchKey presumably removes it afterwards.
    ScratchKey imported{HKEY_LOCAL_MACHINE, "Imported"};

    // A script on the CD that sets one value in this test's own key.
    void WriteScript(const std::string& name)
    {
        // The scratch key's path below HKEY_LOCAL_MACHINE, used as the section header of the
        // REGEDIT4 script.
        std::string path = imported.Path();
        WriteFileBytes(install.cd / name, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + path +
                                              "]\r\n\"Edition\"=\"Imported by regedit\"\r\n");
        // Only the file name goes into the context. The product joins it to the CD directory
        // itself.
        lstrcpyA(context.regScript, name.c_str());
    }
    // The registry editor is not waited for: the value appears some time after.
    bool WaitForImport()
    {
        // Polls every 100 ms for up to 300 tries, which is about 30 seconds, because the product
        // does not wait for the editor it starts.
        for (int i = 0; i < 300; ++i) {
            if (StoredText(ReadValue(HKEY_LOCAL_MACHINE, imported.Path(), "Edition")) ==
                "Imported by regedit")
                return true;
            Sleep(100);
        }
        return false;
    }
    // The command line keeps the bare word "regedit" even though the program is started by its
    // full path.
    std::string ExpectedCommand(const std::string& script) const
    {
        return std::string("regedit /s ") + context.cdDir + "\\" + script;
    }
};

TEST_F(ImportRegistryScriptTest, RegistryEditorImportsTheScript)
{
    WriteScript("setup.reg");
    LaunchWatch watch;
    EXPECT_EQ(ImportRegistryScript(context), 1);

    ASSERT_EQ(watch.Calls().size(), 1u);
    const LaunchCall& call = watch.Calls()[0];
    // The editor is named by full path, so CreateProcessA does not search the current directory or
    // PATH for it.
    EXPECT_EQ(call.applicationName, SystemRegistryEditor());
    EXPECT_EQ(call.commandLine, ExpectedCommand("setup.reg"));
    EXPECT_EQ(install.log.Lines(),
              (std::vector<std::string>{"Launching program :  " + ExpectedCommand("setup.reg"),
                                        "Program launched successfully"}));
    EXPECT_TRUE(WaitForImport());
    // Never waited for: the exit code of the run is not touched.
    EXPECT_EQ(context.exitCode, 0u);
}

// With no script name set, ImportRegistryScript still reports success and starts nothing.
TEST_F(ImportRegistryScriptTest, NoScriptStartsNothingAndLogsNothing)
{
    LaunchWatch watch;
    EXPECT_EQ(ImportRegistryScript(context), 1);
    EXPECT_TRUE(watch.Calls().empty());
    EXPECT_TRUE(install.log.Empty());
}

TEST_F(ImportRegistryScriptTest, EditorThatCannotStartIsLogged)
{
    WriteScript("setup.reg");
    // Fails only launches that carry an application name, which is how the registry editor is
    // started.
    LaunchWatch watch(/*failWithApplicationName=*/true);
    // A failed start makes ImportRegistryScript return 0 and log error 31 after the launch line.
    EXPECT_EQ(ImportRegistryScript(context), 0);
    EXPECT_EQ(install.log.Lines(),
              (std::vector<std::string>{"Launching program :  " + ExpectedCommand("setup.reg"),
                                        "Error (31): Unable to launch the specified program."}));
}

// Sets the current directory and puts a folder first on PATH for the life of the holder.
class SearchPlaces {
public:
    // The old values are saved before anything changes, so the destructor can put both back.
    SearchPlaces(const std::string& currentDir, const std::string& pathDir)
        : oldCurrent_(CurrentDirectory())
    {
        // 32767 characters is the largest size an environment variable can have.
        char path[32767] = {};
        GetEnvironmentVariableA("PATH", path, sizeof(path));
        oldPath_ = path;
        SetCurrentDirectoryA(currentDir.c_str());
        // The folder is put first, so any search by PATH would find the planted file before any
        // other.
        SetEnvironmentVariableA("PATH", (pathDir + ";" + oldPath_).c_str());
    }
    ~SearchPlaces()
    {
        SetCurrentDirectoryA(oldCurrent_.c_str());
        SetEnvironmentVariableA("PATH", oldPath_.c_str());
    }

private:
    std::string oldCurrent_;
    std::string oldPath_;
};

// Copies of the stub are planted as regedit.exe in the current directory and in the first PATH
// folder. The stub leaves a record next to itself when it runs, so a missing record in either
// folder shows that it never ran.
TEST_F(ImportRegistryScriptTest, PlantedRegistryEditorsDoNotRun)
{
    WriteScript("setup.reg");
    ScratchDir current("planted current");
    ScratchDir onPath("planted path");
    CopyFileOrFail(StubInstallerPath(), current / "regedit.exe");
    CopyFileOrFail(StubInstallerPath(), onPath / "regedit.exe");
    {
        // The planted places stay in effect only for this block, while the editor is being
        // started.
        SearchPlaces places(current.Path(), onPath.Path());
        LaunchWatch watch;
        EXPECT_EQ(ImportRegistryScript(context), 1);
        ASSERT_EQ(watch.Calls().size(), 1u);
        // The log line still shows the command as it always read.
        EXPECT_EQ(install.log.Lines(),
                  (std::vector<std::string>{"Launching program :  " + ExpectedCommand("setup.reg"),
                                            "Program launched successfully"}));
        ASSERT_NE(watch.Process(0), nullptr);
        // Waits up to 30 seconds for the real editor to end before the old current directory and
        // PATH are restored.
        EXPECT_EQ(WaitForSingleObject(watch.Process(0), 30000), WAIT_OBJECT_0);
    }
    // The value arriving shows that the real editor ran the import.
    EXPECT_TRUE(WaitForImport());
    EXPECT_FALSE(FileExists(current / "stub-record.txt"));
    EXPECT_FALSE(FileExists(onPath / "stub-record.txt"));
}

// FindRegistryEditor with the system and Windows directories that a test chooses.
std::string g_systemDirectory;
std::string g_windowsDirectory;

// Copies the test's chosen directory and returns its length, as the real call does when the buffer
// is large enough.
UINT WINAPI FakeSystemDirectory(LPSTR buffer, UINT size)
{
    lstrcpynA(buffer, g_systemDirectory.c_str(), static_cast<int>(size));
    return static_cast<UINT>(g_systemDirectory.size());
}

UINT WINAPI FakeWindowsDirectory(LPSTR buffer, UINT size)
{
    lstrcpynA(buffer, g_windowsDirectory.c_str(), static_cast<int>(size));
    return static_cast<UINT>(g_windowsDirectory.size());
}

// One layout of the faked system and Windows directories, and the path FindRegistryEditor should
// return for it.
struct EditorCase {
    const char* name;
    const char* systemContent;  // "file": regedit.exe is a file; "folder": a folder; "": none
    const char* windowsDirectory;  // empty: a scratch folder
    bool expectSystem;
    // Empty means the expected path is regedit.exe in the scratch Windows folder.
    const char* expectedPath;  // when not in the system folder and not empty
};

class FindRegistryEditorTest : public ::testing::TestWithParam<EditorCase> {};

TEST_P(FindRegistryEditorTest, TakesTheSystemDirectoryFirst)
{
    const EditorCase& c = GetParam();
    ScratchDir system("system dir");
    ScratchDir windows("windows dir");
    std::string systemEditor = system / "regedit.exe";
    // "file" puts a copy of the stub under the editor's name, "folder" puts a directory there, and
    // anything else leaves the name free.
    if (std::string(c.systemContent) == "file") {
        CopyFileOrFail(StubInstallerPath(), systemEditor);
    } else if (std::string(c.systemContent) == "folder") {
        ASSERT_TRUE(CreateDirectoryA(systemEditor.c_str(), nullptr));
    }
    g_systemDirectory = system.Path();
    // An empty windowsDirectory falls back to the scratch folder. Otherwise the fixed text, such
    // as "C:\\", is used.
    g_windowsDirectory = c.windowsDirectory[0] ? c.windowsDirectory : windows.Path();

    // Both directory calls are faked for the whole test, so FindRegistryEditor sees only the
    // scratch folders.
    ImportHook<FakeSystemDirectory> systemPatch("kernel32.dll", "GetSystemDirectoryA");
    ImportHook<FakeWindowsDirectory> windowsPatch("kernel32.dll", "GetWindowsDirectoryA");
    ASSERT_TRUE(systemPatch.Installed());
    ASSERT_TRUE(windowsPatch.Installed());
    char path[260];
    // Returns 1 in every case, including the fallback to a Windows folder that holds no
    // regedit.exe.
    EXPECT_EQ(FindRegistryEditor(path, sizeof(path)), 1);
    // Checked in order: the system copy first, then a fixed expected path, then the scratch
    // Windows folder. For example, in the driveRoot case "C:\\" joins to "C:\\regedit.exe" with a
    // single backslash.
    std::string expected = c.expectSystem ? systemEditor
                           : c.expectedPath[0] ? std::string(c.expectedPath)
                                               : windows / "regedit.exe";
    EXPECT_EQ(std::string(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, FindRegistryEditorTest,
    ::testing::Values(EditorCase{"inSystemDirectory", "file", "", true, ""},
                      EditorCase{"notInSystemDirectory", "", "", false, ""},
                      EditorCase{"folderOfThatName", "folder", "", false, ""},
                      // Windows in the root of a drive: no doubled backslash.
                      EditorCase{"windowsInDriveRoot", "", "C:\\", false, "C:\\regedit.exe"}),
    [](const ::testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.name); });

// Only the system directory is faked. The copy of the stub stands in for the editor and records
// the command line it was given.
TEST(RegistryEditorTest, StartsTheSystemDirectorysEditor)
{
    // With a regedit.exe in the (faked) system directory, that one is started.
    InstallCd install("SystemEditor");
    ScratchDir system("system dir");
    CopyFileOrFail(StubInstallerPath(), system / "regedit.exe");
    g_systemDirectory = system.Path();
    // No script file is written, because the stub only records its command line.
    lstrcpyA(install.context.regScript, "setup.reg");
    {
        ImportHook<FakeSystemDirectory> systemPatch("kernel32.dll", "GetSystemDirectoryA");
        LaunchWatch watch;
        EXPECT_EQ(ImportRegistryScript(install.context), 1);
        ASSERT_NE(watch.Process(0), nullptr);
        // Waits for the stub to end, so that its record is complete before it is read.
        EXPECT_EQ(WaitForSingleObject(watch.Process(0), 30000), WAIT_OBJECT_0);
    }
    // The editor started from the full system path still receives the bare "regedit /s ..."
    // command line.
    EXPECT_EQ(StubRecordLine(system.Path(), 0),
              std::string("regedit /s ") + install.context.cdDir + "\\setup.reg");
}

// ---- LaunchInstaller -----------------------------------------------------------------------

class LaunchInstallerTest : public ::testing::Test {
protected:
    InstallCd install{"Installer"};
    RunContext& context = install.context;

    // Every test runs with the stub on the CD under the installer's name, so launches that name it
    // really start.
    void SetUp() override { CopyFileOrFail(StubInstallerPath(), install.cd / "qnappins.exe"); }

    // The full command the product builds: the CD directory, a backslash, then the settings'
    // installer command.
    std::string Command() const
    {
        return std::string(context.cdDir) + "\\" + context.installerCommand;
    }
};

TEST_F(LaunchInstallerTest, StartsTheInstallerFromTheCdWithItsArguments)
{
    install.WriteSettings("[PostInstall]\r\nWait=1\r\n");
    lstrcpyA(context.installerCommand, "qnappins.exe bwocfg.ini exit=0");
    LaunchWatch watch;
    EXPECT_EQ(LaunchInstaller(context), 1);

    ASSERT_EQ(watch.Calls().size(), 1u);
    const LaunchCall& call = watch.Calls()[0];
    // No application name is given, so Windows takes the program from the first token of the
    // command line, which is a full path into the CD.
    EXPECT_EQ(call.applicationName, "<null>");
    EXPECT_EQ(call.commandLine, Command());
    // No console window, a new process group, and normal priority.
    EXPECT_EQ(call.flags,
              static_cast<DWORD>(CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS));
    EXPECT_FALSE(call.inheritHandles);
    // Null environment and directory arguments mean the installer inherits this process's
    // environment and current directory.
    EXPECT_TRUE(call.ownEnvironment);
    EXPECT_TRUE(call.ownDirectory);
    EXPECT_EQ(call.startupSize, sizeof(STARTUPINFOA));

    // What the installer itself saw: exactly that line, and this program's directory.
    EXPECT_EQ(StubRecordLine(install.cd.Path(), 0),
              std::string(context.cdDir) + "\\qnappins.exe bwocfg.ini exit=0");
    // The stub's second record line is its current directory, which matches this test process's
    // own directory.
    EXPECT_EQ(StubRecordLine(install.cd.Path(), 1), CurrentDirectory());
    EXPECT_EQ(install.log.Lines(), (std::vector<std::string>{"Launching program :  " + Command(),
                                                            "Program launched successfully"}));
}

// One Wait setting in [PostInstall], with the exit code the stub is told to return.
struct WaitCase {
    const char* name;
    const char* postInstall;  // the [PostInstall] section's lines
    DWORD installerExit;
    // True only for Wait=1. Missing, 0, 2 and empty all mean no wait.
    bool waits;
};

class LaunchInstallerWaitTest : public LaunchInstallerTest,
                                public ::testing::WithParamInterface<WaitCase> {};

TEST_P(LaunchInstallerWaitTest, WaitsOnlyForWaitOne)
{
    const WaitCase& c = GetParam();
    install.WriteSettings(std::string("[PostInstall]\r\n") + c.postInstall);
    // The event name carries the process id, so parallel test processes do not release each
    // other's stubs.
    char event[64];
    wsprintfA(event, "SetupTestsInstaller%lu", GetCurrentProcessId());
    // A manual-reset event, starting unset, that the stub holds on until it is set.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, event);
    ASSERT_NE(release, nullptr);
    // The stub is told to hold on the event and then exit with installerExit.
    wsprintfA(context.installerCommand, "qnappins.exe hold=%s exit=%lu", event, c.installerExit);

    // Released only from another thread: a launcher that waits comes back after it.
    std::atomic<bool> released{false};
    std::thread releaser;
    // Only the waiting cases get a releaser thread. In the other cases the stub is still held when
    // LaunchInstaller returns, and the test releases it later.
    if (c.waits)
        releaser = std::thread([&] {
            // The 300 ms delay means a launcher that waits can only return after released is set.
            // This is what releasedBeforeReturn checks.
            Sleep(300);
            released = true;
            SetEvent(release);
        });

    int result;
    bool releasedBeforeReturn;
    HANDLE process = nullptr;
    {
        // The watch is scoped so that its handles close here, which is why a duplicate is kept.
        LaunchWatch watch;
        result = LaunchInstaller(context);
        // Read at once after the return. If the launcher waited, the releaser must already have
        // set this flag.
        releasedBeforeReturn = released;
        // The duplicate keeps the process waitable after the watch closes its own handle.
        if (watch.Process(0))
            DuplicateHandle(GetCurrentProcess(), watch.Process(0), GetCurrentProcess(), &process,
                            0, FALSE, DUPLICATE_SAME_ACCESS);
    }
    if (releaser.joinable())
        releaser.join();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(result, 1);
    // ShouldWaitForInstaller is checked against the same settings that LaunchInstaller read.
    EXPECT_EQ(ShouldWaitForInstaller(context), c.waits ? 1 : 0);
    if (c.waits) {
        EXPECT_TRUE(releasedBeforeReturn);
        EXPECT_FALSE(StillRunning(process));
        // The exit code is stored unsigned, so 3000000000 comes back unchanged.
        EXPECT_EQ(context.exitCode, c.installerExit);
    } else {
        // Without a wait the stub is still held on the event, so it must still be running.
        EXPECT_TRUE(StillRunning(process));
        // Releases the stub in the no-wait cases. The release does not change the exit code
        // already checked, which stays 0.
        SetEvent(release);
        EXPECT_EQ(context.exitCode, 0u);
    }
    // Waits for the stub to end before its event handle is closed.
    EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
    CloseHandle(process);
    CloseHandle(release);
}

INSTANTIATE_TEST_SUITE_P(
    WaitSetting, LaunchInstallerWaitTest,
    ::testing::Values(WaitCase{"missing", "", 5, false},
                      WaitCase{"zero", "Wait=0\r\n", 5, false},
                      WaitCase{"two", "Wait=2\r\n", 5, false},
                      WaitCase{"empty", "Wait=\r\n", 5, false},
                      WaitCase{"oneExit5", "Wait=1\r\n", 5, true},
                      WaitCase{"oneExit3010", "Wait=1\r\n", 3010, true},
                      WaitCase{"oneExitAbove2pow31", "Wait=1\r\n", 3000000000u, true},
                      WaitCase{"oneExit0", "Wait=1\r\n", 0, true}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// An empty installer command makes LaunchInstaller return 1 without starting anything, even with
// Wait=1.
TEST_F(LaunchInstallerTest, NoInstallerWithWaitStartsNothing)
{
    install.WriteSettings("[PostInstall]\r\nWait=1\r\n");
    LaunchWatch watch;
    EXPECT_EQ(LaunchInstaller(context), 1);
    EXPECT_TRUE(watch.Calls().empty());
    EXPECT_EQ(context.exitCode, 0u);
    EXPECT_TRUE(install.log.Empty());
}

TEST_F(LaunchInstallerTest, InstallerThatCannotStartIsLogged)
{
    install.WriteSettings("[PostInstall]\r\nWait=1\r\n");
    // Names a program that is not on the CD, so the real CreateProcessA fails.
    lstrcpyA(context.installerCommand, "missing.exe bwocfg.ini");
    // Returns 0, leaves the exit code at 0, and logs error 31 after the launch line.
    EXPECT_EQ(LaunchInstaller(context), 0);
    EXPECT_EQ(context.exitCode, 0u);
    EXPECT_EQ(install.log.Lines(),
              (std::vector<std::string>{"Launching program :  " + Command(),
                                        "Error (31): Unable to launch the specified program."}));
}

// Stands in for GetExitCodeProcess and fails every call.
BOOL WINAPI FailExitCode(HANDLE, LPDWORD) { return FALSE; }

TEST_F(LaunchInstallerTest, ExitCodeThatCannotBeReadBecomesOne)
{
    install.WriteSettings("[PostInstall]\r\nWait=1\r\n");
    lstrcpyA(context.installerCommand, "qnappins.exe exit=5");
    // Only GetExitCodeProcess is faked; the stub still starts and exits normally.
    ImportHook<FailExitCode> patch("kernel32.dll", "GetExitCodeProcess");
    ASSERT_TRUE(patch.Installed());
    EXPECT_EQ(LaunchInstaller(context), 1);
    // An exit code that cannot be read is stored as 1, not as the stub's 5.
    EXPECT_EQ(context.exitCode, 1u);
}

TEST_F(LaunchInstallerTest, OverlongCommandLineIsCutToItsBuffer)
{
    install.WriteSettings("[PostInstall]\r\nWait=1\r\n");
    // The first 20 characters are "qnappins.exe exit=9 ", and 239 x's bring the total to 259.
    std::string command = "qnappins.exe exit=9 " + std::string(259 - 20, 'x');
    ASSERT_EQ(command.size(), 259u);
    lstrcpyA(context.installerCommand, command.c_str());
    LaunchWatch watch;
    EXPECT_EQ(LaunchInstaller(context), 1);

    // The CD directory in front pushes the full command past 259 characters.
    std::string full = std::string(context.cdDir) + "\\" + command;
    ASSERT_EQ(watch.Calls().size(), 1u);
    // Both the started command line and the logged line are cut to their first 259 characters. The
    // log line's prefix counts toward that limit.
    EXPECT_EQ(watch.Calls()[0].commandLine, full.substr(0, 259));
    EXPECT_EQ(install.log.Lines(),
              (std::vector<std::string>{("Launching program :  " + full).substr(0, 259),
                                        "Program launched successfully"}));
    // The installer still got its arguments up to the cut.
    EXPECT_EQ(context.exitCode, 9u);
}

}  // namespace

// setup.exe run from a CD folder with real settings: the registry script, the installer and
// its exit code, the value removal and the previous scanner, as the progress log and the
// machine show them afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/sequence.h"
#include "support/files.h"
#include "support/import_hook.h"
#include "support/install_cd.h"
#include "support/process.h"
#include "support/progress_log.h"
#include "support/registry.h"
#include "support/roles.h"
#include "support/scanner.h"

using namespace testsupport;

namespace {

class InstallActionsTest : public ::testing::Test {
protected:
    ScratchDir cd{"cd actions"};
    ScratchDir temp{"temp"};
    ScratchKey product{HKEY_LOCAL_MACHINE, "Actions"};
    ScratchKey imported{HKEY_LOCAL_MACHINE, "ActionsImported"};
    ScratchKey leftovers{HKEY_LOCAL_MACHINE, "ActionsLeftovers"};
    std::string shortCd;

    void SetUp() override
    {
        CopyFileOrFail(SetupExePath(), cd / "setup.exe");
        CopyFileOrFail(StubInstallerPath(), cd / "qnappins.exe");
        WriteFileBytes(cd / "setup.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + imported.Path() +
                                             "]\r\n\"Edition\"=\"Imported\"\r\n");
        WriteValue(HKEY_LOCAL_MACHINE, leftovers.Path(), "Old", REG_SZ, "x", 2);
        WriteValue(HKEY_LOCAL_MACHINE, leftovers.Path(), "Kept", REG_SZ, "x", 2);
        shortCd = ShortPath(cd.Path());
    }

    // [Install] of a silent run of product 2 whose key is this test's own, then the rest.
    void WriteSettings(const std::string& install, const std::string& rest)
    {
        WriteFileBytes(cd / "Install.ini", "[Install]\r\nprdkey=" + product.Path() +
                                               "\r\nrunmode=1\r\n" + install + rest +
                                               "[leftovers]\r\nCount=1\r\nhkey=hklm\r\nRegPath=" +
                                               leftovers.Path() + "\r\nReg_1=Old\r\n");
    }

    DWORD RunSetup(const ProcessOptions& extra = {})
    {
        ProcessOptions options = extra;
        options.env.push_back({"TEMP", temp.Path()});
        options.env.push_back({"TMP", temp.Path()});
        DWORD exitCode = RunToEnd("\"" + (cd / "setup.exe") + "\"", options);
        EXPECT_TRUE(ListDir(temp.Path()).empty()) << "the settings copy was left behind";
        return exitCode;
    }

    std::string LogKey() const { return product / "Installer"; }

    // The lines from number 1 on: RegisterCdDirectory starts this run's lines there.
    std::vector<std::string> LinesFromOne() const { return ProgressLog(LogKey()).Lines(1); }

    bool LeftoverDeleted() const { return !ReadValue(HKEY_LOCAL_MACHINE, leftovers.Path(), "Old").exists; }

    bool WaitForImport() const
    {
        for (int i = 0; i < 300; ++i) {
            if (ReadValue(HKEY_LOCAL_MACHINE, imported.Path(), "Edition").exists)
                return true;
            Sleep(100);
        }
        return false;
    }

    std::string Launching(const std::string& command) const
    {
        return "Launching program :  " + command;
    }
};

const char kLaunched[] = "Program launched successfully";
const char kSucceeded[] = "PreInstallation succeeded.";

TEST_F(InstallActionsTest, ScriptInstallerWaitAndRemoval)
{
    WriteSettings("prdcode=2\r\nregfile=setup.reg\r\ncline=qnappins.exe bwocfg.ini exit=3010\r\n",
                  "[PostInstall]\r\nWait=1\r\nDelReg=leftovers\r\n");
    EXPECT_EQ(RunSetup(), 3010u);

    EXPECT_EQ(LinesFromOne(),
              (std::vector<std::string>{Launching("regedit /s " + shortCd + "\\setup.reg"), kLaunched,
                                        Launching(shortCd + "\\qnappins.exe bwocfg.ini exit=3010"),
                                        kLaunched, kSucceeded}));
    EXPECT_EQ(StoredText(ReadValue(HKEY_LOCAL_MACHINE, LogKey(), "BwoDownloadPath")), shortCd);
    std::string record;
    ASSERT_TRUE(ReadFileBytes(cd / "stub-record.txt", &record));
    EXPECT_EQ(record.substr(0, record.find('\n')), shortCd + "\\qnappins.exe bwocfg.ini exit=3010");
    EXPECT_TRUE(WaitForImport());
    EXPECT_TRUE(LeftoverDeleted());
    EXPECT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, leftovers.Path(), "Kept").exists);
}

TEST_F(InstallActionsTest, NoWaitEndsWithZero)
{
    WriteSettings("prdcode=2\r\ncline=qnappins.exe exit=5\r\n", "[PostInstall]\r\nWait=2\r\n");
    EXPECT_EQ(RunSetup(), 0u);
    // The installer ran on its own; once it has ended its file can go, and the CD with it.
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = FileExists(cd / "stub-record.txt") && DeleteFileA((cd / "qnappins.exe").c_str());
        if (!ended)
            Sleep(100);
    }
    EXPECT_TRUE(ended);
}

TEST_F(InstallActionsTest, WaitWithoutInstallerEndsWithZero)
{
    WriteSettings("prdcode=0\r\ndpath=CdPath\r\n", "[PostInstall]\r\nWait=1\r\nDelReg=leftovers\r\n");
    EXPECT_EQ(RunSetup(), 0u);
    EXPECT_EQ(LinesFromOne(), std::vector<std::string>{kSucceeded});
    EXPECT_FALSE(FileExists(cd / "stub-record.txt"));
    EXPECT_TRUE(LeftoverDeleted());
}

TEST_F(InstallActionsTest, FailedLaunchStopsBeforeThePostInstallActions)
{
    WriteSettings("prdcode=2\r\ncline=missing.exe bwocfg.ini\r\n",
                  "[PostInstall]\r\nWait=1\r\nDelReg=leftovers\r\n");
    EXPECT_EQ(RunSetup(), 0u);
    EXPECT_EQ(LinesFromOne(),
              (std::vector<std::string>{Launching(shortCd + "\\missing.exe bwocfg.ini"),
                                        "Error (31): Unable to launch the specified program.",
                                        "Error (11): PreInstallation failed."}));
    EXPECT_FALSE(LeftoverDeleted());
}

TEST_F(InstallActionsTest, UnwritableLogKeyDoesNotStopTheRun)
{
    // Neither the CD directory nor any log line can be written into the log key, and the
    // key cannot be deleted and made anew either.
    LockedKey locked(HKEY_LOCAL_MACHINE, LogKey());
    WriteSettings("prdcode=2\r\nregfile=setup.reg\r\ncline=qnappins.exe exit=5\r\n",
                  "[PostInstall]\r\nWait=1\r\nDelReg=leftovers\r\n");
    EXPECT_EQ(RunSetup(), 5u);
    EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, LogKey()), std::vector<std::string>{"Locked"});
    EXPECT_TRUE(FileExists(cd / "stub-record.txt"));
    EXPECT_TRUE(WaitForImport());
    EXPECT_TRUE(LeftoverDeleted());
}

TEST_F(InstallActionsTest, PlantedRegistryEditorsDoNotRun)
{
    // Beside setup.exe (the first place the system's program search looks), in the current
    // directory and on PATH.
    ScratchDir current("planted current");
    ScratchDir onPath("planted path");
    for (const std::string& folder : {cd.Path(), current.Path(), onPath.Path()})
        CopyFileOrFail(StubInstallerPath(), folder + "\\regedit.exe");
    WriteSettings("prdcode=0\r\ndpath=CdPath\r\nregfile=setup.reg\r\n", "");
    char path[32767] = {};
    GetEnvironmentVariableA("PATH", path, sizeof(path));
    ProcessOptions options;
    options.currentDir = current.Path();
    options.env = {{"PATH", onPath.Path() + ";" + path}};
    EXPECT_EQ(RunSetup(options), 0u);

    EXPECT_EQ(LinesFromOne(), (std::vector<std::string>{
                                  Launching("regedit /s " + shortCd + "\\setup.reg"), kLaunched, kSucceeded}));
    EXPECT_TRUE(WaitForImport());
    for (const std::string& folder : {cd.Path(), current.Path(), onPath.Path()})
        EXPECT_FALSE(FileExists(folder + "\\stub-record.txt")) << folder;
}

// The registry editor cannot be started: only this test program can make that happen, so it
// runs a copy of itself from the CD folder in the role of setup.exe, with the launch of the
// registry editor (the one launch by full path) refused in its own import table.
BOOL WINAPI RefuseEditor(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process,
                         LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                         LPCSTR directory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION information)
{
    if (application) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return ImportHook<RefuseEditor>::Original()(application, commandLine, process, thread,
                                                inherit, flags, environment, directory, startup,
                                                information);
}

UINT RunAsSetupWithoutRegistryEditor()
{
    ImportHook<RefuseEditor> hook("kernel32.dll", "CreateProcessA");
    return hook.Installed() ? RunPreInstall() : 999;
}

const TestRole kRoles[] = {{"setup-without-registry-editor", RunAsSetupWithoutRegistryEditor}};

TEST_F(InstallActionsTest, FailedScriptImportDoesNotStopTheRun)
{
    ProcessOptions options;
    PrepareRoleCopy(cd / "setup_as_test.exe", "setup-without-registry-editor", &options);
    WriteSettings("prdcode=2\r\nregfile=setup.reg\r\ncline=qnappins.exe exit=5\r\n",
                  "[PostInstall]\r\nWait=1\r\nDelReg=leftovers\r\n");
    options.env.push_back({"TEMP", temp.Path()});
    options.env.push_back({"TMP", temp.Path()});
    EXPECT_EQ(RunToEnd("\"" + (cd / "setup_as_test.exe") + "\"", options), 5u);
    EXPECT_EQ(LinesFromOne(),
              (std::vector<std::string>{Launching("regedit /s " + shortCd + "\\setup.reg"),
                                        "Error (31): Unable to launch the specified program.",
                                        Launching(shortCd + "\\qnappins.exe exit=5"), kLaunched,
                                        kSucceeded}));
    EXPECT_TRUE(LeftoverDeleted());
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, imported.Path(), "Edition").exists);
}

// The previous scanner: its failures are logged, shown to nobody, and change neither the
// exit code nor the closing line.
class ScannerRunTest : public InstallActionsTest {
protected:
    StoreRecord record;  // handed to setup.exe through the environment
    ScannerStateCleanup state;

    ProcessOptions WithRecord() const
    {
        ProcessOptions options;
        options.env = {{"SETTINGS_STORE_RECORD_KEY", record.Path()}};
        return options;
    }
};

TEST_F(ScannerRunTest, AllWell)
{
    ScannerService service(SERVICE_AUTO_START);
    ServerRegistration registration;
    WriteSettings("prdcode=2\r\ncline=qnappins.exe exit=3010\r\n",
                  "[PostInstall]\r\nWait=1\r\nDisableBWO=1\r\n");
    EXPECT_EQ(RunSetup(WithRecord()), 3010u);
    EXPECT_EQ(LinesFromOne(),
              (std::vector<std::string>{Launching(shortCd + "\\qnappins.exe exit=3010"), kLaunched,
                                        kSucceeded}));
    EXPECT_EQ(ScannerStartType(), static_cast<DWORD>(SERVICE_DEMAND_START));
    RegValue stateValue = ReadScannerState();
    EXPECT_EQ(stateValue.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(stateValue.data.size(), 36u);
    EXPECT_EQ(record.Calls(),
              (std::vector<std::string>{
                  "QueryInterface IOleObject",
                  "SetHostNames [] [{04B29042-E092-11d2-99B3-00104BF1BCD6}]",
                  "QueryInterface ISettingsStore", "SetValue SteadyWatch:LoadAtStartup vt=3 value=0",
                  "Save", "Save", "Released"}));
}

TEST_F(ScannerRunTest, FailuresAfterARemovalThatStopped)
{
    DeleteScannerService();
    WriteSettings("prdcode=2\r\ncline=qnappins.exe exit=3010\r\n",
                  "[PostInstall]\r\nWait=1\r\nDisableBWO=1\r\nDelReg=broken leftovers\r\n"
                  "[broken]\r\nCount=1\r\nhkey=hklm\r\nReg_1=Old\r\n");
    EXPECT_EQ(RunSetup(WithRecord()), 3010u);
    // The removal stops at the broken section; the scanner step still runs after it.
    EXPECT_EQ(LinesFromOne(),
              (std::vector<std::string>{Launching(shortCd + "\\qnappins.exe exit=3010"), kLaunched,
                                        "Error (8): Registry path to delete is not found",
                                        "FAILED::_ChangeServiceConfig returned : 1060", kSucceeded}));
    EXPECT_FALSE(LeftoverDeleted());
    EXPECT_FALSE(ReadScannerState().exists);
    EXPECT_TRUE(record.Calls().empty());
}

TEST_F(ScannerRunTest, SettingObjectMissing)
{
    ScannerService service(SERVICE_AUTO_START);
    ASSERT_FALSE(ClassRegistered());
    WriteSettings("prdcode=2\r\ncline=qnappins.exe exit=0\r\n",
                  "[PostInstall]\r\nWait=1\r\nDisableBWO=1\r\n");
    EXPECT_EQ(RunSetup(WithRecord()), 0u);
    EXPECT_EQ(LinesFromOne(),
              (std::vector<std::string>{Launching(shortCd + "\\qnappins.exe exit=0"), kLaunched,
                                        "FAILED::_SetBWOLoadAtStartUp", kSucceeded}));
    EXPECT_EQ(ScannerStartType(), static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_TRUE(ReadScannerState().exists);
}

}  // namespace

int main(int argc, char** argv)
{
    return RunTestsOrRole(argc, argv, kRoles, sizeof(kRoles) / sizeof(kRoles[0]));
}

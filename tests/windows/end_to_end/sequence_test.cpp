// setup.exe itself, started as a user starts it from a CD folder: the single-instance guard,
// the exit code and what a run leaves behind; and the run context as a program built from
// the product sources finds it in such a folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/sequence.h"
#include "support/files.h"
#include "support/process.h"
#include "support/progress_log.h"
#include "support/protected_ini.h"
#include "support/registry.h"
#include "support/ui_driver.h"

using namespace testsupport;

namespace {

// A CD folder with setup.exe in it, and a temporary folder of the run's own, so that what a
// run leaves in its temporary folder can be seen.
class CdTest : public ::testing::Test {
protected:
    ScratchDir cd{"cd folder with blanks"};
    ScratchDir temp{"temp"};
    ScratchKey product{HKEY_LOCAL_MACHINE, "Sequence"};  // the run's "prdkey"
    std::string logKey = product / "Installer";

    // Install.ini of a silent run that logs under this test's own product key.
    std::string Settings(const std::string& more = "") const
    {
        return "[Install]\r\nprdcode=2\r\nprdkey=" + product.Path() + "\r\n" + more;
    }

    // The last line of the log: the one the counter names.
    std::string LastLine() const { return ProgressLog(logKey).LastLine(); }

    void SetUp() override
    {
        CopyFileOrFail(SetupExePath(), cd / "setup.exe");
        // The installer of product 2's default command line: a run that cannot launch it fails.
        CopyFileOrFail(StubInstallerPath(), cd / "qnappins.exe");
    }

    ProcessOptions Options() const
    {
        ProcessOptions options;
        options.env = {{"TEMP", temp.Path()}, {"TMP", temp.Path()}};
        return options;
    }

    DWORD RunSetup() { return RunToEnd("\"" + (cd / "setup.exe") + "\"", Options()); }
};

TEST_F(CdTest, SilentRunSucceedsAndLeavesNoSettingsCopy)
{
    WriteFileBytes(cd / "Install.ini", Settings());
    EXPECT_EQ(RunSetup(), 0u);
    EXPECT_EQ(LastLine(), "PreInstallation succeeded.");
    EXPECT_TRUE(ListDir(temp.Path()).empty());
    std::string ini;
    ASSERT_TRUE(ReadFileBytes(cd / "Install.ini", &ini));
    EXPECT_EQ(ini, Settings());
}

TEST_F(CdTest, ProtectedSettingsAreRead)
{
    // The product key itself is protected: the log lands under it only if it deciphers.
    std::string ini = cd / "Install.ini";
    WriteProtectedEntry(ini, "Install", "prdcode", std::string("2", 2), 4);
    WriteProtectedEntry(ini, "Install", "prdkey", product.Path() + std::string(1, '\0'));
    WriteProtectedEntry(ini, "Install", "runmode", std::string("1", 2), 4);
    EXPECT_EQ(RunSetup(), 0u);
    EXPECT_EQ(LastLine(), "PreInstallation succeeded.");
    EXPECT_TRUE(ListDir(temp.Path()).empty());
}

TEST_F(CdTest, MissingSettingsFileIsReportedInABox)
{
    ChildProcess setup;
    ASSERT_TRUE(setup.Start("\"" + (cd / "setup.exe") + "\"", Options()));
    HWND box = WaitForWindow("Quillon Installer", 20000, setup.Id());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "Error (35): Some installation component is missing.");
    PressButton(box, IDOK);
    ASSERT_TRUE(setup.Wait(20000));
    EXPECT_EQ(setup.ExitCode(), 0u);
    EXPECT_TRUE(ListDir(temp.Path()).empty());
    EXPECT_FALSE(FileExists(cd / "Install.ini"));
}

TEST_F(CdTest, SecondCopyEndsWithOneAndLeavesNothing)
{
    WriteFileBytes(cd / "Install.ini", Settings());
    // This test holds the mutex, as a first copy that is still running would.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, SETUP_MUTEX_NAME);
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD exitCode = RunSetup();
    CloseHandle(mutex);
    EXPECT_EQ(exitCode, 1u);
    EXPECT_TRUE(ListDir(temp.Path()).empty());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));  // it logged nothing
}

TEST_F(CdTest, SecondCopyWhileTheFirstWaitsForTheInstaller)
{
    char event[64];
    wsprintfA(event, "SetupTestInstaller%lu", GetCurrentProcessId());
    WriteFileBytes(cd / "Install.ini",
                   Settings("cline=qnappins.exe hold=" + std::string(event) +
                            " exit=3221225477\r\n[PostInstall]\r\nWait=1\r\n"));
    ChildProcess first;
    ASSERT_TRUE(first.Start("\"" + (cd / "setup.exe") + "\"", Options()));
    // The installer has started once it has recorded its command line.
    for (int i = 0; i < 500 && !FileExists(cd / "stub-record.txt"); ++i)
        Sleep(20);
    ASSERT_TRUE(FileExists(cd / "stub-record.txt"));
    RegValue counterBefore = ReadValue(HKEY_LOCAL_MACHINE, logKey, "PreinstCount");

    ScratchDir secondTemp{"temp2"};
    ProcessOptions second;
    second.env = {{"TEMP", secondTemp.Path()}, {"TMP", secondTemp.Path()}};
    EXPECT_EQ(RunToEnd("\"" + (cd / "setup.exe") + "\"", second, 20000), 1u);
    EXPECT_TRUE(ListDir(secondTemp.Path()).empty());
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, logKey, "PreinstCount").data, counterBefore.data);
    EXPECT_FALSE(first.Wait(0));  // still waiting

    HANDLE release = OpenEventA(EVENT_MODIFY_STATE, FALSE, event);
    ASSERT_NE(release, nullptr);
    SetEvent(release);
    CloseHandle(release);
    ASSERT_TRUE(first.Wait(20000));
    // The installer's exit code passes through whole, even above 2^31.
    EXPECT_EQ(first.ExitCode(), 3221225477u);
    EXPECT_EQ(LastLine(), "PreInstallation succeeded.");
    EXPECT_TRUE(ListDir(temp.Path()).empty());
}

std::map<std::string, std::string> RunProbe(const std::string& folder, const ProcessOptions& options)
{
    std::map<std::string, std::string> fields;
    std::string report = folder + "\\probe-report.txt";
    EXPECT_EQ(RunToEnd("\"" + folder + "\\probe.exe\" \"" + report + "\"", options), 0u);
    std::string text;
    EXPECT_TRUE(ReadFileBytes(report, &text));
    DeleteFileA(report.c_str());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return fields;
}

TEST_F(CdTest, ContextTakesTheShortFolderNameAndCopiesTheSettings)
{
    CopyFileOrFail(ContextProbePath(), cd / "probe.exe");
    WriteFileBytes(cd / "Install.ini", "[Install]\r\nprdcode=3\r\n");
    auto fields = RunProbe(cd.Path(), Options());

    EXPECT_EQ(fields["cdDir"], ShortPath(cd.Path()));
    EXPECT_EQ(fields["cdDir"].find(' '), std::string::npos);
    // The copy lies in the run's temporary folder, holds the same bytes, and is deleted.
    std::string copy = fields["settingsCopyPath"];
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, copy.c_str(),
                             static_cast<int>(temp.Path().size()), temp.Path().c_str(), -1),
              CSTR_EQUAL)
        << copy;
    EXPECT_EQ(fields["sameBytes"], "1");
    EXPECT_EQ(fields["afterDelete"], "gone");
    EXPECT_TRUE(ListDir(temp.Path()).empty());
}

TEST_F(CdTest, ContextFallsBackToTheSettingsFileWhenNoCopyCanBeMade)
{
    CopyFileOrFail(ContextProbePath(), cd / "probe.exe");
    WriteFileBytes(cd / "Install.ini", "[Install]\r\nprdcode=3\r\n");
    ProcessOptions options;
    std::string missing = temp / "no such folder";
    options.env = {{"TEMP", missing}, {"TMP", missing}};
    auto fields = RunProbe(cd.Path(), options);

    EXPECT_EQ(fields["settingsCopyPath"], ShortPath(cd.Path()) + "\\Install.ini");
    // Install.ini itself is never deleted.
    EXPECT_EQ(fields["afterDelete"], "present");
    EXPECT_TRUE(FileExists(cd / "Install.ini"));
}

TEST_F(CdTest, ContextWithoutSettingsFile)
{
    CopyFileOrFail(ContextProbePath(), cd / "probe.exe");
    auto fields = RunProbe(cd.Path(), Options());
    EXPECT_EQ(fields["settingsCopyPath"], ShortPath(cd.Path()) + "\\Install.ini");
    EXPECT_TRUE(ListDir(temp.Path()).empty());
}

// Drive R: of the test prefix is a folder of the build (made by the cd_drive fixture), so
// a program can be started from the root of a drive, as from a CD.
class DriveRootTest : public ::testing::Test {
protected:
    const std::string drive = "R:";
    ScratchDir temp{"temp"};

    void SetUp() override
    {
        ASSERT_NE(GetDriveTypeA("R:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
        RemoveContent();
    }
    void TearDown() override { RemoveContent(); }

    void RemoveContent()
    {
        for (const std::string& name : ListDir(drive))
            RemoveTree(drive + "\\" + name), DeleteFileA((drive + "\\" + name).c_str());
    }
};

TEST_F(DriveRootTest, ContextAtTheRootOfADrive)
{
    CopyFileOrFail(ContextProbePath(), drive + "\\probe.exe");
    WriteFileBytes(drive + "\\Install.ini", "[Install]\r\nprdcode=2\r\n");
    ProcessOptions options;
    options.env = {{"TEMP", temp.Path()}, {"TMP", temp.Path()}};
    auto fields = RunProbe(drive, options);
    EXPECT_EQ(fields["cdDir"], drive);
    EXPECT_EQ(fields["sameBytes"], "1");
    EXPECT_EQ(fields["afterDelete"], "gone");
}

}  // namespace

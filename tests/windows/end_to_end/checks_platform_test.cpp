// The NT policy, the silent start and the administrator check on each kind of Windows, in
// programs of their own: Wine reports the Windows version per program name, so every case
// runs a copy of the checks probe under a name of its own with that version set.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/progress_log.h"
#include "support/registry.h"
#include "support/ui_driver.h"
#include "support/wine_version.h"

using namespace testsupport;

namespace {

const char kNtMessage[] = "Quillon Bulwark Online does not support Windows NT";
const char kSilentStart[] = "PreInstallation started in silent mode.";
const char kNonAdminUser[] = "Error (18): Cannot installer as Non Admin user.";
const char kNonAdminText[] =
    "You must be a user with administrative rights to install this product. Please log in as "
    "an Administrator.";

// A copy of the probe under a name of its own, which Wine tells the given Windows version,
// and a product key whose "Installer" subkey holds the log of an earlier run.
class ProbeTest : public ::testing::Test {
protected:
    ScratchDir folder{"probe"};
    ScratchKey product{HKEY_LOCAL_MACHINE, "Platform"};
    std::string logKey = product / "Installer";

    std::string CopyProbe(const std::string& version)
    {
        std::string name = UniqueExeName("checks_probe", version);
        CopyFileOrFail(CHECKS_PROBE_PATH, folder / name);
        return name;
    }

    void WriteEarlierLog()
    {
        ProgressLog(logKey).WriteEarlier(3, {{3, "earlier"}});
        WriteValue(HKEY_LOCAL_MACHINE, logKey, "BwoDownloadPath", REG_SZ, "D:", 2);
    }

    // The lines of the log, in the order of their numbers.
    std::vector<std::string> Lines() { return ProgressLog(logKey).NamedLines(); }

    std::string Command(const std::string& exe, const std::string& operation, int runMode,
                        int last)
    {
        return "\"" + (folder / exe) + "\" " + operation + " \"" + product.Path() + "\" " +
               std::to_string(runMode) + " " + std::to_string(last);
    }
};

// Runs the probe to its end and tells whether it showed a box on the way; a box is closed
// at once so that the probe can end.
bool RunWatchingForBoxes(const std::string& command, DWORD* exitCode)
{
    ChildProcess probe;
    if (!probe.Start(command))
        return false;
    bool seen = false;
    DWORD start = GetTickCount();
    while (!probe.Wait(20)) {
        if (HWND box = WaitForWindow("Probe Installer", 0, probe.Id())) {
            seen = true;
            PressButton(box, IDOK);
            PressButton(box, IDNO);
        }
        if (GetTickCount() - start > 20000) {
            ADD_FAILURE() << command << " did not end";
            return seen;
        }
    }
    *exitCode = probe.ExitCode();
    return seen;
}

struct PolicyCase {
    const char* name;
    const char* version;
    int allowNT;
    bool passes;
};

class NtPolicyTest : public ProbeTest, public ::testing::WithParamInterface<PolicyCase> {};

// Silent runs: a refusal is logged after the earlier log, which stays; a pass deletes the
// earlier log and starts a new one with the silent-start line.
TEST_P(NtPolicyTest, SilentRun)
{
    const PolicyCase& c = GetParam();
    WriteEarlierLog();
    std::string exe = CopyProbe(c.version);
    WineVersionOverride version(exe, c.version);

    DWORD result = 0;
    EXPECT_FALSE(RunWatchingForBoxes(Command(exe, "confirm", 1, c.allowNT), &result))
        << "a silent run shows no box";

    if (c.passes) {
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(Lines(), std::vector<std::string>{std::string("PreinstLog#0000=") + kSilentStart});
        EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, logKey, "BwoDownloadPath").exists);
        EXPECT_EQ(AsDword(ReadValue(HKEY_LOCAL_MACHINE, logKey, "PreinstCount")), 0u);
    } else {
        EXPECT_EQ(result, 0u);
        std::vector<std::string> expected = {"PreinstLog#0003=earlier",
                                             std::string("PreinstLog#0004=") + kNtMessage};
        EXPECT_EQ(Lines(), expected);
        EXPECT_TRUE(ReadValue(HKEY_LOCAL_MACHINE, logKey, "BwoDownloadPath").exists);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, NtPolicyTest,
    ::testing::Values(PolicyCase{"nt40Refused", "nt40", 0, false},
                      PolicyCase{"nt351Refused", "nt351", 0, false},
                      PolicyCase{"nt40Allowed", "nt40", 1, true},
                      PolicyCase{"win2kAllowNT0", "win2k", 0, true},
                      PolicyCase{"win2kAllowNT1", "win2k", 1, true},
                      PolicyCase{"win10AllowNT0", "win10", 0, true},
                      PolicyCase{"win98", "win98", 0, true},
                      PolicyCase{"win95", "win95", 0, true},
                      PolicyCase{"winme", "winme", 0, true}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

TEST_F(ProbeTest, Nt40AllowedStillAsksTheQuestion)
{
    WriteEarlierLog();
    std::string exe = CopyProbe("nt40");
    WineVersionOverride version(exe, "nt40");
    ChildProcess probe;
    ASSERT_TRUE(probe.Start(Command(exe, "confirm", 0, 1)));

    HWND box = WaitForWindow("Probe Installer", 20000, probe.Id());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "Install the probe now?");
    PressButton(box, IDYES);
    ASSERT_TRUE(probe.Wait(20000));
    EXPECT_EQ(probe.ExitCode(), 1u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
}

struct AdminCase {
    const char* name;
    const char* version;
    int noToken;  // 1: the process token cannot be opened
    DWORD expected;
    std::vector<std::string> lines;
};

class AdministratorTest : public ProbeTest, public ::testing::WithParamInterface<AdminCase> {};

TEST_P(AdministratorTest, ChecksTheTokenOnWindowsNtOnly)
{
    const AdminCase& c = GetParam();
    std::string exe = CopyProbe(c.version);
    WineVersionOverride version(exe, c.version);
    EXPECT_EQ(RunToEnd(Command(exe, "admin", 1, c.noToken)), c.expected);
    EXPECT_EQ(Lines(), c.lines);
}

// The user Wine runs programs as is an administrator; a token that cannot be opened shows
// that Windows 95, 98 and Me do not look at it at all.
INSTANTIATE_TEST_SUITE_P(
    Versions, AdministratorTest,
    ::testing::Values(
        AdminCase{"nt40RealToken", "nt40", 0, 1, {}},
        AdminCase{"win2kRealToken", "win2k", 0, 1, {}},
        AdminCase{"win10RealToken", "win10", 0, 1, {}},
        AdminCase{"nt40NoToken", "nt40", 1, 0,
                  {std::string("PreinstLog#0000=") + kNonAdminUser,
                   std::string("PreinstLog#0001=") + kNonAdminText}},
        AdminCase{"win2kNoToken", "win2k", 1, 0,
                  {std::string("PreinstLog#0000=") + kNonAdminUser,
                   std::string("PreinstLog#0001=") + kNonAdminText}},
        AdminCase{"win98NoToken", "win98", 1, 1, {}},
        AdminCase{"win95NoToken", "win95", 1, 1, {}},
        AdminCase{"winmeNoToken", "winme", 1, 1, {}}),
    [](const ::testing::TestParamInfo<AdminCase>& info) { return std::string(info.param.name); });

}  // namespace

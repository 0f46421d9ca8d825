// The progress log on the real registry, and the error reports with real message boxes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/run_context.h"
#include "report/log.h"
#include "resource.h"
#include "support/import_hook.h"
#include "support/progress_log.h"
#include "support/registry.h"
#include "support/ui_driver.h"

using namespace testsupport;

namespace {

// The registry adds a terminating zero that the caller left out when the byte after the
// data happens to be one, so what the program hands to RegSetValueExA is watched on the way.

std::vector<std::pair<std::string, DWORD>>* g_setValueCalls;

// Records each value name and byte count, then forwards the write. g_setValueCalls must be set
// before this hook is installed.
LONG WINAPI WatchSetValue(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                          DWORD size)
{
    g_setValueCalls->emplace_back(name ? name : "", size);
    return ImportHook<WatchSetValue>::Original()(key, name, reserved, type, data, size);
}

UINT g_messageBoxFlags;

// Stands in for MessageBoxA. It keeps the flags it was called with and shows the box for real.
int WINAPI WatchMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    g_messageBoxFlags = flags;
    return ImportHook<WatchMessageBox>::Original()(owner, text, caption, flags);
}

// Each test logs into its own key below a scratch product key. ProgressLog reads the lines back
// from there.
class LogTest : public ::testing::Test {
protected:
    ScratchKey product{HKEY_LOCAL_MACHINE, "Log"};
    std::string logKey = product / "Installer";
    ProgressLog log{logKey};
    RunContext context;

    // LogText and the report calls find the key only through context.logKeyPath.
    void SetUp() override { lstrcpyA(context.logKeyPath, logKey.c_str()); }

    RegValue Line(const std::string& name) { return ReadValue(HKEY_LOCAL_MACHINE, logKey, name); }
    RegValue Counter() { return ReadValue(HKEY_LOCAL_MACHINE, logKey, "PreinstCount"); }
};

// A fresh key has no counter, so the first line is number 0. After two lines the counter holds 1,
// the number of the last line.
TEST_F(LogTest, FreshKeyStartsAtZeroAndCounts)
{
    LogText(context, "first");
    LogText(context, "second");
    EXPECT_EQ(log.Line(0), "first");
    EXPECT_EQ(log.Line(1), "second");
    RegValue counter = Counter();
    EXPECT_EQ(counter.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(AsDword(counter), 1u);
}

// The text "PreInstallation succeeded." is 26 characters, and it is written as 26 bytes, with no
// terminating zero. An empty line is written as 0 bytes.
TEST_F(LogTest, LinesAreWrittenWithoutTerminatingZero)
{
    std::vector<std::pair<std::string, DWORD>> calls;
    g_setValueCalls = &calls;
    {
        ImportHook<WatchSetValue> hook("advapi32.dll", "RegSetValueExA");
        ASSERT_TRUE(hook.Installed());
        LogText(context, "PreInstallation succeeded.");
        LogText(context, "");
    }
    // Each line write is followed by a 4-byte counter write.
    std::vector<std::pair<std::string, DWORD>> expected = {
        {"PreinstLog#0000", 26}, {"PreinstCount", 4}, {"PreinstLog#0001", 0}, {"PreinstCount", 4}};
    EXPECT_EQ(calls, expected);
    RegValue line = Line("PreinstLog#0000");
    EXPECT_EQ(line.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(StoredText(line), "PreInstallation succeeded.");
    RegValue empty = Line("PreinstLog#0001");
    // An empty line still creates its value, as a REG_SZ with no data.
    EXPECT_TRUE(empty.exists);
    EXPECT_EQ(empty.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(empty.data.size(), 0u);
}

// One stored counter, with the line name and counter value that the next LogText must produce.
struct CounterCase {
    const char* name;
    DWORD type;
    // A type of 0 means no counter value is written at all.
    std::string data;  // stored counter; empty with type 0: none
    const char* expectedLine;
    DWORD expectedCounter;
};

// Takes the 4 bytes of the value in memory order, as a REG_DWORD stores them.
std::string Dword(DWORD value) { return std::string(reinterpret_cast<char*>(&value), 4); }

class LogCounterTest : public LogTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(LogCounterTest, NumbersTheNextLineFromTheStoredCounter)
{
    const CounterCase& c = GetParam();
    // A case with type 0 starts with no counter value at all.
    if (c.type != 0)
        WriteValue(HKEY_LOCAL_MACHINE, logKey, "PreinstCount", c.type, c.data.data(),
                   static_cast<DWORD>(c.data.size()));
    LogText(context, "line");
    EXPECT_EQ(StoredText(Line(c.expectedLine)), "line");
    RegValue counter = Counter();
    EXPECT_EQ(counter.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(AsDword(counter), c.expectedCounter);
}

INSTANTIATE_TEST_SUITE_P(
    Counters, LogCounterTest,
    ::testing::Values(
        CounterCase{"none", 0, "", "PreinstLog#0000", 0},
        CounterCase{"zero", REG_DWORD, Dword(0), "PreinstLog#0001", 1},
        CounterCase{"c255", REG_DWORD, Dword(255), "PreinstLog#0256", 256},
        CounterCase{"c9999", REG_DWORD, Dword(9999), "PreinstLog#10000", 10000},
        // Unsigned all the way: past 2^31 the number must not turn negative.
        CounterCase{"past2pow31", REG_DWORD, Dword(0x80000000u), "PreinstLog#2147483649",
                    0x80000001u},
        CounterCase{"stringCounter", REG_SZ, std::string("7\0", 2), "PreinstLog#0000", 0},
        CounterCase{"binaryCounter", REG_BINARY, Dword(5), "PreinstLog#0000", 0},
        CounterCase{"overLongCounter", REG_DWORD, std::string(1001, '\x01'), "PreinstLog#0000",
                    0}),
    [](const ::testing::TestParamInfo<CounterCase>& info) { return std::string(info.param.name); });

TEST_F(LogTest, ExistingLineIsOverwritten)
{
    WriteValue(HKEY_LOCAL_MACHINE, logKey, "PreinstLog#0001", REG_SZ, "old line", 8);
    WriteDword(HKEY_LOCAL_MACHINE, logKey, "PreinstCount", 0);
    LogText(context, "new");
    EXPECT_EQ(log.Line(1), "new");
}

// LogMessage logs the string table text for the given id.
TEST_F(LogTest, LogMessageLogsTheStringTableText)
{
    LogMessage(context, IDS_PREINSTALL_SUCCEEDED);
    LogMessage(context, IDS_AGREEMENT_DECLINED);
    EXPECT_EQ(log.Line(0), "PreInstallation succeeded.");
    EXPECT_EQ(log.Line(1),
              "Error (33): License agreement not accepted by the user. Installation terminated.");
}

TEST_F(LogTest, LogKeyThatCannotBeOpenedDropsTheLine)
{
    WriteDword(HKEY_LOCAL_MACHINE, logKey, "PreinstCount", 4);
    DenyWrites(HKEY_LOCAL_MACHINE, logKey);
    LogText(context, "dropped");
    EXPECT_FALSE(Line("PreinstLog#0005").exists);
    EXPECT_EQ(AsDword(Counter()), 4u);
}

TEST_F(LogTest, LinesBeforeTheSettingsAreLoadedAreDropped)
{
    // An empty key path stands for the time before the settings give the log its key.
    context.logKeyPath[0] = '\0';
    LogText(context, "early");
    // Never into the root of HKEY_LOCAL_MACHINE.
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, "", "PreinstCount").exists);
    // An empty key path must not make the log fall back to the root of HKEY_LOCAL_MACHINE.
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, "", "PreinstLog#0000").exists);
}

// What a watcher saw of an error box.
struct SeenBox {
    std::string text;
    bool errorIcon = false;
    bool okOnly = false;
    std::string lineWhileOpen;
};

// Set by each test before its watcher runs Inspect.
SeenBox* g_seen;

// Runs while the box is open. It captures the text, the icon, the buttons, and the log's first
// line at that moment.
void Inspect(HWND box, const std::string& logKey)
{
    g_seen->text = MessageBoxText(box);
    // The icon of a message box is its static control 0x440.
    HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 0x440, STM_GETICON, 0, 0));
    // Compared with the system's hand icon, which is the one used for error boxes.
    g_seen->errorIcon = icon != nullptr && icon == LoadIconA(nullptr, IDI_HAND);
    g_seen->okOnly = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL) &&
                     !GetDlgItem(box, IDYES) && !GetDlgItem(box, IDNO);
    // Reading the log while the box is open shows whether the line was logged before the box
    // appeared.
    g_seen->lineWhileOpen = ProgressLog(logKey).Line(0);
}

TEST_F(LogTest, ReportShowsAnErrorBoxAfterTheLineIsLogged)
{
    SeenBox seen;
    g_seen = &seen;
    std::string key = logKey;
    ImportHook<WatchMessageBox> hook("user32.dll", "MessageBoxA");
    ASSERT_TRUE(hook.Installed());
    // The watcher finds the box by the default caption and answers it with IDOK.
    BoxWatcher watcher("Quillon Installer", IDOK, [key](HWND box) { Inspect(box, key); });
    // Logs the error line first, then shows the box. The line read while the box is open checks
    // this order.
    ReportMessage(context, IDS_PREINSTALL_FAILED);
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(seen.text, "Error (11): PreInstallation failed.");
    // Wine does not raise a box to the top, so the flags are read on their way to the system.
    EXPECT_EQ(g_messageBoxFlags,
              static_cast<UINT>(MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST));
    EXPECT_TRUE(seen.errorIcon);
    EXPECT_TRUE(seen.okOnly);
    EXPECT_EQ(seen.lineWhileOpen, "Error (11): PreInstallation failed.");
}

TEST_F(LogTest, ReportUsesTheCaptionOfTheSettings)
{
    SeenBox seen;
    g_seen = &seen;
    // A caption from the settings replaces the default one in the box.
    lstrcpyA(context.caption, "Bulwark Setup");
    std::string key = logKey;
    BoxWatcher watcher("Bulwark Setup", IDOK, [key](HWND box) { Inspect(box, key); });
    ReportText(context, "Windows NT is not supported");
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(seen.text, "Windows NT is not supported");
}

TEST_F(LogTest, SilentReportsShowNothing)
{
    // Run mode 1 is silent: reports are logged but no box appears.
    context.runMode = 1;
    // Watches for 1500 ms with no callback. Seen stays false if no box with this caption shows in
    // that time.
    BoxWatcher watcher("Quillon Installer", IDOK, nullptr, 1500);
    ReportMessage(context, IDS_PREINSTALL_FAILED);
    ReportText(context, "Quillon Bulwark Online does not support Windows NT");
    EXPECT_FALSE(watcher.Seen());
    EXPECT_EQ(log.Line(0), "Error (11): PreInstallation failed.");
    EXPECT_EQ(log.Line(1), "Quillon Bulwark Online does not support Windows NT");
}

TEST_F(LogTest, ReportBeforeTheSettingsAreLoadedIsShownAndNotLogged)
{
    // With no key path yet, the report is shown but not logged.
    context.logKeyPath[0] = '\0';
    SeenBox seen;
    g_seen = &seen;
    std::string key = logKey;
    BoxWatcher watcher("Quillon Installer", IDOK, [key](HWND box) { Inspect(box, key); });
    ReportMessage(context, IDS_COMPONENT_MISSING);
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(seen.text, "Error (35): Some installation component is missing.");
    // The log key is not even created when there is no key path.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
}

}  // namespace

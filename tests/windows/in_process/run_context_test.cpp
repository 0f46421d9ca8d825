// The run context: the DBCS-aware directory cut, its start (own directory and settings
// copy), the one holder of everything the program acquires, and the logged value write on
// the real registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "actions/install_steps.h"
#include "base/holder.h"
#include "base/run_context.h"
#include "settings/settings_copy.h"
#include "support/import_hook.h"
#include "support/progress_log.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

struct CutCase {
    const char* name;
    UINT codePage;
    const char* text;
    int expected;  // offset of the separator found, -1 for none
};

class FindLastBackslashTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(FindLastBackslashTest, FindsTheLastRealSeparator)
{
    const CutCase& c = GetParam();
    std::string text = c.text;
    char* found = FindLastBackslash(&text[0], c.codePage);
    int offset = found ? static_cast<int>(found - &text[0]) : -1;
    EXPECT_EQ(offset, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, FindLastBackslashTest,
    ::testing::Values(
        CutCase{"plain", 1252, "C:\\dir\\setup.exe", 6},
        CutCase{"root", 1252, "D:\\SETUP.EXE", 2},
        CutCase{"none", 1252, "setup.exe", -1},
        // 0x95 0x5C is one Shift-JIS character: its trail byte is no separator.
        CutCase{"sjisTrailByte", 932, "C:\\\x95\x5C\\setup.exe", 5},
        CutCase{"sjisTrailByteLast", 932, "C:\\\x95\x5C", 2},
        // The same bytes in a single-byte code page do hold a backslash.
        CutCase{"sameBytesIn1252", 1252, "C:\\\x95\x5C", 4},
        // A cut string may end on a lead byte; the search must stop at the terminator.
        CutCase{"danglingLeadByte", 932, "C:\\dir\\\x95", 6}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(RunContextTest, StartWithoutSettingsFileFallsBackBesideTheProgram)
{
    RunContext context;
    FindOwnDirectory(context);
    MakeSettingsCopy(context);
    std::string cdDir = context.cdDir;
    ASSERT_FALSE(cdDir.empty());
    EXPECT_NE(cdDir.back(), '\\');
    EXPECT_EQ(std::string(context.settingsCopyPath), cdDir + "\\Install.ini");
    EXPECT_STREQ(context.logCountName, "PreinstCount");
    EXPECT_EQ(context.productCode, 0);
    EXPECT_EQ(context.runMode, 0);
    EXPECT_EQ(context.exitCode, 0u);
    EXPECT_STREQ(context.logKeyPath, "");
    EXPECT_STREQ(context.caption, "");
    DeleteSettingsCopy(context);
}

// Whether a handle still names an open key.
bool IsOpenKey(HKEY key)
{
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

HKEY OpenScratch(const ScratchKey& scratch)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(scratch.Root(), scratch.Path().c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

class HolderTest : public ::testing::Test {
protected:
    ScratchKey scratch{HKEY_CURRENT_USER, "Holder"};
};

TEST_F(HolderTest, ClosesWhatItHoldsOnResetAndAtTheEnd)
{
    HKEY first = OpenScratch(scratch);
    HKEY second = OpenScratch(scratch);
    {
        KeyHolder key(first);
        EXPECT_TRUE(key.Valid());
        key.Reset(second);
        EXPECT_FALSE(IsOpenKey(first));
        EXPECT_EQ(key.Get(), second);
        EXPECT_TRUE(IsOpenKey(second));
    }
    EXPECT_FALSE(IsOpenKey(second));
}

TEST_F(HolderTest, ReceiveClosesWhatItHeldFirst)
{
    HKEY first = OpenScratch(scratch);
    KeyHolder key(first);
    // A failing call leaves the holder empty: the key it held is closed, not kept.
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (scratch / "missing").c_str(), 0, KEY_READ,
                            key.Receive()),
              ERROR_SUCCESS);
    EXPECT_FALSE(IsOpenKey(first));
    EXPECT_FALSE(key.Valid());
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, scratch.Path().c_str(), 0, KEY_READ, key.Receive()),
              ERROR_SUCCESS);
    EXPECT_TRUE(IsOpenKey(key.Get()));
}

TEST_F(HolderTest, MoveHandsTheKeyOverAndReleaseGivesItUp)
{
    HKEY opened = OpenScratch(scratch);
    KeyHolder first(opened);
    KeyHolder second(static_cast<KeyHolder&&>(first));
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), opened);
    KeyHolder third;
    third = static_cast<KeyHolder&&>(second);
    EXPECT_EQ(third.Get(), opened);
    EXPECT_TRUE(IsOpenKey(opened));
    HKEY released = third.Release();
    EXPECT_FALSE(third.Valid());
    EXPECT_TRUE(IsOpenKey(released));
    RegCloseKey(released);
}

class SetLoggedValueTest : public ::testing::Test {
protected:
    ScratchKey scratch{HKEY_CURRENT_USER, "LoggedValue"};
    ScratchKey log{HKEY_LOCAL_MACHINE, "LoggedValueLog"};
    RunContext context;

    void SetUp() override { lstrcpyA(context.logKeyPath, (log / "Installer").c_str()); }
};

TEST_F(SetLoggedValueTest, WritesTheBytesAsGiven)
{
    EXPECT_EQ(SetLoggedValue(context, nullptr, "PreinstCount", "x", REG_SZ, 1), 0);  // no key
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, context.logKeyPath));  // and no log line

    KeyHolder key(OpenScratch(scratch));
    EXPECT_EQ(SetLoggedValue(context, key.Get(), "BwoDownloadPath", "D:", REG_SZ, 2), 1);
    RegValue value = ReadValue(HKEY_CURRENT_USER, scratch.Path(), "BwoDownloadPath");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    // The registry itself adds the terminator when the byte after the data is zero.
    EXPECT_EQ(value.data.substr(0, 2), "D:");
}

HKEY g_refusedKey;

LONG WINAPI RefuseOnKey(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                        DWORD size)
{
    if (key == g_refusedKey)
        return ERROR_ACCESS_DENIED;
    return ImportHook<RefuseOnKey>::Original()(key, name, reserved, type, data, size);
}

TEST_F(SetLoggedValueTest, FailureLogsTheValueName)
{
    KeyHolder key(OpenScratch(scratch));
    g_refusedKey = key.Get();
    DWORD zero = 0;
    {
        ImportHook<RefuseOnKey> hook("advapi32.dll", "RegSetValueExA");
        ASSERT_TRUE(hook.Installed());
        EXPECT_EQ(SetLoggedValue(context, key.Get(), "PreinstCount", &zero, REG_DWORD, 4), 0);
    }
    EXPECT_EQ(ProgressLog(context.logKeyPath).Line(0),
              "Error (36) setting the key value :  PreinstCount");
}

}  // namespace

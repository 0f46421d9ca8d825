// The run context: the DBCS-aware directory cut, construction, and the current-key
// operations on the real registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/run_context.h"
#include "support/iat_patch.h"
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

TEST(RunContextTest, ConstructionWithoutSettingsFileFallsBackBesideTheProgram)
{
    RunContext context;
    std::string cdDir = context.cdDir;
    ASSERT_FALSE(cdDir.empty());
    EXPECT_NE(cdDir.back(), '\\');
    EXPECT_EQ(std::string(context.settingsCopyPath), cdDir + "\\Install.ini");
    EXPECT_STREQ(context.logCountName, "PreinstCount");
    EXPECT_EQ(context.currentKey, nullptr);
    EXPECT_EQ(context.productCode, 0);
    EXPECT_EQ(context.runMode, 0);
    EXPECT_EQ(context.exitCode, 0u);
    EXPECT_STREQ(context.logKeyPath, "");
    EXPECT_STREQ(context.caption, "");
    context.DeleteSettingsCopy();
}

// Whether a handle still names an open key.
bool IsOpenKey(HKEY key)
{
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

class CurrentKeyTest : public ::testing::Test {
protected:
    ScratchKey scratch{HKEY_CURRENT_USER, "CurrentKey"};
    ScratchKey log{HKEY_LOCAL_MACHINE, "CurrentKeyLog"};
    RunContext context;

    void SetUp() override { lstrcpyA(context.logKeyPath, (log / "Installer").c_str()); }
    void TearDown() override { context.CloseCurrentKey(); }
};

TEST_F(CurrentKeyTest, CreatingAnotherKeyClosesThePreviousOneOnlyOnSuccess)
{
    ASSERT_EQ(context.CreateCurrentKey(HKEY_CURRENT_USER, (scratch / "a\\deep\\path").c_str()), 1);
    HKEY first = context.currentKey;
    ASSERT_TRUE(IsOpenKey(first));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch / "a\\deep\\path"));

    // An invalid root fails: the previous key stays open and current.
    EXPECT_EQ(context.CreateCurrentKey(reinterpret_cast<HKEY>(0x1234), "x"), 0);
    EXPECT_EQ(context.currentKey, first);
    EXPECT_TRUE(IsOpenKey(first));
    EXPECT_EQ(context.OpenCurrentKey(HKEY_CURRENT_USER, (scratch / "missing").c_str()), 0);
    EXPECT_EQ(context.currentKey, first);
    EXPECT_TRUE(IsOpenKey(first));

    ASSERT_EQ(context.OpenCurrentKey(HKEY_CURRENT_USER, scratch.Path().c_str()), 1);
    EXPECT_NE(context.currentKey, first);
    EXPECT_FALSE(IsOpenKey(first));

    context.CloseCurrentKey();
    EXPECT_EQ(context.currentKey, nullptr);
}

TEST_F(CurrentKeyTest, DeleteCurrentSubkey)
{
    EXPECT_EQ(context.DeleteCurrentSubkey("Installer"), 0);  // no current key

    ASSERT_EQ(context.CreateCurrentKey(HKEY_CURRENT_USER, (scratch / "Installer").c_str()), 1);
    WriteDword(HKEY_CURRENT_USER, scratch / "Installer", "PreinstCount", 3);
    ASSERT_EQ(context.OpenCurrentKey(HKEY_CURRENT_USER, scratch.Path().c_str()), 1);
    EXPECT_EQ(context.DeleteCurrentSubkey("Installer"), 1);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, scratch / "Installer"));
    EXPECT_EQ(context.DeleteCurrentSubkey("Installer"), 0);
}

TEST_F(CurrentKeyTest, SetCurrentValueWritesTheBytesAsGiven)
{
    EXPECT_EQ(context.SetCurrentValue("PreinstCount", "x", REG_SZ, 1), 0);  // no current key
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, context.logKeyPath));     // and no log line

    ASSERT_EQ(context.CreateCurrentKey(HKEY_CURRENT_USER, scratch.Path().c_str()), 1);
    EXPECT_EQ(context.SetCurrentValue("BwoDownloadPath", "D:", REG_SZ, 2), 1);
    RegValue value = ReadValue(HKEY_CURRENT_USER, scratch.Path(), "BwoDownloadPath");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    // The registry itself adds the terminator when the byte after the data is zero.
    EXPECT_EQ(value.data.substr(0, 2), "D:");
}

using RegSetValueExAFunction = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD);
RegSetValueExAFunction g_originalSetValue;
HKEY g_refusedKey;

LONG WINAPI RefuseOnCurrentKey(HKEY key, LPCSTR name, DWORD reserved, DWORD type,
                               const BYTE* data, DWORD size)
{
    if (key == g_refusedKey)
        return ERROR_ACCESS_DENIED;
    return g_originalSetValue(key, name, reserved, type, data, size);
}

TEST_F(CurrentKeyTest, FailingSetCurrentValueLogsTheValueName)
{
    ASSERT_EQ(context.CreateCurrentKey(HKEY_CURRENT_USER, scratch.Path().c_str()), 1);
    g_refusedKey = context.currentKey;
    DWORD zero = 0;
    {
        IatPatch patch("advapi32.dll", "RegSetValueExA", reinterpret_cast<void*>(RefuseOnCurrentKey));
        ASSERT_TRUE(patch.Installed());
        g_originalSetValue = reinterpret_cast<RegSetValueExAFunction>(patch.Original());
        EXPECT_EQ(context.SetCurrentValue("PreinstCount", &zero, REG_DWORD, 4), 0);
    }
    RegValue line = ReadValue(HKEY_LOCAL_MACHINE, context.logKeyPath, "PreinstLog#0000");
    EXPECT_EQ(line.data.c_str(), std::string("Error (36) setting the key value :  PreinstCount"));
}

}  // namespace

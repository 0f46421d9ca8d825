// Registry value removal on the real registry: the DelReg list and its separators, the
// numbered value entries, the two roots, and the section that stops the removal.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actions/delete_values.h"
#include "protect/records.h"
#include "support/import_hook.h"
#include "support/install_cd.h"
#include "support/registry.h"
#include "support/ui_driver.h"

using namespace testsupport;

namespace {

// Points at the vector that Run is given, set before each install of the hook.
std::vector<std::string>* g_deleted;

// Records every name passed to RegDeleteValueA, including those that fail because the value is
// missing, then forwards the call, so the deletions list shows both the order and each attempt.
LONG WINAPI WatchDeleteValue(HKEY key, LPCSTR name)
{
    g_deleted->push_back(name ? name : "<null>");
    return ImportHook<WatchDeleteValue>::Original()(key, name);
}

// Sections of the settings the cases share. {LM} and {CR} stand for the paths of this
// test's keys below HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT.
const char kSections[] =
    "[first]\r\nCount=2\r\nhkey=hklm\r\nRegPath={LM}\r\nReg_1=A1\r\nReg_2=A2\r\n"
    "[second]\r\nCount=1\r\nhkey=hkcr\r\nRegPath={CR}\r\nReg_1=C1\r\n"
    "[gapped]\r\nCount=3\r\nhkey=hklm\r\nRegPath={LM}\r\nReg_1=A1\r\nReg_3=A3\r\n"
    "[upper]\r\nCount=1\r\nhkey=HKLM\r\nRegPath={LM}\r\nReg_1=A1\r\n"
    "[mixed]\r\nCount=1\r\nhkey=HkLm\r\nRegPath={LM}\r\nReg_1=A1\r\n"
    "[longRoot]\r\nCount=1\r\nhkey=HKEY_LOCAL_MACHINE\r\nRegPath={LM}\r\nReg_1=A1\r\n"
    "[emptyName]\r\nCount=2\r\nhkey=hklm\r\nRegPath={LM}\r\nReg_1=\r\nReg_2=A2\r\n"
    "[noPath]\r\nCount=1\r\nhkey=hklm\r\nReg_1=A3\r\n"
    "[noRoot]\r\nCount=1\r\nRegPath={LM}\r\nReg_1=A3\r\n"
    "[noCount]\r\nhkey=hklm\r\nRegPath={LM}\r\nReg_1=A1\r\n"
    "[zeroCount]\r\nCount=0\r\nReg_1=A1\r\n"
    "[negativeCount]\r\nCount=-2\r\nReg_1=A1\r\n"
    "[noKey]\r\nCount=1\r\nhkey=hklm\r\nRegPath={LM}\\missing\r\nReg_1=A1\r\n"
    "[noValue]\r\nCount=2\r\nhkey=hklm\r\nRegPath={LM}\r\nReg_1=A3\r\nReg_2=NotThere\r\n";

// One DelReg line and its expected outcome: the deletions tried, the values left under both roots,
// the return value and the log lines.
struct DelRegCase {
    const char* name;
    const char* delReg;  // the DelReg line; null: no such entry
    std::vector<std::string> deletions;  // value names, in the order deleted
    std::set<std::string> leftInLm;      // of A1, A2, A3 and the default value ""
    std::set<std::string> leftInCr;      // of C1
    // The value DeleteListedRegistryValues returns: 1 when it goes through, 0 when a section stops
    // it.
    int result;
    std::vector<std::string> lines;
};

// The values SetUp writes under the HKLM key; "" is the key's default value.
const std::set<std::string> kAllLm = {"", "A1", "A2", "A3"};
const std::set<std::string> kAllCr = {"C1"};
// Logged, and shown outside silent mode, when a listed section lacks RegPath or hkey.
const char kPathNotFound[] = "Error (8): Registry path to delete is not found";

class DeleteListedRegistryValuesTest : public ::testing::Test {
protected:
    InstallCd install{"DelReg"};
    ScratchKey lm{HKEY_LOCAL_MACHINE, "DelRegLm"};
    ScratchKey cr{HKEY_CLASSES_ROOT, "DelRegCr"};

    // Each test starts with all four HKLM values and C1 under HKCR.
    void SetUp() override
    {
        for (const std::string& name : kAllLm)
            WriteValue(HKEY_LOCAL_MACHINE, lm.Path(), name, REG_SZ, "x", 2);
        WriteValue(HKEY_CLASSES_ROOT, cr.Path(), "C1", REG_SZ, "x", 2);
    }

    // Builds the settings file text: a PostInstall section with the DelReg line, or with only
    // Wait=0 when delReg is null, followed by the shared sections. Each {LM} and {CR} becomes the
    // matching key path; 4 is the length of each placeholder, and the loops replace every
    // occurrence.
    std::string Settings(const char* delReg) const
    {
        std::string text = delReg ? std::string("[PostInstall]\r\nDelReg=") + delReg + "\r\n"
                                  : std::string("[PostInstall]\r\nWait=0\r\n");
        text += kSections;
        for (size_t at; (at = text.find("{LM}")) != std::string::npos;)
            text.replace(at, 4, lm.Path());
        for (size_t at; (at = text.find("{CR}")) != std::string::npos;)
            text.replace(at, 4, cr.Path());
        return text;
    }

    // The hook exists only for the length of this call, so registry reads made afterwards by the
    // test are not recorded.
    int Run(std::vector<std::string>* deleted)
    {
        g_deleted = deleted;
        ImportHook<WatchDeleteValue> patch("advapi32.dll", "RegDeleteValueA");
        // EXPECT instead of ASSERT because gtest's ASSERT can only be used in functions that
        // return void.
        EXPECT_TRUE(patch.Installed());
        return DeleteListedRegistryValues(install.context);
    }

    static std::set<std::string> Names(HKEY root, const std::string& path)
    {
        std::vector<std::string> names = ValueNames(root, path);
        return std::set<std::string>(names.begin(), names.end());
    }
};

class DelRegCaseTest : public DeleteListedRegistryValuesTest,
                       public ::testing::WithParamInterface<DelRegCase> {};

// Runs one DelReg line against the real keys, then compares the attempted deletions, the values
// left under both roots and the log lines.
TEST_P(DelRegCaseTest, DeletesWhatTheSectionsList)
{
    const DelRegCase& c = GetParam();
    install.WriteSettings(Settings(c.delReg));
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), c.result);
    EXPECT_EQ(deleted, c.deletions);
    EXPECT_EQ(Names(HKEY_LOCAL_MACHINE, lm.Path()), c.leftInLm);
    EXPECT_EQ(Names(HKEY_CLASSES_ROOT, cr.Path()), c.leftInCr);
    EXPECT_EQ(install.log.Lines(), c.lines);
}

// Commas and blanks separate names and runs of them are skipped. Sections are handled in list
// order, and entries within one from Count down to 1, so first deletes A2 before A1. In gapped,
// Count=3 tries Reg_3 and Reg_1 and quietly skips the missing Reg_2. An empty Reg_ entry is
// skipped. hkey matches hklm in any case but not HKEY_LOCAL_MACHINE. A missing path or root stops
// the whole list with 0, while a missing Count, a Count that is not positive, a missing key or a
// missing value is passed over.
INSTANTIATE_TEST_SUITE_P(
    Lists, DelRegCaseTest,
    ::testing::Values(
        DelRegCase{"noDelReg", nullptr, {}, kAllLm, kAllCr, 1, {}},
        DelRegCase{"emptyDelReg", "", {}, kAllLm, kAllCr, 1, {}},
        DelRegCase{"commas", "first,second", {"A2", "A1", "C1"}, {"", "A3"}, {}, 1, {}},
        DelRegCase{"blanks", "first second", {"A2", "A1", "C1"}, {"", "A3"}, {}, 1, {}},
        DelRegCase{"runsAndEnds", " ,, first , ,second,, ", {"A2", "A1", "C1"}, {"", "A3"}, {}, 1, {}},
        DelRegCase{"listOrder", "second first", {"C1", "A2", "A1"}, {"", "A3"}, {}, 1, {}},
        // A tab is no separator: "first<tab>second" names no section.
        DelRegCase{"tabIsNoSeparator", "first\tsecond", {}, kAllLm, kAllCr, 1, {}},
        DelRegCase{"countThreeWithoutReg2", "gapped", {"A3", "A1"}, {"", "A2"}, kAllCr, 1, {}},
        DelRegCase{"rootInCapitals", "upper", {"A1"}, {"", "A2", "A3"}, kAllCr, 1, {}},
        DelRegCase{"rootInMixedCase", "mixed", {"A1"}, {"", "A2", "A3"}, kAllCr, 1, {}},
        DelRegCase{"rootOnlyAsShortWord", "longRoot", {}, kAllLm, kAllCr, 1, {}},
        // An empty name would delete the key's default value.
        DelRegCase{"emptyValueName", "emptyName", {"A2"}, {"", "A1", "A3"}, kAllCr, 1, {}},
        DelRegCase{"listedTwice", "first,first", {"A2", "A1", "A2", "A1"}, {"", "A3"}, kAllCr, 1, {}},
        DelRegCase{"secondOfThreeLacksPath", "first noPath second", {"A2", "A1"}, {"", "A3"},
                   kAllCr, 0, {kPathNotFound}},
        DelRegCase{"secondOfThreeLacksRoot", "first noRoot second", {"A2", "A1"}, {"", "A3"},
                   kAllCr, 0, {kPathNotFound}},
        DelRegCase{"noCountIsPassedOver", "noCount second", {"C1"}, kAllLm, {}, 1, {}},
        DelRegCase{"countNotPositiveIsPassedOver", "zeroCount negativeCount second", {"C1"},
                   kAllLm, {}, 1, {}},
        DelRegCase{"missingKeyGoesOn", "noKey second", {"C1"}, kAllLm, {}, 1, {}},
        DelRegCase{"missingValueGoesOn", "noValue second", {"NotThere", "A3", "C1"},
                   {"", "A1", "A2"}, {}, 1, {}}),
    [](const ::testing::TestParamInfo<DelRegCase>& info) { return std::string(info.param.name); });

// Mode 0 shows the stop in a box with this caption; its text is the same as the logged line.
TEST_F(DeleteListedRegistryValuesTest, StopIsShownOutsideSilentMode)
{
    install.context.runMode = 0;
    install.WriteSettings(Settings("noPath"));
    std::string text;
    BoxWatcher watcher("Quillon Installer", IDOK, [&text](HWND box) { text = MessageBoxText(box); });
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), 0);
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(text, kPathNotFound);
    EXPECT_EQ(install.log.Lines(), std::vector<std::string>{kPathNotFound});
}

// The context's runMode is left as it starts, and the watcher finds no box while the line is still
// logged.
TEST_F(DeleteListedRegistryValuesTest, StopIsNotShownInSilentMode)
{
    install.WriteSettings(Settings("noPath"));
    BoxWatcher watcher("Quillon Installer", IDOK, nullptr, 1500);
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), 0);
    EXPECT_FALSE(watcher.Seen());
    EXPECT_EQ(install.log.Lines(), std::vector<std::string>{kPathNotFound});
}

// Writes a protected text entry (header "_<name>" and enciphered data) as the release tool
// does.
void WriteProtectedText(const std::string& file, const char* section, const char* name,
                        const std::string& text)
{
    // SealProtectedEntry returns 0 on success; the sealed data is the same size as the text.
    ProtectedEntryHeader header;
    std::vector<unsigned char> data(text.size());
    ASSERT_EQ(SealProtectedEntry(text.data(), static_cast<uint32_t>(text.size()), 1, &header,
                                 data.data()),
              0);
    // The header goes under "_" plus the name and the sealed bytes under the name itself, both
    // written as binary struct entries.
    std::string headerName = std::string("_") + name;
    ASSERT_TRUE(WritePrivateProfileStructA(section, headerName.c_str(), &header, sizeof(header),
                                           file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStructA(section, name, data.data(),
                                           static_cast<UINT>(data.size()), file.c_str()));
}

// Count and hkey stay plain while DelReg, RegPath and Reg_1 are sealed; the run reads both kinds
// and deletes only A2.
TEST_F(DeleteListedRegistryValuesTest, ProtectedEntriesAreReadLikePlainOnes)
{
    install.WriteSettings("[PostInstall]\r\n[sealed]\r\nCount=1\r\nhkey=hklm\r\n");
    // The sealed entries are added to the same file that WriteSettings filled.
    std::string file = install.cd / "Install.ini";
    WriteProtectedText(file, "PostInstall", "DelReg", "sealed");
    WriteProtectedText(file, "sealed", "RegPath", lm.Path());
    WriteProtectedText(file, "sealed", "Reg_1", "A2");
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), 1);
    EXPECT_EQ(deleted, std::vector<std::string>{"A2"});
    EXPECT_EQ(Names(HKEY_LOCAL_MACHINE, lm.Path()), (std::set<std::string>{"", "A1", "A3"}));
}

}  // namespace

// Registry value removal on the real registry: the DelReg list and its separators, the
// numbered value entries (the same as a literal loop from Count down to 1 reads, however
// large Count), the two roots, and the sections that stop or are passed over.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "actions/delete_values.h"
#include "base/run_context.h"
#include "settings/profile_reader.h"
#include "support/import_hook.h"
#include "support/install_cd.h"
#include "support/protected_ini.h"
#include "support/registry.h"
#include "support/ui_driver.h"

using namespace testsupport;

namespace {

std::vector<std::string>* g_deleted;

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

struct DelRegCase {
    const char* name;
    const char* delReg;  // the DelReg line; null: no such entry
    std::vector<std::string> deletions;  // value names, in the order deleted
    std::set<std::string> leftInLm;      // of A1, A2, A3 and the default value ""
    std::set<std::string> leftInCr;      // of C1
    int result;
    std::vector<std::string> lines;
};

const std::set<std::string> kAllLm = {"", "A1", "A2", "A3"};
const std::set<std::string> kAllCr = {"C1"};
const char kPathNotFound[] = "Error (8): Registry path to delete is not found";

class DeleteListedRegistryValuesTest : public ::testing::Test {
protected:
    InstallCd install{"DelReg"};
    ScratchKey lm{HKEY_LOCAL_MACHINE, "DelRegLm"};
    ScratchKey cr{HKEY_CLASSES_ROOT, "DelRegCr"};

    void SetUp() override
    {
        for (const std::string& name : kAllLm)
            WriteValue(HKEY_LOCAL_MACHINE, lm.Path(), name, REG_SZ, "x", 2);
        WriteValue(HKEY_CLASSES_ROOT, cr.Path(), "C1", REG_SZ, "x", 2);
    }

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

    int Run(std::vector<std::string>* deleted)
    {
        g_deleted = deleted;
        ImportHook<WatchDeleteValue> patch("advapi32.dll", "RegDeleteValueA");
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

TEST_F(DeleteListedRegistryValuesTest, StopIsNotShownInSilentMode)
{
    install.WriteSettings(Settings("noPath"));
    BoxWatcher watcher("Quillon Installer", IDOK, nullptr, 1500);
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), 0);
    EXPECT_FALSE(watcher.Seen());
    EXPECT_EQ(install.log.Lines(), std::vector<std::string>{kPathNotFound});
}

TEST_F(DeleteListedRegistryValuesTest, ProtectedEntriesAreReadLikePlainOnes)
{
    install.WriteSettings("[PostInstall]\r\n[sealed]\r\nCount=1\r\nhkey=hklm\r\n");
    std::string file = install.cd / "Install.ini";
    WriteProtectedEntry(file, "PostInstall", "DelReg", "sealed");
    WriteProtectedEntry(file, "sealed", "RegPath", lm.Path());
    WriteProtectedEntry(file, "sealed", "Reg_1", "A2");
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), 1);
    EXPECT_EQ(deleted, std::vector<std::string>{"A2"});
    EXPECT_EQ(Names(HKEY_LOCAL_MACHINE, lm.Path()), (std::set<std::string>{"", "A1", "A3"}));
}

// ---- The numbered entries read by what the section holds -----------------------------------

// The literal reading of a section: every Reg_<n> from Count down to 1, each read as the
// settings reader reads it. The removal must delete exactly these names, in this order.
std::vector<std::string> LiteralDeletions(const RunContext& context, const char* section)
{
    std::vector<std::string> names;
    int count = 0;
    if (!ReadSettingNumber(context, section, "Count", &count))
        return names;
    for (int n = count; n >= 1; --n) {
        char entry[32];
        wsprintfA(entry, "Reg_%d", n);
        char value[260];
        if (ReadSettingText(context, section, entry, value, sizeof(value)) && value[0])
            names.push_back(value);
    }
    return names;
}

struct EntryCase {
    const char* name;
    const char* entries;  // the lines of section [s] after Count, hkey and RegPath
    int count;
    std::vector<std::string> deletions;
    // Also a sealed Reg_2 ("Sealed2") and a Reg_3 of which only the header entry is left.
    bool sealed = false;
};

class NumberedEntryTest : public DeleteListedRegistryValuesTest,
                          public ::testing::WithParamInterface<EntryCase> {};

TEST_P(NumberedEntryTest, DeletesWhatTheLiteralLoopDeletesInItsOrder)
{
    const EntryCase& c = GetParam();
    install.WriteSettings("[PostInstall]\r\nDelReg=s\r\n[s]\r\nCount=" + std::to_string(c.count) +
                          "\r\nhkey=hklm\r\nRegPath=" + lm.Path() + "\r\n" + c.entries);
    std::string file = install.cd / "Install.ini";
    if (c.sealed) {
        WriteProtectedEntry(file, "s", "Reg_2", "Sealed2");
        // A header entry without its data entry reads as absent.
        WriteProtectedEntry(file, "s", "Reg_3", "Sealed3");
        WritePrivateProfileStringA("s", "Reg_3", nullptr, file.c_str());
    }
    std::vector<std::string> literal = LiteralDeletions(install.context, "s");
    EXPECT_EQ(literal, c.deletions) << "the case does not read as it says";
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), 1);
    EXPECT_EQ(deleted, literal);
    EXPECT_TRUE(install.log.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sections, NumberedEntryTest,
    ::testing::Values(
        EntryCase{"gapsAndOrder", "Reg_2=B\r\nReg_5=E\r\nReg_4=D\r\n", 5, {"E", "D", "B"}},
        EntryCase{"nameInAnyLetterCase", "reg_3=C\r\nREG_1=A\r\nrEg_2=B\r\n", 3, {"C", "B", "A"}},
        EntryCase{"onlyTheNumbersUpToCount", "Reg_1=A\r\nReg_3=C\r\nReg_30=X\r\n", 2, {"A"}},
        EntryCase{"noNumberBelowOne", "Reg_0=X\r\nReg_-1=Y\r\nReg_1=A\r\n", 3, {"A"}},
        EntryCase{"noOtherSpelling", "Reg_02=X\r\nReg_+1=Y\r\nReg_1x=Z\r\nReg_=W\r\nReg_ 2=V\r\n"
                  "Reg1=U\r\nReg_2=B\r\n", 3, {"B"}},
        // 4294967297 would wrap around to 1 in 32 bits.
        EntryCase{"noNumberThatWrapsAround", "Reg_4294967297=X\r\nReg_99999999999999=Y\r\n", 5, {}},
        EntryCase{"firstOfTwoEntriesOfOneName", "Reg_1=First\r\nreg_1=Second\r\nReg_1=Third\r\n",
                  1, {"First"}},
        EntryCase{"blanksAroundTheName", " Reg_2 = Spaced\r\nReg_1=A\r\n", 2, {"Spaced", "A"}},
        EntryCase{"emptyAndMissingValues", "Reg_3=\r\nReg_2\r\nReg_1=A\r\n", 3, {"A"}},
        EntryCase{"protected", "Reg_1=A\r\n", 3, {"Sealed2", "A"}, true},
        EntryCase{"noEntries", "", 1000, {}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST_F(DeleteListedRegistryValuesTest, LargestCountEndsAtOnce)
{
    install.WriteSettings("[PostInstall]\r\nDelReg=s\r\n[s]\r\nCount=2147483647\r\nhkey=hklm\r\n"
                          "RegPath=" + lm.Path() + "\r\nReg_1=A1\r\nReg_2147483647=A2\r\n"
                          "Reg_2147483648=A3\r\n");
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), 1);
    EXPECT_EQ(deleted, (std::vector<std::string>{"A2", "A1"}));
    EXPECT_EQ(Names(HKEY_LOCAL_MACHINE, lm.Path()), (std::set<std::string>{"", "A3"}));
}

TEST_F(DeleteListedRegistryValuesTest, SectionTooLargeToListIsReportedAndPassedOver)
{
    // About 48 KB of entry names, more than the list read takes.
    std::string huge = "[huge]\r\nCount=3000\r\nhkey=hklm\r\nRegPath=" + lm.Path() + "\r\n";
    for (int n = 1; n <= 3000; ++n)
        huge += "Reg_" + std::to_string(n) + "_and_a_long_tail=x\r\n";
    huge += "Reg_1=A1\r\n";
    install.WriteSettings(Settings("huge second") + huge);
    std::vector<std::string> deleted;
    EXPECT_EQ(Run(&deleted), 1);
    EXPECT_EQ(deleted, std::vector<std::string>{"C1"});
    EXPECT_EQ(Names(HKEY_LOCAL_MACHINE, lm.Path()), kAllLm);
    EXPECT_EQ(install.log.Lines(),
              std::vector<std::string>{
                  "Error (37): Too many entries in the section of values to delete : huge"});
}

}  // namespace

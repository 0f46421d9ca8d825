// PURPOSE: lint on a clean CD and on a table of small CDs with one fault each.
#include <gtest/gtest.h>

#include <algorithm>

#include "profile_struct.h"
#include "protect/records.h"
#include "test_support.h"

namespace {

using namespace preinst_test;

// A CD that needs nothing fixed: every entry the system reads, protected ones among them.
const char kCleanIni[] = "; Bulwark Online CD\r\n"
                         "[Install]\r\n"
                         "prdcode=2\r\n"
                         "regfile=bwo.reg\r\n"
                         "licfile=License.txt\r\n"
                         "runmode=0\r\n"
                         "displic=1\r\n"
                         "AllowNT=1\r\n"
                         "\r\n"
                         "[Messages]\r\n"
                         "caption=Quillon Installer\r\n"
                         "\r\n"
                         "[PostInstall]\r\n"
                         "Wait=1\r\n"
                         "DisableBWO=1\r\n"
                         "DelReg=Old, Older\r\n"
                         "\r\n"
                         "[Old]\r\n"
                         "Count=2\r\n"
                         "hkey=HKLM\r\n"
                         "RegPath=Software\\Quillon\\Old\r\n"
                         "Reg_1=Path\r\n"
                         "Reg_2=Version\r\n"
                         "[Older]\r\n"
                         "Count=1\r\n"
                         "hkey=hkcr\r\n"
                         "RegPath=QnOld.Document\r\n"
                         "Reg_1=Shell\r\n";

void MakeCd(const ScratchDir& cd, const std::string& ini)
{
    WriteFile(cd.File("Install.ini"), ini);
    WriteFile(cd.File("QNAPPINS.EXE"), "MZ");  // a CD's names come in any letter case
    WriteFile(cd.File("bwo.reg"), "REGEDIT4\r\n");
    WriteFile(cd.File("License.txt"), "terms");
}

// A protected entry pair whose header digest does not match its data.
std::string BrokenProtectedEntry(const std::string& name, const std::string& value)
{
    ProtectedEntryHeader header;
    std::vector<unsigned char> data(value.size() + 1);
    EXPECT_EQ(0,
              SealProtectedEntry(value.c_str(), static_cast<uint32_t>(data.size()), 4, &header,
                                 data.data()));
    header.digest[0] ^= 0xFF;
    char headerText[80], dataText[600];
    EncodeProfileStruct(&header, sizeof header, headerText, sizeof headerText);
    EncodeProfileStruct(data.data(), static_cast<uint32_t>(data.size()), dataText, sizeof dataText);
    return "_" + name + "=" + headerText + "\r\n" + name + "=" + dataText;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(Lint, CleanCdPasses)
{
    ScratchDir cd;
    MakeCd(cd, kCleanIni);
    // Protect two entries: they must read as the plain ones did.
    ASSERT_EQ(0,
              Cli({"seal", cd.File("Install.ini"), "Install", "prdcode", "2", "--number"}).status);
    ASSERT_EQ(
        0,
        Cli({"seal", cd.File("Install.ini"), "Old", "RegPath", "Software\\Quillon\\Old"}).status);
    CliResult result = Cli({"lint", cd.path()});
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.out);
    EXPECT_EQ("", result.err);
}

TEST(Lint, OneFaultEach)
{
    struct Case {
        const char* fault;
        std::string ini;
        const char* expected;  // the start of the one message, from its line number on
        int status;
        size_t messages = 1;  // more only where the fault has a second consequence worth saying
    } cases[] = {
        {"no prdcode", Replace(kCleanIni, "prdcode=2\r\n", ""), "2: error: no product code", 1},
        {"prdcode out of range", Replace(kCleanIni, "prdcode=2", "prdcode=7"),
         "3: error: prdcode=7 is outside 0 to 6", 1},
        {"prdcode as a word", Replace(kCleanIni, "prdcode=2", "prdcode=two"),
         "3: error: prdcode=two reads as the number 0", 1,
         2},  // and product 0 has no default installer
        {"typo in an entry name", Replace(kCleanIni, "runmode=0", "runmod=0"),
         "6: warning: setup does not read an entry \"runmod\" here (did you mean \"runmode\"?)", 0},
        {"wrong type", Replace(kCleanIni, "runmode=0", "runmode=yes"),
         "6: error: runmode=yes reads as the number 0", 1},
        {"text too long",
         Replace(kCleanIni, "caption=Quillon Installer", "caption=" + std::string(260, 'c')),
         "11: error: the text of \"caption\" is 260 characters; setup reads only the first 259", 1},
        {"installer missing", Replace(kCleanIni, "prdcode=2", "prdcode=3\r\ncline=rmpsetup.exe /q"),
         "4: error: the installer \"rmpsetup.exe\" is not on the CD", 1},
        {"default installer missing",
         Replace(kCleanIni, "prdcode=2", "prdcode=0\r\ncline=setup\\qnappins.exe x.ini"),
         "4: error: the installer \"setup\\qnappins.exe\" is not on the CD", 1},
        {"registry script missing", Replace(kCleanIni, "regfile=bwo.reg", "regfile=bwo2.reg"),
         "4: error: the registry script \"bwo2.reg\" is not on the CD", 1},
        {"agreement missing", Replace(kCleanIni, "licfile=License.txt", "licfile=Eula.txt"),
         "5: error: the agreement file \"Eula.txt\" is not on the CD", 1},
        {"DelReg section without hkey", Replace(kCleanIni, "hkey=HKLM\r\n", ""),
         "18: error: [Old] has a positive Count but no hkey; setup reports \"Error (8)", 1},
        {"DelReg section without RegPath", Replace(kCleanIni, "RegPath=QnOld.Document\r\n", ""),
         "24: error: [Older] has a positive Count but no RegPath", 1},
        {"hkey spelled out", Replace(kCleanIni, "hkey=HKLM", "hkey=HKEY_LOCAL_MACHINE"),
         "20: error: hkey=HKEY_LOCAL_MACHINE is neither hklm nor hkcr", 1},
        {"Reg_n missing", Replace(kCleanIni, "Reg_1=Path\r\n", ""),
         "19: warning: Count=2 but Reg_1 is missing", 0},
        {"Wait=yes", Replace(kCleanIni, "Wait=1", "Wait=yes"),
         "14: error: Wait=yes reads as the number 0", 1},
        {"Wait=2", Replace(kCleanIni, "Wait=1", "Wait=2"),
         "14: warning: Wait reads as 2; setup waits for the installer only when it is exactly 1",
         0},
        {"DisableBWO=true", Replace(kCleanIni, "DisableBWO=1", "DisableBWO=true"),
         "15: error: DisableBWO=true reads as the number 0", 1},
        {"DelReg lists a missing section",
         Replace(kCleanIni, "DelReg=Old, Older", "DelReg=Old, Older,Oldest"),
         "16: warning: DelReg lists [Oldest], which is not in the file", 0},
        {"second Install section", std::string(kCleanIni) + "[INSTALL]\r\ncline=x.exe\r\n",
         "29: warning: a second [INSTALL] section; setup reads only the first one", 0},
        {"duplicate entry", Replace(kCleanIni, "runmode=0", "runmode=0\r\nRunMode=1"),
         "7: warning: a second \"RunMode\" entry; setup reads only the first one", 0},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + std::string(kCleanIni),
         "1: error: the file begins with a UTF-8 byte order mark", 1},
        {"protected entry broken",
         Replace(kCleanIni, "prdcode=2", BrokenProtectedEntry("prdcode", "2")),
         "4: error: the protected entry \"prdcode\" fails its checks: digest", 1,
         2},  // and so there is no product code
        {"displic without licfile", Replace(kCleanIni, "licfile=License.txt\r\n", ""),
         "6: error: displic asks for the agreement dialog but no licfile names its text", 1},
    };
    for (const Case& c : cases) {
        ScratchDir cd;
        MakeCd(cd, c.ini);
        CliResult result = Cli({"lint", cd.path()});
        EXPECT_EQ(c.status, result.status) << c.fault << "\n" << result.out;
        // The right message first, and nothing else unless the case says so.
        // Named as on the command line: the CD folder as given, then the file's name.
        std::string expected = cd.File("Install.ini") + ":" + c.expected;
        EXPECT_EQ(0u, result.out.find(expected)) << c.fault << "\n" << result.out;
        EXPECT_EQ(c.messages,
                  static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n')))
            << c.fault << "\n"
            << result.out;
        EXPECT_EQ("", result.err) << c.fault;
    }
}

TEST(Lint, MissingInstallIniAndMissingCd)
{
    ScratchDir cd;
    CliResult empty = Cli({"lint", cd.path()});
    EXPECT_EQ(1, empty.status);
    EXPECT_EQ(0u, empty.out.find(cd.File("Install.ini") + ": error: not on the CD")) << empty.out;
    CliResult none = Cli({"lint", cd.File("no-such-cd")});
    EXPECT_EQ(2, none.status);
    EXPECT_FALSE(none.err.empty());
}

}  // namespace

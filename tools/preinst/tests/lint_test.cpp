// PURPOSE: lint on a clean CD and on a table of small CDs with one fault each.
#include <gtest/gtest.h>

#include <algorithm>

#include "key_fingerprint.h"
#include "pe_fixture.h"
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

// Writes Install.ini and every file the clean settings name. The default installer is written in
// capitals, and setup.exe carries this preinst's own fingerprint, so lint finds nothing to report
// except what the case's Install.ini changes.
void MakeCd(const ScratchDir& cd, const std::string& ini)
{
    WriteFile(cd.File("Install.ini"), ini);
    WriteFile(cd.File("QNAPPINS.EXE"), "MZ");  // a CD's names come in any letter case
    WriteFile(cd.File("bwo.reg"), "REGEDIT4\r\n");
    WriteFile(cd.File("License.txt"), "terms");
    WriteFile(cd.File("setup.exe"), SetupWithFingerprint(preinst::OwnKeyFingerprint()));
}

// A protected entry pair whose header digest does not match its data.
std::string BrokenProtectedEntry(const std::string& name, const std::string& value)
{
    ProtectedEntryHeader header;
    // One byte more than the text, for the terminating NUL that c_str supplies, so the sealed data
    // includes it.
    std::vector<unsigned char> data(value.size() + 1);
    EXPECT_EQ(0,
              SealProtectedEntry(value.c_str(), static_cast<uint32_t>(data.size()), 4, &header,
                                 data.data()));
    // Flipping every bit of the first digest byte makes the header disagree with data that is
    // otherwise sealed correctly.
    header.digest[0] ^= 0xFF;
    char headerText[80], dataText[600];
    EncodeProfileStruct(&header, sizeof header, headerText, sizeof headerText);
    EncodeProfileStruct(data.data(), static_cast<uint32_t>(data.size()), dataText, sizeof dataText);
    // Two lines, header entry before data entry, with no final line end. The text this pair
    // replaces keeps its own "\r\n", so the following line stays intact.
    return "_" + name + "=" + headerText + "\r\n" + name + "=" + dataText;
}

// Replaces only the first occurrence. A target that is not found fails the calling test and
// returns the text unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Sealing prdcode as a number and one RegPath must change nothing lint sees: standard output and
// standard error stay empty and the status is 0.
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
        // The message text from its line number on; the test adds the file path and a colon in
        // front.
        const char* expected;  // the start of the one message, from its line number on
        int status;
        // The number of output lines expected, counted as newlines. Most faults print one.
        size_t messages = 1;  // more only where the fault has a second consequence worth saying
    } cases[] = {
        {"no prdcode", Replace(kCleanIni, "prdcode=2\r\n", ""), "2: error: no product code", 1},
        {"prdcode out of range", Replace(kCleanIni, "prdcode=2", "prdcode=7"),
         "3: error: prdcode=7 is outside 0 to 6", 1},
        {"prdcode as a word", Replace(kCleanIni, "prdcode=2", "prdcode=two"),
         "3: error: prdcode=two reads as the number 0", 1,
         3},  // and product 0 has no log key and no default installer
        {"typo in an entry name", Replace(kCleanIni, "runmode=0", "runmod=0"),
         "6: warning: setup does not read an entry \"runmod\" here (did you mean \"runmode\"?)", 0,
         2},  // and the run is silent then, with the agreement dialog
        {"wrong type", Replace(kCleanIni, "runmode=0", "runmode=yes"),
         "6: error: runmode=yes reads as the number 0", 1},
        {"text too long",
         Replace(kCleanIni, "caption=Quillon Installer", "caption=" + std::string(260, 'c')),
         "11: error: the text of \"caption\" is 260 characters; setup reads only the first 259", 1},
        {"installer missing", Replace(kCleanIni, "prdcode=2", "prdcode=3\r\ncline=rmpsetup.exe /q"),
         "4: error: the installer \"rmpsetup.exe\" is not on the CD", 1},
        {"default installer missing",
         Replace(kCleanIni, "prdcode=2",
                 "prdcode=0\r\ncline=setup\\qnappins.exe x.ini\r\nprdkey=Software\\X"),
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
        {"misspelt section", Replace(kCleanIni, "[PostInstall]", "[PostInstal]"),
         "13: warning: setup reads no section [PostInstal] (did you mean [PostInstall]?)", 0,
         3},  // and so DelReg lists neither [Old] nor [Older]
        {"unknown section", std::string(kCleanIni) + "[Extras]\r\nmode=1\r\n",
         "29: warning: setup reads no section [Extras]", 0},
        {"DelReg section that the list forgot",
         std::string(kCleanIni) + "[Oldest]\r\nCount=1\r\nhkey=hklm\r\nRegPath=Software\\Q\r\n",
         "29: warning: [Oldest] looks like a DelReg section, but [PostInstall] DelReg does not "
         "list "
         "it",
         0},
        {"entry in the wrong section", Replace(kCleanIni, "runmode=0", "runmode=0\r\nwait=1"),
         "7: warning: \"wait\" belongs in [PostInstall]; setup does not read it here", 0},
        {"prdkey with a leading backslash",
         Replace(kCleanIni, "prdcode=2", "prdcode=2\r\nprdkey=\\Software\\Quillon\\X"),
         "4: error: prdkey begins with a backslash; the log key "
         "\"\\Software\\Quillon\\X\\Installer\" "
         "cannot be created",
         1},
        {"product 1 without prdkey", Replace(kCleanIni, "prdcode=2", "prdcode=1"),
         "3: error: no prdkey, and product 1 has no key of its own: the log key is \"\\Installer\"",
         1},
        {"Count far above the highest Reg_n", Replace(kCleanIni, "Count=1\r\n", "Count=5000\r\n"),
         "25: warning: Count=5000 is far above the highest entry, Reg_1; setup reads the 4999 "
         "entries above it",
         0},
        {"Count a little above the highest Reg_n", Replace(kCleanIni, "Count=1\r\n", "Count=3\r\n"),
         "25: warning: Count=3 but Reg_2 to Reg_3 are missing or empty", 0},
        {"displic in a silent run", Replace(kCleanIni, "runmode=0", "runmode=1"),
         "7: warning: displic shows the agreement dialog in a silent run", 0},
        {"agreement missing but not shown",
         Replace(Replace(kCleanIni, "licfile=License.txt", "licfile=Eula.txt"), "displic=1",
                 "displic=0"),
         "5: warning: the agreement file \"Eula.txt\" is not on the CD (displic is not set", 0},
        {"comment in cline",
         Replace(kCleanIni, "prdcode=2", "prdcode=2\r\ncline=qnappins.exe bwocfg.ini ; silent"),
         "4: warning: cline holds \"; silent\", which looks like a comment", 0},
        {"cline cut even on D:",
         Replace(kCleanIni, "prdcode=2",
                 "prdcode=2\r\ncline=qnappins.exe " + std::string(244, 'a')),
         "4: error: the installer's command line is 260 characters even from D:; setup cuts it", 1},
        {"regfile cut even on D:",
         Replace(kCleanIni, "regfile=bwo.reg", "regfile=" + std::string(246, 'r')),
         "4: error: the registry script's command line is 260 characters even from D:", 1,
         2},  // and it is not on the CD
    };
    // A fresh CD per case, so files and seals never carry over.
    for (const Case& c : cases) {
        ScratchDir cd;
        MakeCd(cd, c.ini);
        CliResult result = Cli({"lint", cd.path()});
        EXPECT_EQ(c.status, result.status) << c.fault << "\n" << result.out;
        // The right message first, and nothing else unless the case says so.
        // Named as on the command line: the CD folder as given, then the file's name.
        std::string expected = cd.File("Install.ini") + ":" + c.expected;
        // find() returning 0 requires the expected message to be the very first output.
        EXPECT_EQ(0u, result.out.find(expected)) << c.fault << "\n" << result.out;
        EXPECT_EQ(c.messages,
                  static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n')))
            << c.fault << "\n"
            << result.out;
        // Faults in the file go to standard output only; standard error stays empty.
        EXPECT_EQ("", result.err) << c.fault;
    }
}

// Variants of the clean CD that must stay clean: the new rules' near misses.
TEST(Lint, NearMissesStayClean)
{
    // The near misses sit just inside a limit. For example, "qnappins.exe " is 13 characters, and
    // with "D:\" before it and 243 letters after it the command line is 259 characters. One more
    // letter, as in the failing case above, reaches 260. Likewise Count=101 with Reg_1 to Reg_101
    // all present is clean.
    const struct {
        const char* what;
        std::string ini;
    } cases[] = {
        {"agreement by full path, not on the CD",
         Replace(kCleanIni, "licfile=License.txt", "licfile=C:\\Docs\\Eula.txt")},
        {"agreement by UNC path",
         Replace(kCleanIni, "licfile=License.txt", "licfile=\\\\srv\\Eula.txt")},
        {"semicolon inside a word of cline",
         Replace(kCleanIni, "prdcode=2", "prdcode=2\r\ncline=qnappins.exe a;b")},
        {"cline just short enough for D:",
         Replace(kCleanIni, "prdcode=2",
                 "prdcode=2\r\ncline=qnappins.exe " + std::string(243, 'a'))},
        {"Count 100 above the highest Reg_n",
         Replace(
             Replace(kCleanIni, "Count=1\r\n", "Count=101\r\n"), "Reg_1=Shell\r\n",
             "Reg_1=Shell\r\n" +
                 [] {
                     // Builds Reg_2 to Reg_101, 100 entries, each with a non-empty value, so no
                     // Reg_n below Count is missing.
                     std::string all;
                     for (int n = 2; n <= 101; ++n)
                         all += "Reg_" + std::to_string(n) + "=v\r\n";
                     return all;
                 }())},
    };
    for (const auto& c : cases) {
        ScratchDir cd;
        MakeCd(cd, c.ini);
        CliResult result = Cli({"lint", cd.path()});
        EXPECT_EQ(0, result.status) << c.what;
        EXPECT_EQ("", result.out) << c.what;
    }
}

// File names outside ASCII: Install.ini holds them in its code page, the CD's file system in
// Unicode, and Windows matches them in any letter case.
TEST(Lint, FileNamesInTheCodePage)
{
    // Each case writes the agreement name as bytes in the code page and the file on disk as UTF-8.
    // lint must convert between the two, ignoring letter case, to find it.
    const struct {
        const char* what;
        std::string licfile;  // bytes in Install.ini
        std::string onDisk;   // UTF-8
        std::vector<std::string> options;
        bool found;
    } cases[] = {
        {"Windows-1252 by default",
         "Lizenz-f\xFCr-Benutzer.txt",
         "Lizenz-f\xC3\xBCr-Benutzer.txt",
         {},
         true},
        {"Windows-1252, other letter case", "LIZENZ-F\xDCR.TXT", "lizenz-f\xC3\xBCr.txt", {}, true},
        {"Windows-1251 named",
         "\xCB\xE8\xF6\xE5\xED\xE7\xE8\xFF.txt",
         "\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB5\xD0\xBD\xD0\xB7\xD0\xB8\xD1\x8F.txt",
         {"--codepage", "1251"},
         true},
        {"Windows-1251 read as 1252",
         "\xCB\xE8\xF6\xE5\xED\xE7\xE8\xFF.txt",
         "\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB5\xD0\xBD\xD0\xB7\xD0\xB8\xD1\x8F.txt",
         {},
         false},
    };
    for (const auto& c : cases) {
        ScratchDir cd;
        MakeCd(cd, Replace(kCleanIni, "licfile=License.txt", "licfile=" + c.licfile));
        // The on-disk name is written in UTF-8, as the file system holds it.
        WriteFile(cd.File(c.onDisk), "terms");
        std::vector<std::string> args = {"lint"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Options come before the CD path, the order lint takes them in here.
        args.push_back(cd.path());
        CliResult result = Cli(args);
        // A name that is not found must make lint fail with status 1, as a missing agreement does.
        EXPECT_EQ(c.found ? 0 : 1, result.status) << c.what << "\n" << result.out << result.err;
        if (!c.found) {
            // The message quotes the name in UTF-8, as the code page reads it.
            EXPECT_NE(std::string::npos, result.out.find("\"\xC3\x8B\xC3\xA8")) << result.out;
        }
    }
}

// The CD and its Install.ini are accepted alike, with or without a trailing slash and with options
// before or after. Any refusal of the arguments exits with 2 and explains on standard error.
TEST(Lint, CdOrItsInstallIniStrictAndOptions)
{
    ScratchDir cd;
    // Wait=2 gives exactly one warning, which alone leaves the status at 0. With --strict the same
    // warning makes it 1.
    MakeCd(cd, Replace(kCleanIni, "Wait=1", "Wait=2"));  // one warning
    const std::string ini = cd.File("Install.ini");
    const std::string warning = ":14: warning: Wait reads as 2";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // the start of standard output
    } cases[] = {
        {{"lint", cd.path()}, 0, ini + warning},
        {{"lint", cd.path() + "/"}, 0, ini + warning},
        {{"lint", ini}, 0, ini + warning},
        {{"lint", "--strict", cd.path()}, 1, ini + warning},
        {{"lint", cd.path(), "--strict"}, 1, ini + warning},
        {{"lint", "--", ini}, 0, ini + warning},
        {{"lint", "--codepage", "1252", ini}, 0, ini + warning},
        {{"lint", "--codepage=1250", ini}, 0, ini + warning},
        {{"lint", "--codepage", "123456", ini}, 2, ""},
        {{"lint", "--codepage", "77", ini}, 2, ""},
        {{"lint", "--stritc", ini}, 2, ""},
        {{"lint", cd.File("none")}, 2, ""},
        {{"lint", ini, ini}, 2, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        CliResult result = Cli(c.args);
        EXPECT_EQ(c.status, result.status) << shown << "\n" << result.out << result.err;
        // An empty expected prefix is found at 0, so refusals are checked only by their status and
        // standard error.
        EXPECT_EQ(0u, result.out.find(c.out)) << shown << "\n" << result.out;
        if (c.status == 2)
            EXPECT_FALSE(result.err.empty()) << shown;
    }
}

// A CD without Install.ini is a finding, reported on standard output with status 1. A CD path that
// does not exist is a refusal with status 2.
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

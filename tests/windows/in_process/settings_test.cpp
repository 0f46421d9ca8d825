// The settings reader and the install settings on real INI files, read through the real
// private-profile functions. Protected entries are written as the release tool writes them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/run_context.h"
#include "protect/records.h"
#include "resource.h"
#include "settings/install_settings.h"
#include "settings/profile_reader.h"
#include "support/files.h"
#include "support/protected_ini.h"
#include "support/registry.h"
#include "support/ui_driver.h"

using namespace testsupport;

namespace {

// Each test gets its own scratch directory holding an Install.ini path, and a fresh run context
// whose settings copy path names that file, so every reader under test reads this INI.
class SettingsTest : public ::testing::Test {
protected:
    ScratchDir dir{"settings"};
    std::string ini = dir / "Install.ini";
    RunContext context;

    void SetUp() override { lstrcpyA(context.settingsCopyPath, ini.c_str()); }

    void Write(const std::string& text) { WriteFileBytes(ini, text); }

    // Plain writes one entry through the profile API, so a long value lands as the API stores it;
    // Write instead replaces the whole file with raw bytes.
    void Plain(const char* section, const char* name, const std::string& value)
    {
        ASSERT_TRUE(WritePrivateProfileStringA(section, name, value.c_str(), ini.c_str()));
    }

    // Text reads into a buffer of the given capacity and checks three rules the reader must keep:
    // nothing past capacity is touched, a zero is written, and that zero lies inside capacity. For
    // capacity 260 the string is 268 bytes, and the last 8 are guards.
    std::string Text(const char* section, const char* name, bool* found, int capacity = 260)
    {
        std::string buffer(capacity + 8, '\x7F');  // guard bytes after the buffer
        *found = ReadSettingText(context, section, name, &buffer[0], capacity);
        for (int i = capacity; i < capacity + 8; ++i)
            EXPECT_EQ(buffer[i], '\x7F') << "written past the buffer at " << i;
        EXPECT_NE(buffer.find('\0'), std::string::npos) << "not terminated";
        EXPECT_LT(static_cast<int>(buffer.find('\0')), capacity) << "not terminated within";
        return buffer.substr(0, buffer.find('\0'));
    }
};

TEST_F(SettingsTest, PlainTexts)
{
    // An entry with an empty value reads as not found, the same as a missing entry, and both leave
    // an empty string.
    Write("[Install]\r\nregfile=abc\r\nlicfile=\r\n");
    bool found = false;
    EXPECT_EQ(Text("Install", "regfile", &found), "abc");
    EXPECT_TRUE(found);
    EXPECT_EQ(Text("Install", "licfile", &found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(Text("Install", "missing", &found), "");
    EXPECT_FALSE(found);
}

TEST_F(SettingsTest, PlainTextLongerThanTheBufferIsCut)
{
    // A plain value is cut to capacity less one and still counts as found: 300 characters give 259
    // at capacity 260, and 9 at capacity 10.
    Plain("Install", "cline", std::string(300, 'x'));
    bool found = false;
    EXPECT_EQ(Text("Install", "cline", &found), std::string(259, 'x'));
    EXPECT_TRUE(found);
    EXPECT_EQ(Text("Install", "cline", &found, 10), std::string(9, 'x'));
}

TEST_F(SettingsTest, PlainEntryWithHeaderReadsAtMostItsSizeLessOne)
{
    // A header stored under the name with an underscore in front limits the plain value beside it:
    // size 5 lets through 4 characters plus the terminator, so abcdefgh reads as abcd.
    Plain("Install", "cline", "abcdefgh");
    ProtectedEntryHeader header = {};
    header.magic = kProtectedMagic;
    header.size = 5;
    header.valueType = 1;
    ASSERT_TRUE(WritePrivateProfileStructA("Install", "_cline", &header, sizeof(header), ini.c_str()));
    bool found = false;
    EXPECT_EQ(Text("Install", "cline", &found), "abcd");
    EXPECT_TRUE(found);
}

TEST_F(SettingsTest, ProtectedTextIsDeciphered)
{
    // The 24 bytes include the terminator, and the reader deciphers the stored form back to the
    // text.
    WriteProtectedEntry(ini, "Install", "cline", std::string("qnappins.exe bwocfg.ini", 24));
    bool found = false;
    EXPECT_EQ(Text("Install", "cline", &found), "qnappins.exe bwocfg.ini");
    EXPECT_TRUE(found);
}

TEST_F(SettingsTest, ProtectedPayloadFillingTheBufferStaysTerminatedWithin)
{
    // Eight payload bytes with no zero: capacity 8 keeps 7 and puts the terminator in the last
    // byte, while capacity 9 has room for all 8 and the zero.
    WriteProtectedEntry(ini, "Install", "cline", "12345678");  // no terminating zero
    bool found = false;
    EXPECT_EQ(Text("Install", "cline", &found, 8), "1234567");
    EXPECT_TRUE(found);
    EXPECT_EQ(Text("Install", "cline", &found, 9), "12345678");
}

// Each case names one way to damage a sealed entry, applied to its header or its stored bytes
// before the raw write.
struct BrokenEntry {
    const char* name;
    void (*spoil)(ProtectedEntryHeader* header, std::string* data);
};

class BrokenProtectedEntryTest : public SettingsTest,
                                 public ::testing::WithParamInterface<BrokenEntry> {};

TEST_P(BrokenProtectedEntryTest, ReadsAsAbsentWithTheBufferCleared)
{
    ProtectedEntryHeader header;
    std::string data;
    SealEntry(std::string("Software\\Quillon\\Rampart", 25), 1, &header, &data);
    GetParam().spoil(&header, &data);
    WriteRawEntry(ini, "Install", "prdkey", header, data);
    // found starts true so the test proves the reader sets it to false, and the empty result shows
    // the buffer was cleared rather than left with partial text.
    bool found = true;
    EXPECT_EQ(Text("Install", "prdkey", &found), "");
    EXPECT_FALSE(found);
}

// The cases flip a stored byte, flip a digest byte, make the size one too large or one too small,
// and set a different magic value; each must be rejected.
INSTANTIATE_TEST_SUITE_P(
    Spoiled, BrokenProtectedEntryTest,
    ::testing::Values(
        BrokenEntry{"storedByteChanged", [](ProtectedEntryHeader*, std::string* d) { (*d)[3] ^= 1; }},
        BrokenEntry{"digestChanged", [](ProtectedEntryHeader* h, std::string*) { h->digest[0] ^= 1; }},
        BrokenEntry{"sizeTooLarge", [](ProtectedEntryHeader* h, std::string*) { h->size += 1; }},
        BrokenEntry{"sizeTooSmall", [](ProtectedEntryHeader* h, std::string*) { h->size -= 1; }},
        BrokenEntry{"wrongMagic", [](ProtectedEntryHeader* h, std::string*) { h->magic = 0x47524E52; }}),
    [](const ::testing::TestParamInfo<BrokenEntry>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ProtectedPayloadLargerThanTheBufferReadsAsAbsent)
{
    // Unlike a plain value, a protected payload is never cut: 20 bytes against capacity 8 read as
    // absent, with an empty string.
    WriteProtectedEntry(ini, "Install", "cline", std::string(20, 'y'));
    bool found = true;
    EXPECT_EQ(Text("Install", "cline", &found, 8), "");
    EXPECT_FALSE(found);
}

TEST_F(SettingsTest, Numbers)
{
    // Plain numbers may be negative, yet AllowNT=-1001 reads as not found, and text such as yes
    // counts as found with value 0. The protected Wait entry is stored as type 4 with the text 12.
    Write("[Install]\r\nprdcode=42\r\nrunmode=-7\r\nAllowNT=-1001\r\ndisplic=yes\r\n");
    WriteProtectedEntry(ini, "Install", "Wait", std::string("12", 3), 4);
    struct Case {
        const char* name;
        bool found;
        int value;
    } cases[] = {{"prdcode", true, 42}, {"runmode", true, -7}, {"missing", false, 0},
                 {"AllowNT", false, 0}, {"displic", true, 0},  {"Wait", true, 12}};
    for (const Case& c : cases) {
        // Starting at 99 shows the reader writes the value in every case, including 0 when nothing
        // is found.
        int value = 99;
        EXPECT_EQ(ReadSettingNumber(context, "Install", c.name, &value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(SettingsTest, ReadProfileEntryArguments)
{
    Write("[Install]\r\ncline=abc\r\n");
    // With no buffer the call only reports: it returns 0 and, for a plain entry, sets size 5120
    // and type 1 and clears enciphered.
    DWORD type = 0, enciphered = 7, size = 260;
    EXPECT_EQ(ReadProfileEntry("Install", "cline", &type, nullptr, &size, ini.c_str(), &enciphered), 0u);
    EXPECT_EQ(size, 5120u);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(enciphered, 0u);

    char buffer[8];
    // A buffer passed without a size gives ERROR_INVALID_FUNCTION, and a null section gives
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(ReadProfileEntry("Install", "cline", nullptr, buffer, nullptr, ini.c_str(), nullptr),
              static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    size = sizeof(buffer);
    EXPECT_EQ(ReadProfileEntry(nullptr, "cline", nullptr, buffer, &size, ini.c_str(), nullptr),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A number header on a buffer too small for the 4 bytes of a number.
    ProtectedEntryHeader header = {};
    header.magic = kProtectedMagic;
    header.size = 2;
    header.valueType = 4;
    ASSERT_TRUE(WritePrivateProfileStructA("Install", "_Wait", &header, sizeof(header), ini.c_str()));
    Plain("Install", "Wait", "1");
    // Type 4 needs 4 bytes, so a 2-byte size fails with ERROR_NOT_ENOUGH_MEMORY even though the
    // header's own size is also 2.
    size = 2;
    EXPECT_EQ(ReadProfileEntry("Install", "Wait", nullptr, buffer, &size, ini.c_str(), nullptr),
              static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(SettingsTest, OnlyProductCodeTwoTakesEveryDefault)
{
    // Product code 2 alone fills every field from its defaults, and the load returns 1. The log
    // key path is the product key with \Installer appended.
    Write("[Install]\r\nprdcode=2\r\n");
    ASSERT_EQ(LoadInstallSettings(context), 1);
    EXPECT_EQ(context.productCode, 2);
    EXPECT_STREQ(context.productKey, "Software\\Quillon\\Bulwark Online");
    EXPECT_STREQ(context.logKeyPath, "Software\\Quillon\\Bulwark Online\\Installer");
    EXPECT_STREQ(context.cdDirValueName, "BwoDownloadPath");
    EXPECT_STREQ(context.installerCommand, "qnappins.exe bwocfg.ini");
    EXPECT_STREQ(context.regScript, "");
    EXPECT_STREQ(context.agreementFile, "");
    EXPECT_EQ(context.runMode, 1);
    EXPECT_EQ(context.showAgreement, 0);
    EXPECT_EQ(context.allowNT, 0);
    EXPECT_STREQ(context.ntMessage, "Quillon Bulwark Online does not support Windows NT");
    EXPECT_STREQ(context.caption, "Quillon Installer");
    EXPECT_STREQ(context.confirmText,
                 "This product will be installed in your computer.\n\nDo you want to install now?");
    EXPECT_STREQ(context.nonAdminText,
                 "You must be a user with administrative rights to install this product. "
                 "Please log in as an Administrator.");
}

TEST_F(SettingsTest, GivenSettingsReplaceTheDefaults)
{
    Write("[Install]\r\nprdcode=3\r\nprdkey=Software\\Vendor\\Product\r\ndpath=CdPath\r\n"
          "cline=install.exe /q\r\nregfile=extra.reg\r\nlicfile=eula.txt\r\nrunmode=0\r\n"
          "displic=1\r\nAllowNT=1\r\n"
          "[Messages]\r\nNTMsg=No NT here\r\ncaption=Product Setup\r\ntext1=Install?\r\n"
          "nonadmin=Log in as an administrator.\r\n");
    // The confirm text joins text1 and text2 with a blank line between them; here text2 comes from
    // a protected entry.
    WriteProtectedEntry(ini, "Messages", "text2", std::string("Really?", 8));
    ASSERT_EQ(LoadInstallSettings(context), 1);
    EXPECT_STREQ(context.productKey, "Software\\Vendor\\Product");
    EXPECT_STREQ(context.logKeyPath, "Software\\Vendor\\Product\\Installer");
    EXPECT_STREQ(context.cdDirValueName, "CdPath");
    EXPECT_STREQ(context.installerCommand, "install.exe /q");
    EXPECT_STREQ(context.regScript, "extra.reg");
    EXPECT_STREQ(context.agreementFile, "eula.txt");
    EXPECT_EQ(context.runMode, 0);
    EXPECT_EQ(context.showAgreement, 1);
    EXPECT_EQ(context.allowNT, 1);
    EXPECT_STREQ(context.ntMessage, "No NT here");
    EXPECT_STREQ(context.caption, "Product Setup");
    EXPECT_STREQ(context.confirmText, "Install?\n\nReally?");
    EXPECT_STREQ(context.nonAdminText, "Log in as an administrator.");
}

TEST_F(SettingsTest, EdgesOfTheDefaults)
{
    // Codes 1 and 5 come with their own product key and command, and code 0 has neither. An empty
    // prdkey falls back to the code's default, and an empty product key leaves the log path as
    // just \Installer. Replacing only text1 keeps text2 at its default.
    struct Case {
        const char* ini;
        const char* productKey;
        const char* logKeyPath;
        const char* installerCommand;
        int runMode;
        const char* confirmText;
    } cases[] = {
        {"[Install]\r\nprdcode=1\r\n", "", "\\Installer", "qnappins.exe stwdcfg.ini", 1,
         "This product will be installed in your computer.\n\nDo you want to install now?"},
        {"[Install]\r\nprdcode=0\r\nrunmode=2\r\n", "", "\\Installer", "", 2,
         "This product will be installed in your computer.\n\nDo you want to install now?"},
        {"[Install]\r\nprdcode=5\r\nprdkey=\r\n[Messages]\r\ntext1=Go on?\r\n",
         "Software\\Quillon\\Veil Service", "Software\\Quillon\\Veil Service\\Installer",
         "qnappins.exe vlscfg.ini", 1, "Go on?\n\nDo you want to install now?"},
    };
    for (const Case& c : cases) {
        // A fresh context per case keeps one load's fields from leaking into the next.
        RunContext fresh;
        lstrcpyA(fresh.settingsCopyPath, ini.c_str());
        Write(c.ini);
        ASSERT_EQ(LoadInstallSettings(fresh), 1) << c.ini;
        EXPECT_STREQ(fresh.productKey, c.productKey) << c.ini;
        EXPECT_STREQ(fresh.logKeyPath, c.logKeyPath) << c.ini;
        EXPECT_STREQ(fresh.installerCommand, c.installerCommand) << c.ini;
        EXPECT_EQ(fresh.runMode, c.runMode) << c.ini;
        EXPECT_STREQ(fresh.confirmText, c.confirmText) << c.ini;
    }
}

TEST_F(SettingsTest, LongTextsAreCutToTheirSlots)
{
    // 259 is the longest text that fits a 260-byte slot, so all three lengths must end up as 259
    // characters.
    for (size_t length : {259u, 260u, 300u}) {
        std::string text(length, 'k');
        RunContext fresh;
        lstrcpyA(fresh.settingsCopyPath, ini.c_str());
        Write("[Install]\r\nprdcode=2\r\n");
        for (const char* name : {"prdkey", "dpath", "cline", "regfile", "licfile"})
            Plain("Install", name, text);
        for (const char* name : {"NTMsg", "caption", "text1", "text2", "nonadmin"})
            Plain("Messages", name, text);
        ASSERT_EQ(LoadInstallSettings(fresh), 1);
        std::string cut(259, 'k');
        for (const char* slot : {fresh.productKey, fresh.cdDirValueName, fresh.installerCommand,
                                 fresh.regScript, fresh.agreementFile, fresh.ntMessage,
                                 fresh.caption, fresh.nonAdminText})
            EXPECT_EQ(std::string(slot), cut) << length;
        // Derived strings are cut too: a 259-character product key leaves no room for \Installer,
        // and the confirm text keeps only text1.
        EXPECT_EQ(std::string(fresh.logKeyPath), (cut + "\\Installer").substr(0, 259)) << length;
        EXPECT_EQ(std::string(fresh.confirmText), (cut + "\n\n" + cut).substr(0, 259)) << length;
        // The fields around the slots are untouched.
        EXPECT_STREQ(fresh.logCountName, "PreinstCount");
        EXPECT_EQ(fresh.exitCode, 0u);
    }
}

// A failed load is reported in a box with the default caption: the settings never applied.
struct FailedLoad {
    const char* name;
    const char* ini;  // null: no settings file
    const char* message;
};

class FailedLoadTest : public SettingsTest, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(FailedLoadTest, ReportsAndGivesZero)
{
    if (GetParam().ini)
        Write(GetParam().ini);
    std::string text;
    // The watcher answers the box with OK and keeps its text. The box must carry the default
    // caption, and the log key path stays empty.
    BoxWatcher watcher("Quillon Installer", IDOK, [&text](HWND box) { text = MessageBoxText(box); });
    EXPECT_EQ(LoadInstallSettings(context), 0);
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(text, GetParam().message);
    EXPECT_STREQ(context.logKeyPath, "");
}

// A missing file gives error 35. A missing, too large or negative product code gives error 32,
// even when other settings are present.
INSTANTIATE_TEST_SUITE_P(
    Loads, FailedLoadTest,
    ::testing::Values(
        FailedLoad{"noFile", nullptr, "Error (35): Some installation component is missing."},
        FailedLoad{"noProductCode", "[Install]\r\nprdkey=x\r\nrunmode=1\r\n[Messages]\r\ncaption=C\r\n",
                   "Error (32): Product code not found."},
        FailedLoad{"codeAboveTable", "[Install]\r\nprdcode=9\r\n", "Error (32): Product code not found."},
        FailedLoad{"negativeCode", "[Install]\r\nprdcode=-1\r\n", "Error (32): Product code not found."}),
    [](const ::testing::TestParamInfo<FailedLoad>& info) { return std::string(info.param.name); });

}  // namespace

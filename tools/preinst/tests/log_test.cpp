// PURPOSE: the log command on both export formats: a real export made by Wine's regedit
// (version 5.00, UTF-16LE) and a REGEDIT4 file with hex(1) lines, leftover lines and gaps.
#include <gtest/gtest.h>

#include "reg_export.h"
#include "test_support.h"

namespace {

using namespace preinst_test;

TEST(Log, Version5ExportFromRegedit)
{
    // data/log_v5.reg: `regedit /e` under wine64 of a key whose lines 0-6 were written without a
    // terminating zero (RegSetValueExA, length = text length) and whose counter is 3.
    CliResult result = Cli({"log", TestData("log_v5.reg")});
    // ASSERT stops the test when the run fails, so the comparison below never runs against empty
    // output, and the error text is printed with the failure.
    ASSERT_EQ(0, result.status) << result.err;
    // The key comes first, then the download path and the counter, each followed by its value name
    // in parentheses. The output is UTF-8 whatever encoding the export used.
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Bulwark Online\\Installer]\n"
              "CD directory (BwoDownloadPath): D:\n"
              "Counter (PreinstCount): 3\n"
              "0000     PreInstallation started in silent mode.\n"
              "0001     Launching program :  regedit /s D:\\bwo.reg\n"
              "0002     Program launched successfully\n"
              "0003     Launching program :  D:\\qnappins.exe \"bwocfg.ini\"\n"
              "-- left over from an earlier run (above the counter):\n"
              "0004 old Program launched successfully\n"
              "0005 old FAILED::_ChangeServiceConfig returned : 1060\n"
              "0006 old Caf\xC3\xA9 PreInstallation succeeded.\n",
              result.out);
}

// With the counter at 2, only 0003 and 0005 show as old. The absent 0004 sits above the counter
// and gets no marker, unlike a gap below the counter.
TEST(Log, Regedit4WithHexStringsAndGaps)
{
    CliResult result = Cli({"log", TestData("log_regedit4.reg")});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Rampart\\Installer]\n"
              "CD directory (RmpDownloadPath): D:\\RMP\n"
              "Counter (PreinstCount): 2\n"
              "0000     Error (1): PreInstaller initialization failed.\n"
              "0001     Launching program :  D:\\RMP\\qnappins.exe rmpcfg.ini\n"
              "0002     Caf\xC3\xA9 \"quoted\" C:\\path\n"
              "-- left over from an earlier run (above the counter):\n"
              "0003 old Line of an earlier run\n"
              "0005 old Another earlier line\n",
              result.out);
}

TEST(Log, Version5HexStringsAndMissingLines)
{
    // A version 5.00 file as Windows may write a string without its terminating zero: hex(1)
    // of UTF-16LE units. Line 0001 is missing below the counter.
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\X\\Installer]\r\n"
                       "\"PreinstCount\"=dword:00000002\r\n"
                       "\"PreinstLog#0000\"=hex(1):4f,00,4b,00\r\n"
                       "\"PreinstLog#0002\"=hex(1):e9,00,\\\r\n  21,00\r\n";
    // FF FE is the UTF-16LE byte order mark that starts a version 5.00 export.
    std::string bytes = "\xFF\xFE";
    // Each character is written as its byte followed by a zero high byte. This gives valid
    // UTF-16LE only because the text is all ASCII; the hex digits stay as text inside the file.
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    ScratchDir dir;
    WriteFile(dir.File("x.reg"), bytes);
    CliResult result = Cli({"log", dir.File("x.reg")});
    ASSERT_EQ(0, result.status) << result.err;
    // hex(1):4f,00,4b,00 is the units 004F and 004B, read as "OK". The backslash continuation
    // joins e9,00 to 21,00, so 0002 holds 00E9 and 0021, printed as the UTF-8 bytes C3 A9 and "!".
    // There is no download path value, so that line is left out.
    EXPECT_EQ("[HKEY_LOCAL_MACHINE\\Software\\X\\Installer]\n"
              "Counter (PreinstCount): 2\n"
              "0000     OK\n"
              "(no line 0001)\n"
              "0002     \xC3\xA9!\n",
              result.out);
}

// Status 1 means the file was read but holds no installer key, as in other.reg. Status 2 covers a
// file that is not an export, data that cannot be parsed and a file that does not exist.
TEST(Log, Failures)
{
    ScratchDir dir;
    WriteFile(dir.File("other.reg"),
              "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"a\"=\"b\"\r\n");
    WriteFile(dir.File("bad.reg"), "not an export\r\n");
    WriteFile(dir.File("broken.reg"), "REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"a\"=hex:zz\r\n");
    EXPECT_EQ(1, Cli({"log", dir.File("other.reg")}).status);
    EXPECT_EQ(2, Cli({"log", dir.File("bad.reg")}).status);
    CliResult broken = Cli({"log", dir.File("broken.reg")});
    EXPECT_EQ(2, broken.status);
    // Errors name the file and line in the form path:line: error: so the bad line can be found.
    EXPECT_NE(std::string::npos, broken.err.find(dir.File("broken.reg") + ":3: error: "))
        << broken.err;
    // none.reg is never written, so the file cannot be opened.
    EXPECT_EQ(2, Cli({"log", dir.File("none.reg")}).status);
}

// Values whose numbers do not fit: an error at their line, never an abort.
TEST(Log, NumbersThatDoNotFitAreErrorsAtTheirLine)
{
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"type of 9 hex digits", "\"PreinstLog#0000\"=hex(100000000):00"},
        {"type of 25 digits", "\"PreinstLog#0000\"=hex(1234567890123456789012345):00"},
        {"dword of 9 digits", "\"PreinstCount\"=dword:100000000"},
        {"dword with a sign", "\"PreinstCount\"=dword:-1"},
        {"empty type", "\"PreinstLog#0000\"=hex():00"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string reg = dir.File("log.reg");
        WriteFile(reg,
                  std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\X\\Installer]\r\n") +
                      c.line + "\r\n");
        // The record command reads the same file and must fail in the same way. It also needs the
        // key and the value name.
        for (const char* command : {"log", "record"}) {
            std::vector<std::string> args = {command, reg};
            if (std::string(command) == "record")
                args.insert(args.end(), {"HKLM\\Software\\X\\Installer", "PreinstCount"});
            CliResult result = Cli(args);
            EXPECT_EQ(2, result.status) << c.what << " " << command;
            EXPECT_NE(std::string::npos, result.err.find(reg + ":4: error: cannot read the data"))
                << c.what << " " << command << "\n"
                << result.err;
        }
    }
}

TEST(Log, CodePageOfTheCustomersWindows)
{
    ScratchDir dir;
    const std::string reg = dir.File("log.reg");
    WriteFile(reg,
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\X\\Installer]\r\n"
              "\"PreinstCount\"=dword:00000000\r\n"
              "\"PreinstLog#0000\"=\"\xCE\xF8\xE8\xE1\xEA\xE0\"\r\n");
    // With --codepage 1251, the bytes of a quoted REGEDIT4 string are converted through that code
    // page to UTF-8.
    CliResult cyrillic = Cli({"log", "--codepage", "1251", reg});
    EXPECT_EQ(0, cyrillic.status) << cyrillic.err;
    EXPECT_NE(std::string::npos,
              cyrillic.out.find("0000     \xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\n"))
        << cyrillic.out;
    // Without the option, bytes CE and F8 become U+00CE and U+00F8, printed as C3 8E and C3 B8.
    CliResult western = Cli({"log", reg});
    EXPECT_NE(std::string::npos, western.out.find("0000     \xC3\x8E\xC3\xB8")) << western.out;
    // A code page that is not a number is a usage error, status 2.
    EXPECT_EQ(2, Cli({"log", "--codepage", "x", reg}).status);
}

}  // namespace

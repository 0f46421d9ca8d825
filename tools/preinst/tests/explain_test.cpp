// PURPOSE: explain on a table of small CDs: silent and interactive runs, plain, protected and
// broken entries, product defaults, several DelReg sections and one that stops the removal, a
// CD without a product code; each case says what the plan must contain.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using namespace preinst_test;

// The smallest CD the cases build on: an [Install] section holding only prdcode=3, with Windows
// line ends. Each case appends its own lines to it, so the first case shows what product 3's
// defaults alone produce.
const char kBase[] = "[Install]\r\n"
                     "prdcode=3\r\n";

// Each case is run twice. The text run is given the CD directory and the JSON run is given the
// Install.ini path, so both ways of naming the CD are covered, and both runs must agree on the
// exit status.
TEST(Explain, WhatEachCdWouldDo)
{
    const struct {
        const char* what;
        std::string ini;
        // Read three strings at a time (section, entry, value). Each triple becomes one seal
        // command run on the written file before explain runs.
        std::vector<std::string> seals;  // SECTION ENTRY VALUE [--number], sealed after writing
        // The exit status expected from both runs: 0 when the plan is complete, 1 when the
        // settings step stops it, as in the two product code cases.
        int status;
        std::vector<std::string> expected;  // each found in the text output
        std::vector<std::string> json;      // each found in the JSON output
    } cases[] = {
        {"product defaults, silent",
         kBase,
         {},
         0,
         {"prdkey = \"Software\\Quillon\\Rampart\"  (product default)",
          "log key HKEY_LOCAL_MACHINE\\Software\\Quillon\\Rampart\\Installer",
          "3. Silent run: the earlier log is deleted",
          "8. Installer: <CD>\\qnappins.exe rmpcfg.ini\n   setup does not wait for it.",
          "7. Registry script: none.", "9. Registry values deleted, in this order: none.",
          "11. End: the line \"PreInstallation succeeded.\"; exit code 0."},
         {"\"product\": {\"code\": 3, \"name\": \"Quillon Rampart\"}", "\"exitCode\": 0",
          "\"stops\": null"}},
        {"interactive, waits, agreement, scanner",
         std::string(kBase) +
             "runmode=0\r\ndisplic=1\r\nlicfile=Eula.txt\r\nAllowNT=1\r\nregfile=x.reg\r\n"
             "[Messages]\r\ntext1=Install?\r\n[PostInstall]\r\nWait=1\r\nDisableBWO=1\r\n",
         {},
         0,
         {"3. Interactive run: the question \"Install?\\n\\nDo you want to install now?\"",
          "4. Agreement dialog with the text of \"Eula.txt\"",
          "2. Windows NT 4.0 and earlier: allowed", "7. Registry script: regedit /s <CD>\\x.reg",
          "setup waits for it (Wait=1) and ends with its exit code",
          "10. Previous scanner: switched off: the service QNBWRte", "exit code the installer's."},
         {"\"question\": \"Install?\\n\\nDo you want to install now?\"",
          "\"exitCode\": \"installer\"", "\"switchedOff\": true"}},
        {"protected entries, one broken",
         std::string(kBase) + "_cline=00\r\n",
         {"Install", "prdkey", "Software\\Sealed", "Messages", "caption", "Sealed caption"},
         0,
         {"prdkey = \"Software\\Sealed\"  (protected entry, line ",
          "caption = \"Sealed caption\"  (protected entry",
          "cline = \"qnappins.exe rmpcfg.ini\"  (product default)"},
         {"\"name\": \"prdkey\", \"value\": \"Software\\\\Sealed\", \"from\": \"protected entry"}},
        {"several DelReg sections, one stopping",
         std::string(kBase) +
             "[PostInstall]\r\nDelReg=A, Skip ,B,,C\r\n"
             "[A]\r\nCount=3\r\nhkey=HKCR\r\nRegPath=Old.Doc\r\nReg_1=one\r\nReg_3=three\r\n"
             "[Skip]\r\nCount=0\r\n"
             "[B]\r\nCount=1\r\nhkey=hklm\r\nReg_1=x\r\n"
             "[C]\r\nCount=1\r\nhkey=hklm\r\nRegPath=Software\\C\r\nReg_1=c\r\n",
         {},
         0,
         {"[A] HKEY_CLASSES_ROOT\\Old.Doc: \"three\", \"one\"",
          "[Skip] passed over: no positive Count",
          "[B] stops: no RegPath: setup reports \"Error (8): Registry path to delete is not "
          "found\"",
          "[C] left undone"},
         {"\"deletionsUndone\": [\"C\"]", "\"outcome\": \"stops\""}},
        {"no product code",
         "[Install]\r\nprdkey=Software\\X\r\n",
         {},
         1,
         {"setup reports \"Error (32): Product code not found.\"",
          "The run stops here with exit code 0."},
         {"\"stops\": {\"step\": \"settings\"", "\"exitCode\": 0"}},
        {"product code out of the table",
         "[Install]\r\nprdcode=9\r\n",
         {},
         1,
         {"no usable product code"},
         {"\"step\": \"settings\""}},
    };
    for (const auto& c : cases) {
        ScratchDir cd;
        const std::string ini = cd.File("Install.ini");
        WriteFile(ini, c.ini);
        // The guard n + 2 < size stops before an incomplete triple, so a trailing one or two
        // strings are ignored. The six strings of the protected case give two seals, at n = 0 and
        // n = 3.
        for (size_t n = 0; n + 2 < c.seals.size(); n += 3)
            ASSERT_EQ(0, Cli({"seal", ini, c.seals[n], c.seals[n + 1], c.seals[n + 2]}).status);
        CliResult text = Cli({"explain", cd.path()});
        EXPECT_EQ(c.status, text.status) << c.what << "\n" << text.err;
        // find() returning 0 means the text output begins with this header, which names the
        // Install.ini path that the directory was resolved to.
        EXPECT_EQ(0u, text.out.find(ini + ": the run setup.exe would make")) << c.what;
        for (const std::string& expected : c.expected)
            EXPECT_NE(std::string::npos, text.out.find(expected)) << c.what << "\n"
                                                                  << expected << "\n"
                                                                  << text.out;
        CliResult json = Cli({"explain", "--json", ini});
        EXPECT_EQ(c.status, json.status) << c.what;
        // The JSON output must begin with an object whose first key is "file", indented by two
        // spaces.
        EXPECT_EQ(0u, json.out.find("{\n  \"file\": ")) << c.what;
        for (const std::string& expected : c.json)
            EXPECT_NE(std::string::npos, json.out.find(expected)) << c.what << "\n"
                                                                  << expected << "\n"
                                                                  << json.out;
    }
}

// A broken protected entry must not stop the run: explain must fall back to product 3's default
// cline and say why the sealed value was dropped.
TEST(Explain, BrokenProtectedEntryIsShownAsAbsentAndWhy)
{
    ScratchDir cd;
    const std::string ini = cd.File("Install.ini");
    WriteFile(ini, kBase);
    ASSERT_EQ(0, Cli({"seal", ini, "Install", "cline", "mine.exe"}).status);
    // One digit of the data entry changed: its structure no longer decodes.
    std::string bytes = ReadFile(ini);
    // The offset is 7 because "\ncline=" is one newline plus six characters, so data points at the
    // first character of the sealed value. The leading newline keeps "_cline=" from matching.
    const size_t data = bytes.find("\ncline=") + 7;
    // Any character other than '0' becomes '0', and '0' becomes '1', so the byte always changes.
    bytes[data] = bytes[data] == '0' ? '1' : '0';
    WriteFile(ini, bytes);
    CliResult result = Cli({"explain", cd.path()});
    // Status 0 because the default cline takes the place of the unreadable one.
    EXPECT_EQ(0, result.status);
    EXPECT_NE(std::string::npos,
              result.out.find("cline = \"qnappins.exe rmpcfg.ini\"  (product default)\n"
                              "      the protected entry fails its checks"))
        << result.out;
    EXPECT_NE(std::string::npos, result.out.find("so setup reads it as absent")) << result.out;
}

// Refusals and missing files. An empty CD directory gives exit 1 and a message on standard error.
// A path that does not exist, a misspelt option and a missing argument each give exit 2.
TEST(Explain, RefusalsAndMissingFiles)
{
    ScratchDir cd;
    CliResult none = Cli({"explain", cd.path()});
    EXPECT_EQ(1, none.status);
    EXPECT_NE(std::string::npos, none.err.find(cd.File("Install.ini") + ": error: not on the CD"));
    EXPECT_EQ(2, Cli({"explain", cd.File("nothing")}).status);
    EXPECT_EQ(2, Cli({"explain", "--jsno", cd.path()}).status);
    EXPECT_EQ(2, Cli({"explain"}).status);
}

}  // namespace

// PURPOSE: the INI model: byte-exact round trips, the lookup rules of the profile functions and
// single-entry edits that leave every other line alone.
#include <gtest/gtest.h>

#include "ini_file.h"

namespace {

using preinst::IniFile;

TEST(IniFile, SerializesEveryByteItRead)
{
    const char* inputs[] = {
        "",
        "[Install]\r\nprdcode=2\r\n",
        "; comment\n\n[Install]\nprdcode = 2 \n",
        "[A]\r\nx=1\ny=2\rz=3",     // mixed line ends, no final one
        "\xEF\xBB\xBF[A]\r\n\x1A",  // byte order mark and an MS-DOS end-of-file mark
        "[broken\r\n=\r\n  \t\r\n",
    };
    for (const char* input : inputs) {
        EXPECT_EQ(input, IniFile(input).Serialize()) << input;
    }
}

TEST(IniFile, LookupFollowsTheProfileFunctions)
{
    IniFile ini("top=before any section\r\n"
                "[ Install ]\r\n"
                "  PrdCode  =  2  \r\n"
                "prdcode=3\r\n"
                "; caption=commented\r\n"
                "caption=\"Quoted text\"\r\n"
                "single='x'\r\n"
                "lonely=\"\r\n"
                "[install]\r\n"
                "cline=from the second section\r\n");
    EXPECT_EQ("2",
              ini.ReadString("install", "prdcode"));  // names ignore case; the first entry wins
    EXPECT_EQ("2", ini.ReadString("INSTALL", " prdcode "));  // looked-up names are trimmed too
    EXPECT_EQ("Quoted text", ini.ReadString("Install", "caption"));
    EXPECT_EQ("x", ini.ReadString("Install", "single"));
    EXPECT_EQ("\"", ini.ReadString("Install", "lonely"));  // one quote alone is kept
    EXPECT_EQ("",
              ini.ReadString("Install", "cline"));  // a second section of the name is never read
    EXPECT_EQ("", ini.ReadString("Install", "; caption"));
}

TEST(IniFile, ReplacesInPlaceKeepingTheName)
{
    IniFile ini(
        "; head\r\n[Install]\r\n  PRDCODE = 1   \r\nrunmode=0\r\n\r\n[Messages]\r\ncaption=x\r\n");
    ini.SetEntry("install", "prdcode", "4");
    EXPECT_EQ("; head\r\n[Install]\r\nPRDCODE=4\r\nrunmode=0\r\n\r\n[Messages]\r\ncaption=x\r\n",
              ini.Serialize());
}

TEST(IniFile, AddsAtTheEndOfTheSectionBeforeItsBlankLines)
{
    IniFile ini("[Install]\nprdcode=1\n\n\n[Messages]\ncaption=x\n");
    ini.SetEntry("Install", "cline", "a.exe");
    EXPECT_EQ("[Install]\nprdcode=1\ncline=a.exe\n\n\n[Messages]\ncaption=x\n", ini.Serialize());
}

TEST(IniFile, AddsBeforeAGivenEntry)
{
    IniFile ini("[Install]\r\nprdcode=1\r\ncline=a.exe\r\n");
    ini.SetEntry("Install", "_cline", "HEX", "cline");
    EXPECT_EQ("[Install]\r\nprdcode=1\r\n_cline=HEX\r\ncline=a.exe\r\n", ini.Serialize());
}

TEST(IniFile, AddsSectionsAndFiles)
{
    IniFile empty("");
    empty.SetEntry("Install", "prdcode", "2");
    EXPECT_EQ("[Install]\r\nprdcode=2\r\n",
              empty.Serialize());  // a new file takes Windows' line ends

    IniFile unterminated("[Install]\nprdcode=2");
    unterminated.SetEntry("Messages", "caption", "c");
    EXPECT_EQ("[Install]\nprdcode=2\n\n[Messages]\ncaption=c\n", unterminated.Serialize());

    IniFile lastLine("[Install]\r\nprdcode=2");
    lastLine.SetEntry("Install", "cline", "x");
    EXPECT_EQ("[Install]\r\nprdcode=2\r\ncline=x\r\n", lastLine.Serialize());
}

TEST(IniFile, NewLinesTakeTheFilesMostCommonLineEnd)
{
    EXPECT_EQ("\n", IniFile("a=1\nb=2\r\nc=3\n").DominantEol());
    EXPECT_EQ("\r\n", IniFile("a=1").DominantEol());
}

}  // namespace

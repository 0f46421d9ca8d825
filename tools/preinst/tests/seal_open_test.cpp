// PURPOSE: seal and open end to end on files: other lines kept byte for byte, replacements,
// refusals that leave the file alone, and open of good and broken entries.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ini_file.h"
#include "key_fingerprint.h"
#include "profile_struct.h"
#include "protect/records.h"
#include "test_support.h"

namespace {

using namespace preinst_test;

// CRLF line ends, a full-line comment, an indented comment, blanks around "=" and a blank line
// between sections: the kinds of lines seal must leave untouched.
const char kFixture[] = "; Install.ini of the sample CD\r\n"
                        "\r\n"
                        "[Install]\r\n"
                        "prdcode=2\r\n"
                        "   ; the installer is the default one\r\n"
                        "runmode = 1\r\n"
                        "\r\n"
                        "[Messages]\r\n"
                        "caption=Quillon Installer\r\n";

// The file with the lines holding `needle` left out.
std::string Without(const std::string& text, const std::string& needle)
{
    // Splits at each '\n' and keeps the terminator with its line, so CRLF pairs stay whole; a last
    // line without '\n' runs to the end. Example: Without("a\r\nb=1\r\n", "b=") gives "a\r\n".
    std::string out;
    size_t p = 0;
    while (p < text.size()) {
        size_t end = text.find('\n', p);
        std::string line =
            text.substr(p, end == std::string::npos ? std::string::npos : end + 1 - p);
        if (line.find(needle) == std::string::npos)
            out += line;
        p = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

size_t Count(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too:
    // Count("aaa", "aa") is 2.
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
        ++n;
    return n;
}

TEST(Seal, KeepsEveryOtherLineByteForByte)
{
    ScratchDir dir;
    const std::string ini = dir.File("Install.ini");
    WriteFile(ini, kFixture);
    // Seals a text value that has a blank in it as a new entry of an existing section.
    CliResult result = Cli({"seal", ini, "Install", "cline", "qnappins.exe bwocfg.ini"});
    ASSERT_EQ(0, result.status) << result.err;
    const std::string after = ReadFile(ini);
    // The needle "cline=" drops both the "_cline=" header line and the "cline=" data line. What is
    // left must equal the fixture, byte for byte.
    EXPECT_EQ(kFixture, Without(after, "cline="));
    // The pair stands at the end of [Install], before the blank line, header first, with CRLF.
    EXPECT_NE(std::string::npos, after.find("runmode = 1\r\n_cline="));
    // Only the data line begins right after a line end; the header line begins with "_".
    EXPECT_NE(std::string::npos, after.find("\r\ncline="));
    // Only the INI file itself may remain: the temporary file seal writes through must be gone.
    EXPECT_EQ(std::vector<std::string> {"Install.ini"},
              ListDir(dir.path()));  // no temporary file left

    // Open matches the section and entry names without regard to case.
    CliResult open = Cli({"open", ini, "install", "CLINE"});
    EXPECT_EQ(0, open.status) << open.err;
    EXPECT_EQ("protected text: qnappins.exe bwocfg.ini\n", open.out);
}

TEST(Seal, KeepsLfLineEnds)
{
    ScratchDir dir;
    const std::string ini = dir.File("setup.ini");
    // A file with LF line ends only, and a final LF after the last line.
    WriteFile(ini, "[Install]\nprdcode=2\n");
    ASSERT_EQ(0, Cli({"seal", ini, "Install", "prdkey", "Software\\Quillon\\Rampart"}).status);
    const std::string after = ReadFile(ini);
    // Two original lines plus the header and data lines make four '\n', and no '\r' appears: the
    // new lines take the file's own line end.
    EXPECT_EQ(0u, Count(after, "\r"));
    EXPECT_EQ(4u, Count(after, "\n"));
}

TEST(Seal, ReplacingTwiceLeavesOnePair)
{
    ScratchDir dir;
    const std::string ini = dir.File("Install.ini");
    WriteFile(ini, kFixture);
    // The first seal replaces the plain caption line; the second replaces the pair the first one
    // wrote.
    ASSERT_EQ(0, Cli({"seal", ini, "Messages", "caption", "First"}).status);
    ASSERT_EQ(0, Cli({"seal", ini, "Messages", "caption", "Second"}).status);
    const std::string after = ReadFile(ini);
    EXPECT_EQ(1u, Count(after, "\r\n_caption="));
    EXPECT_EQ(1u, Count(after, "\r\ncaption="));
    // With every caption line removed from both, the files must match: the plain caption is gone
    // and nothing else moved.
    EXPECT_EQ(Without(kFixture, "caption="), Without(after, "caption="));
    EXPECT_EQ("protected text: Second\n", Cli({"open", ini, "Messages", "caption"}).out);
}

TEST(Seal, ProtectedEntryReplacesPlainOneInPlace)
{
    ScratchDir dir;
    const std::string ini = dir.File("Install.ini");
    WriteFile(ini, kFixture);
    // --number seals prdcode as a number over the plain "prdcode=2". Seal reports what it wrote on
    // standard output, prefixed with the section and entry.
    CliResult result = Cli({"seal", ini, "Install", "prdcode", "3", "--number"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ("[Install] prdcode: protected number: 3\n", result.out);
    const std::string after = ReadFile(ini);
    EXPECT_EQ(0u, Count(after, "prdcode=2"));
    // prdcode is the first entry of [Install], so the pair landing right after the section line
    // shows it took the plain line's place.
    EXPECT_NE(std::string::npos,
              after.find("[Install]\r\n_prdcode="));  // header right before the data entry
    EXPECT_EQ("protected number: 3\n", Cli({"open", ini, "Install", "prdcode"}).out);
}

TEST(Seal, CreatesTheFileAndTheSection)
{
    ScratchDir dir;
    const std::string ini = dir.File("new.ini");
    // The file does not exist yet; seal creates it with the section.
    ASSERT_EQ(0, Cli({"seal", ini, "PostInstall", "Wait", "1", "--number"}).status);
    ASSERT_EQ(0, Cli({"seal", ini, "Blob", "data", "--bytes", "00FF10"}).status);
    const std::string after = ReadFile(ini);
    // Position 0 means the new file starts with the section line, with no blank line before it.
    EXPECT_EQ(0u, after.find("[PostInstall]\r\n_Wait="));
    // A section added to an existing file is separated from the one before by a blank line.
    EXPECT_NE(std::string::npos, after.find("\r\n\r\n[Blob]\r\n_data="));
    EXPECT_EQ("protected bytes (type 3, 3 bytes): 00FF10\n",
              Cli({"open", ini, "blob", "data"}).out);
}

TEST(Seal, TextBoundaries)
{
    ScratchDir dir;
    const std::string ini = dir.File("Install.ini");
    // 259 characters and the terminating zero fill setup's 260-byte buffer exactly.
    ASSERT_EQ(0, Cli({"seal", ini, "Messages", "text1", std::string(259, 'a')}).status);
    EXPECT_EQ("protected text: " + std::string(259, 'a') + "\n",
              Cli({"open", ini, "Messages", "text1"}).out);
    // The lowest 32-bit value is accepted, and as a negative number it may stand without "--".
    ASSERT_EQ(0, Cli({"seal", ini, "Install", "prdcode", "-2147483648", "--number"}).status);
    EXPECT_EQ("protected number: -2147483648\n", Cli({"open", ini, "Install", "prdcode"}).out);
}

// Every case must fail with status 2, a message on standard error, nothing on standard output, the
// file unchanged byte for byte, and no temporary file left.
TEST(Seal, RefusesWhatSetupCouldNeverRead)
{
    struct Case {
        const char* why;
        std::vector<std::string> tail;  // after INI
    } cases[] = {
        {"text of 260 bytes", {"Messages", "caption", std::string(260, 'x')}},
        {"empty text", {"Messages", "caption", ""}},
        {"number above 32 bits", {"Install", "prdcode", "2147483648", "--number"}},
        {"number below 32 bits", {"Install", "prdcode", "-2147483649", "--number"}},
        {"number with junk", {"Install", "prdcode", "2x", "--number"}},
        {"empty number", {"Install", "prdcode", "", "--number"}},
        {"no bytes", {"Install", "blob", "--bytes", ""}},
        {"odd hex", {"Install", "blob", "--bytes", "ABC"}},
        {"261 bytes", {"Install", "blob", "--bytes", std::string(522, 'A')}},
        {"two types", {"Install", "prdcode", "2", "--number", "--text"}},
        {"entry name with =", {"Install", "a=b", "x"}},
        {"blank-edged section", {" Install", "prdcode", "2"}},
        {"missing value", {"Install", "prdcode"}},
        {"misspelt option", {"Install", "prdcode", "2", "--numbr"}},
        {"value that looks like an option", {"Messages", "caption", "-x"}},
        {"option value missing", {"Install", "blob", "--bytes"}},
        {"flag given a value", {"Install", "prdcode", "2", "--number=1"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder and file, so a leftover from one case cannot pass or fail
        // another.
        ScratchDir dir;
        const std::string ini = dir.File("Install.ini");
        WriteFile(ini, kFixture);
        std::vector<std::string> args = {"seal", ini};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        CliResult result = Cli(args);
        EXPECT_EQ(2, result.status) << c.why;
        EXPECT_FALSE(result.err.empty()) << c.why;
        EXPECT_TRUE(result.out.empty()) << c.why;
        EXPECT_EQ(kFixture, ReadFile(ini)) << c.why;
        EXPECT_EQ(1u, ListDir(dir.path()).size()) << c.why;
    }
}

// Files that setup reads with no entry in them: sealing into one would report success for an
// entry that setup then never finds.
TEST(Seal, RefusesFilesSetupCannotRead)
{
    const struct {
        const char* encoding;
        std::string bytes;
        const char* named;  // in the message
    } cases[] = {
        {"UTF-16LE", std::string("\xFF\xFE[\0I\0]\0\r\0\n\0", 12), "UTF-16"},
        {"UTF-16BE", std::string("\xFE\xFF\0[\0I\0]\0\r\0\n", 12), "UTF-16"},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF[Install]\r\nprdcode=2\r\n",
         "byte order mark"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const std::string ini = dir.File("Install.ini");
        WriteFile(ini, c.bytes);
        CliResult result = Cli({"seal", ini, "Install", "cline", "x.exe"});
        EXPECT_EQ(2, result.status) << c.encoding;
        EXPECT_NE(std::string::npos, result.err.find(c.named)) << result.err;
        // Besides naming the encoding, the message must say how to resave the file.
        EXPECT_NE(std::string::npos, result.err.find("Save it as ANSI")) << result.err;
        EXPECT_EQ(c.bytes, ReadFile(ini)) << c.encoding;
        EXPECT_EQ(1u, ListDir(dir.path()).size()) << c.encoding;
    }
}

// Values that begin with -: a negative number as it is, anything else after --.
TEST(Seal, ValuesThatBeginWithADash)
{
    ScratchDir dir;
    const std::string ini = dir.File("Install.ini");
    // "-5" is taken as the value because it is a negative number.
    ASSERT_EQ(0, Cli({"seal", ini, "Install", "prdcode", "-5", "--number"}).status);
    EXPECT_EQ("protected number: -5\n", Cli({"open", ini, "Install", "prdcode"}).out);
    // A "--" before all the arguments makes the "-x" that follows a plain value.
    ASSERT_EQ(0, Cli({"seal", "--", ini, "Messages", "caption", "-x"}).status);
    EXPECT_EQ("protected text: -x\n", Cli({"open", ini, "Messages", "caption"}).out);
    // A "--" can also stand just before the value, so "--text" becomes the sealed text instead of
    // the type option.
    ASSERT_EQ(0, Cli({"seal", ini, "Messages", "text1", "--", "--text"}).status);
    EXPECT_EQ("protected text: --text\n", Cli({"open", "--", ini, "Messages", "text1"}).out);
}

#ifndef _WIN32
// A symbolic link stays a link; the file it points to gets the entry.
TEST(Seal, WritesThroughASymbolicLink)
{
    ScratchDir dir;
    WriteFile(dir.File("real.ini"), kFixture);
    // The link target is relative, so it resolves to real.ini in the same scratch folder.
    ASSERT_EQ(0, symlink("real.ini", dir.File("Install.ini").c_str()));
    ASSERT_EQ(0, Cli({"seal", dir.File("Install.ini"), "Install", "cline", "x.exe"}).status);
    struct stat link;
    ASSERT_EQ(0, lstat(dir.File("Install.ini").c_str(), &link));
    // lstat looks at the link itself: seal did not replace the link with a regular file.
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_NE(std::string::npos, ReadFile(dir.File("real.ini")).find("_cline="));
    EXPECT_EQ("protected text: x.exe\n",
              Cli({"open", dir.File("real.ini"), "Install", "cline"}).out);
    // Just the link and its target: no temporary file is left beside them.
    EXPECT_EQ(2u, ListDir(dir.path()).size());
}
#endif

TEST(Seal, FolderThatCannotTakeTheFileIsRefused)
{
    ScratchDir dir;
    // The folder named in the path does not exist, so the temporary file cannot be created.
    CliResult result =
        Cli({"seal", dir.File("no-such-folder/Install.ini"), "Install", "prdcode", "2"});
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos, result.err.find("cannot create a temporary file")) << result.err;
    // The refusal must not create the missing folder or anything else.
    EXPECT_TRUE(ListDir(dir.path()).empty());
}

// Rewrites the header of [S] e through `edit`, keeping the encoding valid.
void EditHeader(const std::string& path, void (*edit)(ProtectedEntryHeader*))
{
    // Decodes the 36-byte header of [S] "_e", applies edit, encodes the header again and writes
    // the whole file back, so the structure's own encoding stays valid and only the edited field
    // is wrong. A failed ASSERT returns from this function early.
    preinst::IniFile ini(ReadFile(path));
    ProtectedEntryHeader header;
    preinst::IniEntryRef ref;
    ASSERT_TRUE(ini.FindEntry("S", "_e", &ref));
    const std::string value = ini.lines()[ref.line].value;
    ASSERT_EQ(ProfileStructOk,
              DecodeProfileStruct(value.data(), static_cast<uint32_t>(value.size()), &header, 36));
    edit(&header);
    char text[80];
    ASSERT_EQ(ProfileStructOk, EncodeProfileStruct(&header, 36, text, sizeof text));
    ini.SetEntry("S", "_e", text);
    WriteFile(path, ini.Serialize());
}

// Each case seals "abc" into [S] e, then spoils one part of the pair. Open must exit with 1, print
// nothing on standard output, and list the failed check on an indented line after the error line.
TEST(Open, ReportsEachFailedCheck)
{
    struct Case {
        const char* check;
        void (*tamper)(const std::string& path);
    } cases[] = {
        {"digest",
         [](const std::string& path) {
             // One enciphered byte changed, the structure's checksum fixed up: only the digest
             // notices.
             preinst::IniFile ini(ReadFile(path));
             preinst::IniEntryRef ref;
             ASSERT_TRUE(ini.FindEntry("S", "e", &ref));
             // The data entry decodes as 4 bytes: "abc" and its terminating zero.
             std::string value = ini.lines()[ref.line].value;
             unsigned char bytes[8];
             ASSERT_EQ(
                 ProfileStructOk,
                 DecodeProfileStruct(value.data(), static_cast<uint32_t>(value.size()), bytes, 4));
             // Flips one bit of the second enciphered byte. The structure is then encoded again,
             // so its checksum fits the changed bytes.
             bytes[1] ^= 0x40;
             char text[16];
             ASSERT_EQ(ProfileStructOk, EncodeProfileStruct(bytes, 4, text, sizeof text));
             ini.SetEntry("S", "e", text);
             WriteFile(path, ini.Serialize());
         }},
        {"size",
         [](const std::string& path) {
             // The header now states 5 bytes while the data entry holds 4.
             EditHeader(path, [](ProtectedEntryHeader* h) { h->size = 5; });
         }},
        {"magic",
         [](const std::string& path) {
             // Flips one bit of the magic; EditHeader keeps the rest of the header as it was.
             EditHeader(path, [](ProtectedEntryHeader* h) { h->magic ^= 0x20; });
         }},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string ini = dir.File("t.ini");
        ASSERT_EQ(0, Cli({"seal", ini, "S", "e", "abc"}).status);
        c.tamper(ini);
        CliResult result = Cli({"open", ini, "S", "e"});
        EXPECT_EQ(1, result.status) << c.check;
        EXPECT_TRUE(result.out.empty()) << c.check;
        EXPECT_NE(std::string::npos, result.err.find(std::string("\n  ") + c.check + ":"))
            << result.err;
    }
}

TEST(Open, PlainMissingAndUnreadable)
{
    ScratchDir dir;
    const std::string ini = dir.File("t.ini");
    WriteFile(ini, "[S]\r\nplain = \"quoted\" \r\nempty=\r\n_bad=00\r\nbad=raw\r\n");
    CliResult plain = Cli({"open", ini, "s", "PLAIN"});
    EXPECT_EQ(0, plain.status);
    // Surrounding blanks and the quotes are stripped from a plain value.
    EXPECT_EQ("plain text: quoted\n", plain.out);
    // An empty entry and a missing entry both give status 1.
    EXPECT_EQ(1, Cli({"open", ini, "S", "empty"}).status);
    EXPECT_EQ(1, Cli({"open", ini, "S", "nothing"}).status);
    CliResult bad = Cli({"open", ini, "S", "bad"});
    EXPECT_EQ(1, bad.status);
    // When the header is unreadable, the entry's raw text is still printed as plain text, but the
    // status stays 1.
    EXPECT_EQ("plain text: raw\n", bad.out);
    EXPECT_NE(std::string::npos, bad.err.find("not a 36-byte structure"));
    // Compiler style: the file as given and the header's line.
    EXPECT_NE(std::string::npos, bad.err.find(ini + ":4: error: [S] bad: the header entry"))
        << bad.err;
    // An unreadable file means the command cannot run, which gives status 2.
    EXPECT_EQ(2, Cli({"open", dir.File("none.ini"), "S", "e"}).status);
}

TEST(Cli, HelpVersionAndUsageErrors)
{
    // --version prints the version and this build's key fingerprint.
    CliResult version = Cli({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("preinst 1.0.0.4\nkey fingerprint " + preinst::OwnKeyFingerprint() + "\n",
              version.out);
    // For each command, --help prints the usage at the very start of standard output with status
    // 0, and a missing argument gives status 2 with output only on standard error.
    for (const char* command : {"seal", "open", "lint", "log", "record"}) {
        CliResult help = Cli({command, "--help"});
        EXPECT_EQ(0, help.status);
        EXPECT_EQ(0u, help.out.find(std::string("Usage: preinst ") + command)) << help.out;
        CliResult wrong = Cli({command});
        EXPECT_EQ(2, wrong.status) << command;
        EXPECT_TRUE(wrong.out.empty());
        EXPECT_FALSE(wrong.err.empty());
    }
    EXPECT_EQ(0, Cli({"--help"}).status);
    EXPECT_EQ(2, Cli({}).status);
    // An unknown command also gives status 2.
    EXPECT_EQ(2, Cli({"press"}).status);
}

// Every command knows its options: -h and --help anywhere before --, an unknown option refused
// with the usage.
TEST(Cli, OptionsOfEveryCommand)
{
    for (const char* command : {"seal", "open", "lint", "log", "record"}) {
        const std::string usage = std::string("Usage: preinst ") + command;
        // The help option works in first place, after one argument and after two, in either
        // spelling.
        for (const std::vector<std::string>& args : {std::vector<std::string> {command, "-h"},
                                                     {command, "x", "--help"},
                                                     {command, "x", "y", "-h"}}) {
            CliResult help = Cli(args);
            EXPECT_EQ(0, help.status) << command;
            EXPECT_EQ(0u, help.out.find(usage)) << command << help.out;
        }
        // An unknown option given before a real argument is refused with status 2, naming the
        // option and showing the usage.
        CliResult unknown = Cli({command, "--frobnicate", "x"});
        EXPECT_EQ(2, unknown.status) << command;
        EXPECT_TRUE(unknown.out.empty()) << command;
        EXPECT_NE(std::string::npos, unknown.err.find("unknown option --frobnicate"))
            << unknown.err;
        EXPECT_NE(std::string::npos, unknown.err.find(usage)) << unknown.err;
        // After --, -h is an argument like any other.
        EXPECT_EQ(std::string::npos, Cli({command, "--", "-h"}).out.find(usage)) << command;
    }
}

}  // namespace

// setup.exe run from a CD folder, with its question, its error boxes and its agreement
// dialog answered from this process: what the answers do to the run, its exit code and its
// progress log. Runs that need another Windows version use a copy of setup.exe under a name
// of its own that Wine reports that version to.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "resource.h"
#include "support/files.h"
#include "support/process.h"
#include "support/progress_log.h"
#include "support/registry.h"
#include "support/ui_driver.h"
#include "support/wine_version.h"

using namespace testsupport;

namespace {

// The caption Run looks for; WriteSettings puts the same text under [Messages] caption, so every
// box of a run that reads its settings carries it.
const char kCaption[] = "Bulwark Test Setup";
const char kDialogCaption[] = "Quillon : End User License Agreement";
// The question box joins the settings' text1 and text2 with a blank line between them: "Bulwark
// will be installed." and "Install it now?" become this one message.
const char kQuestion[] = "Bulwark will be installed.\n\nInstall it now?";
// The refusal text used when the settings give no NTMsg of their own; NtMessageOfTheSettings shows
// that an NTMsg entry replaces it.
const char kNtMessage[] = "Quillon Bulwark Online does not support Windows NT";
const char kSilentStart[] = "PreInstallation started in silent mode.";
const char kCancelled[] = "Installation cancelled by user.";
// Logged when the user declines the agreement; it ends the run, so it is also the last line.
const char kDeclined[] =
    "Error (33): License agreement not accepted by the user. Installation terminated.";
const char kSucceeded[] = "PreInstallation succeeded.";
// CRLF line ends that the dialog must show byte for byte, so a comparison of the shown text proves
// that this file, beside setup.exe, was read.
const char kLicense[] = "CD LICENSE\r\n\r\nThe terms of the CD's own agreement.\r\n";

// A window the run showed, as the user saw it.
struct SeenWindow {
    std::string caption;
    std::string text;  // a box's message, or the agreement the dialog shows
    // Set only when the box has Yes and No and neither OK nor Cancel, so Box(kQuestion, true)
    // fails against a box with an extra button.
    bool yesNo = false;  // a box with Yes and No buttons only

    bool operator==(const SeenWindow& other) const
    {
        return caption == other.caption && text == other.text && yesNo == other.yesNo;
    }
};

// gtest calls PrintTo to print a SeenWindow when a comparison fails, so a wrong list of windows
// reads as captions and texts.
void PrintTo(const SeenWindow& window, std::ostream* out)
{
    *out << "{" << window.caption << ", \"" << window.text << "\"" << (window.yesNo ? ", Yes/No" : "")
         << "}";
}

// Box and Dialog build the windows a test expects, with the captions Run records.
SeenWindow Box(const std::string& text, bool yesNo = false) { return {kCaption, text, yesNo}; }
SeenWindow Dialog(const std::string& text) { return {kDialogCaption, text, false}; }

class UiRunTest : public ::testing::Test {
protected:
    ScratchDir cd{"ui cd"};
    ScratchDir elsewhere{"ui current dir"};
    ScratchDir temp{"ui temp"};
    ScratchKey product{HKEY_LOCAL_MACHINE, "UiRun"};
    std::string logKey = product / "Installer";
    // The name setup.exe is copied to under the CD folder; UseVersion swaps in another name before
    // a run.
    std::string exe = "setup.exe";

    void SetUp() override
    {
        CopyFileOrFail(SetupExePath(), cd / exe);
        // The product's installer is the stand-in, which records that it was started.
        CopyFileOrFail(StubInstallerPath(), cd / "qnappins.exe");
        WriteFileBytes(cd / "license.txt", kLicense);
        // A file of the same name in the current directory, which must not be the one shown.
        WriteFileBytes(elsewhere / "license.txt", "the wrong agreement");
    }

    // A copy of setup.exe that Wine tells it runs on that version of Windows.
    void UseVersion(const std::string& version)
    {
        // The override in the version tests is keyed by this name, so only this copy is told it
        // runs on that version.
        exe = UniqueExeName("setup", version);
        CopyFileOrFail(SetupExePath(), cd / exe);
    }

    void WriteSettings(const std::string& install)
    {
        // The install text lands inside [Install], so each caller ends it with "\r\n"; [Messages]
        // and [PostInstall] always follow.
        WriteFileBytes(cd / "Install.ini",
                       "[Install]\r\nprdcode=2\r\nprdkey=" + product.Path() + "\r\n" + install +
                           "[Messages]\r\ncaption=" + kCaption +
                           "\r\ntext1=Bulwark will be installed.\r\ntext2=Install it now?\r\n"
                           // Waiting for the installer makes its record certain by the end.
                           "[PostInstall]\r\nWait=1\r\n");
    }

    void WriteEarlierLog() { ProgressLog(logKey).WriteEarlier(42, {{42, "earlier"}}); }

    std::string Line(DWORD number) { return ProgressLog(logKey).Line(number); }

    // The line the counter names: the last one written.
    std::string LastLine() { return ProgressLog(logKey).LastLine(); }

    // qnappins.exe writes stub-record.txt when it starts, so its presence tells whether the run
    // got as far as the installer.
    bool InstallerStarted() { return FileExists(cd / "stub-record.txt"); }

    // Runs setup.exe from the CD with its current directory elsewhere, and answers each box
    // or dialog it shows with the next button of answers (when none is left: No, OK or
    // Decline, whichever the window has, so that the run ends). Returns the exit code.
    DWORD Run(std::deque<int> answers, std::vector<SeenWindow>* seen)
    {
        ProcessOptions options;
        // The current directory is a folder with its own license.txt, so showing the CD's
        // agreement proves licfile is taken beside setup.exe.
        options.currentDir = elsewhere.Path();
        options.env = {{"TEMP", temp.Path()}, {"TMP", temp.Path()}};
        ChildProcess setup;
        // An exit code no test expects, so a failed start fails the test's comparison.
        if (!setup.Start("\"" + (cd / exe) + "\"", options))
            return 0xFFFFFFFF;
        // A window stays findable while it closes after its button is pressed; remembering handles
        // answers each window once.
        std::vector<HWND> handled;
        DWORD start = GetTickCount();
        // Polls every 20 ms until setup.exe ends, looking for both captions on each pass.
        while (!setup.Wait(20)) {
            for (const char* caption : {kCaption, kDialogCaption}) {
                // A timeout of 0 only looks for a window of this process and does not wait.
                HWND window = WaitForWindow(caption, 0, setup.Id());
                if (!window || std::find(handled.begin(), handled.end(), window) != handled.end())
                    continue;
                handled.push_back(window);
                SeenWindow shown;
                shown.caption = caption;
                if (std::string(caption) == kDialogCaption) {
                    char text[4096] = {};
                    GetDlgItemTextA(window, IDC_AGREEMENT_TEXT, text, sizeof(text));
                    shown.text = text;
                } else {
                    shown.text = MessageBoxText(window);
                    shown.yesNo = GetDlgItem(window, IDYES) && GetDlgItem(window, IDNO) &&
                                  !GetDlgItem(window, IDOK) && !GetDlgItem(window, IDCANCEL);
                }
                seen->push_back(shown);
                int button = 0;
                if (!answers.empty()) {
                    button = answers.front();
                    answers.pop_front();
                } else if (std::string(caption) == kDialogCaption) {
                    button = IDC_DECLINE;
                } else {
                    button = GetDlgItem(window, IDNO) ? IDNO : IDOK;
                }
                PressButton(window, button);
            }
            // Unsigned subtraction keeps the elapsed time right even if the tick count wraps
            // during the run.
            if (GetTickCount() - start > 30000) {
                ADD_FAILURE() << "setup.exe did not end";
                return 0xFFFFFFFF;
            }
        }
        // Checked after every run: the settings copy in the run's temp folder must have been
        // deleted, whatever the answers.
        EXPECT_TRUE(ListDir(temp.Path()).empty()) << "the settings copy was left behind";
        return setup.ExitCode();
    }
};

TEST_F(UiRunTest, SilentRunAsksNothingAndStartsANewLog)
{
    WriteEarlierLog();
    WriteSettings("runmode=1\r\n");
    std::vector<SeenWindow> seen;
    // An empty answer list is enough: a silent run shows no window.
    EXPECT_EQ(Run({}, &seen), 0u);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Line(0), kSilentStart);
    EXPECT_EQ(Line(42), "<none>");
    EXPECT_EQ(LastLine(), kSucceeded);
}

struct AnswerCase {
    const char* name;
    const char* runMode;
    int answer;
};

class QuestionRunTest : public UiRunTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuestionRunTest, YesClearsTheLogAndGoesOnNoStopsAndKeepsIt)
{
    const AnswerCase& c = GetParam();
    WriteEarlierLog();
    WriteSettings(std::string("runmode=") + c.runMode + "\r\n");
    std::vector<SeenWindow> seen;
    // The run ends with 0 whether the user answers Yes or No.
    EXPECT_EQ(Run({c.answer}, &seen), 0u);
    EXPECT_EQ(seen, std::vector<SeenWindow>{Box(kQuestion, true)});
    if (c.answer == IDYES) {
        EXPECT_EQ(Line(42), "<none>");
        // An interactive run logs a different first line from a silent one.
        EXPECT_NE(Line(0), kSilentStart);
        EXPECT_EQ(LastLine(), kSucceeded);
        EXPECT_TRUE(InstallerStarted());
    } else {
        EXPECT_EQ(Line(42), "earlier");
        EXPECT_EQ(Line(43), kCancelled);
        // The cancel line follows the earlier log, so the counter moves from 42 to 43.
        EXPECT_EQ(AsDword(ReadValue(HKEY_LOCAL_MACHINE, logKey, "PreinstCount")), 43u);
        EXPECT_FALSE(InstallerStarted());
    }
}

// The names given here become the test names in place of the parameter index.
INSTANTIATE_TEST_SUITE_P(
    Answers, QuestionRunTest,
    ::testing::Values(AnswerCase{"runMode0Yes", "0", IDYES}, AnswerCase{"runMode0No", "0", IDNO},
                      AnswerCase{"runMode2Yes", "2", IDYES}, AnswerCase{"runMode2No", "2", IDNO}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(UiRunTest, AcceptedAgreementGoesOnToTheInstaller)
{
    // "licfile" names a file without a directory: it is found beside setup.exe, not in the
    // current directory.
    WriteSettings("runmode=1\r\ndispLic=1\r\nlicfile=license.txt\r\n");
    std::vector<SeenWindow> seen;
    EXPECT_EQ(Run({IDC_AGREE}, &seen), 0u);
    EXPECT_EQ(seen, std::vector<SeenWindow>{Dialog(kLicense)});
    EXPECT_EQ(LastLine(), kSucceeded);
    EXPECT_TRUE(InstallerStarted());
}

TEST_F(UiRunTest, DeclinedAgreementStopsTheRun)
{
    WriteSettings("runmode=1\r\ndisplic=1\r\nlicfile=license.txt\r\n");
    std::vector<SeenWindow> seen;
    // Declining still ends the process with 0; only the log and the missing installer record show
    // the stop.
    EXPECT_EQ(Run({IDC_DECLINE}, &seen), 0u);
    EXPECT_EQ(seen, std::vector<SeenWindow>{Dialog(kLicense)});
    EXPECT_EQ(Line(0), kSilentStart);
    // The decline line comes right after the silent start line, with nothing logged between them.
    EXPECT_EQ(Line(1), kDeclined);
    EXPECT_EQ(LastLine(), kDeclined);
    EXPECT_FALSE(InstallerStarted());
}

TEST_F(UiRunTest, AgreementAfterTheQuestion)
{
    WriteSettings("runmode=0\r\ndisplic=1\r\nlicfile=license.txt\r\n");
    std::vector<SeenWindow> seen;
    EXPECT_EQ(Run({IDYES, IDC_AGREE}, &seen), 0u);
    // The question comes first; the agreement is shown only after Yes.
    EXPECT_EQ(seen, (std::vector<SeenWindow>{Box(kQuestion, true), Dialog(kLicense)}));
    EXPECT_EQ(LastLine(), kSucceeded);
}

struct EmptyAgreementCase {
    const char* name;
    const char* licfile;
};

class EmptyAgreementTest : public UiRunTest,
                           public ::testing::WithParamInterface<EmptyAgreementCase> {};

TEST_P(EmptyAgreementTest, ShowsAnEmptyBoxThatCanBeAccepted)
{
    // The empty file exists for the emptyFile case only; the other cases name no file or one that
    // is not there.
    WriteFileBytes(cd / "empty.txt", "");
    WriteSettings(std::string("runmode=1\r\ndisplic=1\r\nlicfile=") + GetParam().licfile + "\r\n");
    std::vector<SeenWindow> seen;
    EXPECT_EQ(Run({IDC_AGREE}, &seen), 0u);
    // In each case the dialog shows an empty agreement, yet Agree still lets the run go on to the
    // installer.
    EXPECT_EQ(seen, std::vector<SeenWindow>{Dialog("")});
    EXPECT_EQ(LastLine(), kSucceeded);
    EXPECT_TRUE(InstallerStarted());
}

INSTANTIATE_TEST_SUITE_P(Files, EmptyAgreementTest,
                         ::testing::Values(EmptyAgreementCase{"noLicfile", ""},
                                           EmptyAgreementCase{"missingFile", "no such file.txt"},
                                           EmptyAgreementCase{"emptyFile", "empty.txt"}),
                         [](const ::testing::TestParamInfo<EmptyAgreementCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UiRunTest, NoAgreementWithoutDisplicEvenWithAFile)
{
    // displic=0 shows no dialog even though licfile names a file that exists.
    WriteSettings("runmode=1\r\ndisplic=0\r\nlicfile=license.txt\r\n");
    std::vector<SeenWindow> seen;
    EXPECT_EQ(Run({}, &seen), 0u);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(LastLine(), kSucceeded);
}

struct VersionCase {
    const char* name;
    const char* version;
    const char* install;  // further [Install] entries
    bool refused;
};

class VersionRunTest : public UiRunTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRunTest, SilentRun)
{
    const VersionCase& c = GetParam();
    UseVersion(c.version);
    // The override lives until the end of the test, so it covers the whole run of the renamed
    // copy.
    WineVersionOverride version(exe, c.version);
    WriteEarlierLog();
    WriteSettings(std::string("runmode=1\r\n") + c.install);
    std::vector<SeenWindow> seen;
    // Even the refused silent run shows no window and ends with 0.
    EXPECT_EQ(Run({}, &seen), 0u);
    EXPECT_TRUE(seen.empty());
    if (c.refused) {
        // The earlier log stays; the refusal and the stop follow it.
        EXPECT_EQ(Line(42), "earlier");
        EXPECT_EQ(Line(43), kNtMessage);
        EXPECT_EQ(Line(44), kCancelled);
        EXPECT_EQ(LastLine(), kCancelled);
        EXPECT_FALSE(InstallerStarted());
    } else {
        EXPECT_EQ(Line(42), "<none>");
        EXPECT_EQ(Line(0), kSilentStart);
        EXPECT_EQ(LastLine(), kSucceeded);
        EXPECT_TRUE(InstallerStarted());
    }
}

// NT 4.0 is refused unless AllowNT=1; an explicit AllowNT=0 refuses as no entry does, and 2000, 98
// and 95 proceed.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionRunTest,
    ::testing::Values(VersionCase{"nt40", "nt40", "", true},
                      VersionCase{"nt40AllowNT0", "nt40", "AllowNT=0\r\n", true},
                      VersionCase{"nt40AllowNT1", "nt40", "AllowNT=1\r\n", false},
                      VersionCase{"win2k", "win2k", "", false},
                      VersionCase{"win98", "win98", "", false},
                      VersionCase{"win95", "win95", "", false}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST_F(UiRunTest, InteractiveNt40RefusalShowsTheNtMessage)
{
    UseVersion("nt40");
    WineVersionOverride version(exe, "nt40");
    WriteEarlierLog();
    WriteSettings("runmode=0\r\n");
    std::vector<SeenWindow> seen;
    // The interactive refusal shows the message in an OK box and then stops as the silent one
    // does.
    EXPECT_EQ(Run({IDOK}, &seen), 0u);
    EXPECT_EQ(seen, std::vector<SeenWindow>{Box(kNtMessage)});
    EXPECT_EQ(Line(42), "earlier");
    EXPECT_EQ(Line(43), kNtMessage);
    EXPECT_EQ(Line(44), kCancelled);
    EXPECT_FALSE(InstallerStarted());
}

TEST_F(UiRunTest, NtMessageOfTheSettings)
{
    UseVersion("nt40");
    WineVersionOverride version(exe, "nt40");
    // No [PostInstall] section here: the refusal ends the run before any installer is started.
    WriteFileBytes(cd / "Install.ini", "[Install]\r\nprdcode=2\r\nrunmode=0\r\nprdkey=" +
                                           product.Path() +
                                           "\r\n[Messages]\r\ncaption=Bulwark Test Setup\r\n"
                                           "NTMsg=Please use Windows 2000 or later.\r\n");
    std::vector<SeenWindow> seen;
    EXPECT_EQ(Run({IDOK}, &seen), 0u);
    EXPECT_EQ(seen, std::vector<SeenWindow>{Box("Please use Windows 2000 or later.")});
}

}  // namespace

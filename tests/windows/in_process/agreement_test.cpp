// The agreement dialog in this process, shown for real on the X display and driven from a
// second thread: its template read back from the windows, its texts and fonts, which
// commands end it, and the agreement text it shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "resource.h"
#include "support/files.h"
#include "support/import_hook.h"
#include "support/ui_driver.h"
#include "ui/agreement.h"

using namespace testsupport;

namespace {

const char kCaption[] = "Quillon : End User License Agreement";

// The 64 KiB buffer is larger than any text these tests place in a control, so nothing they
// compare is cut short.
std::string ControlText(HWND dialog, int id)
{
    char text[65536] = {};
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

class AgreementTest : public ::testing::Test {
protected:
    ScratchDir folder{"agreement"};

    // Shows the dialog on this thread; a second thread finds it, hands it to inspect and
    // then presses the button. Fails the test when the dialog never appears.
    INT_PTR Show(const std::string& fileName, int button, std::function<void(HWND)> inspect)
    {
        // The watcher thread finds the dialog by its caption, runs inspect on it and then presses
        // button; it must exist before the dialog's modal loop starts on this thread.
        BoxWatcher watcher(kCaption, button, inspect);
        // ShowAgreementDialog blocks until the dialog ends and returns the value it ends with.
        INT_PTR result = ShowAgreementDialog(fileName.c_str(), nullptr);
        EXPECT_TRUE(watcher.Seen()) << "no dialog with the caption " << kCaption;
        return result;
    }
};

struct ButtonCase {
    const char* name;
    int button;
    INT_PTR expected;
};

class AgreementButtonTest : public AgreementTest,
                            public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(AgreementButtonTest, EndsWithTheButtonsId)
{
    // No inspect step: the watcher presses the button as soon as the dialog appears.
    EXPECT_EQ(Show("", GetParam().button, nullptr), GetParam().expected);
}

// The dialog ends with the pressed button's id: 1000 for Agree and 1001 for Decline.
INSTANTIATE_TEST_SUITE_P(Buttons, AgreementButtonTest,
                         ::testing::Values(ButtonCase{"agree", IDC_AGREE, 1000},
                                           ButtonCase{"decline", IDC_DECLINE, 1001}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) {
                             return std::string(info.param.name);
                         });

// Everything the system sends when the user tries to get rid of the dialog without
// answering; none of it may end the dialog.
struct Dismissal {
    const char* name;
    std::function<void(HWND)> send;
};

TEST_F(AgreementTest, OnlyTheTwoButtonsEndIt)
{
    std::vector<Dismissal> dismissals = {
        {"Esc key",
         [](HWND dialog) {
             // Keystroke lParam: a repeat count of one in the low word; the key-up value also sets
             // the top two bits, the previous-state and transition flags of a release.
             PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
             PostMessageA(dialog, WM_KEYUP, VK_ESCAPE, 0xC0010001);
         }},
        {"close request", [](HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); }},
        {"Alt+F4", [](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"IDCANCEL", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); }},
        {"IDOK", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }},
        {"text box command",
         [](HWND dialog) {
             PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_AGREEMENT_TEXT, EN_SETFOCUS),
                          reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_AGREEMENT_TEXT)));
         }},
    };
    std::vector<std::string> ended;
    INT_PTR result = Show("", IDC_AGREE, [&](HWND dialog) {
        for (const Dismissal& dismissal : dismissals) {
            dismissal.send(dialog);
            // Waits up to 300 ms for each attempt to close the dialog; only a dialog that survives
            // all of them reaches the final Agree.
            if (WaitForWindowGone(dialog, 300))
                ended.push_back(dismissal.name);
        }
    });
    EXPECT_TRUE(ended.empty()) << "ended by " << ended.front();
    EXPECT_EQ(result, 1000);
}

// The template's controls: id, class, styles and place in dialog units, in template order.
struct ControlLayout {
    int id;
    const char* className;
    DWORD style;
    DWORD exStyle;
    int x, y, width, height;
};

// The order here is the z-order in which the dialog manager creates the controls, which the
// read-back loop follows.
const ControlLayout kControls[] = {
    {IDC_AGREE, "Button", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 184, 271, 54,
     16},
    {IDC_DECLINE, "Button", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 250, 271, 54,
     16},
    {IDC_AGREEMENT_TEXT, "Edit",
     WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | ES_WANTRETURN |
         WS_VSCROLL,
     WS_EX_CLIENTEDGE, 7, 38, 297, 190},
    {IDC_HEADER_TEXT, "Edit", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 7, 14, 297,
     20},
    {IDC_FOOTER_TEXT, "Edit", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 7, 239, 297,
     23},
};

struct SeenControl {
    int id = 0;
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT place = {};     // left, top, width, height in pixels
    RECT expected = {};  // the template's place mapped with the dialog's own font
};

TEST_F(AgreementTest, ControlsAreTheTemplatesReadBackFromTheWindows)
{
    std::vector<SeenControl> seen;
    DWORD dialogStyle = 0;
    RECT dialogRect = {}, workArea = {};
    Show("", IDC_AGREE, [&](HWND dialog) {
        dialogStyle = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
        GetWindowRect(dialog, &dialogRect);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
        size_t index = 0;
        for (HWND child = GetWindow(dialog, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT), ++index) {
            SeenControl control;
            control.id = GetDlgCtrlID(child);
            char className[64] = {};
            GetClassNameA(child, className, sizeof(className));
            control.className = className;
            control.style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
            control.exStyle = static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE));
            RECT rect;
            GetWindowRect(child, &rect);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
            control.place = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
            // The bound keeps surplus children from reading past kControls; the size assertion
            // below still fails for them.
            if (index < sizeof(kControls) / sizeof(kControls[0])) {
                const ControlLayout& layout = kControls[index];
                // Each of the four numbers is mapped on its own, as the dialog manager does.
                control.expected = {layout.x, layout.y, layout.width, layout.height};
                // Horizontal values scale by base width/4 and vertical by base height/8: with base
                // units of 8 by 16, 7,38 and 297×190 become 14,76 and 594×380.
                MapDialogRect(dialog, &control.expected);
            }
            seen.push_back(control);
        }
    });

    // Fails here rather than comparing against a missing layout when the dialog has more or fewer
    // children.
    ASSERT_EQ(seen.size(), sizeof(kControls) / sizeof(kControls[0]));
    for (size_t i = 0; i < seen.size(); ++i) {
        const ControlLayout& layout = kControls[i];
        SCOPED_TRACE(layout.id);
        EXPECT_EQ(seen[i].id, layout.id);
        EXPECT_STRCASEEQ(seen[i].className.c_str(), layout.className);
        // On a mismatch, the XOR prints just the style bits that differ.
        EXPECT_EQ(seen[i].style, layout.style) << std::hex << (seen[i].style ^ layout.style);
        // The dialog manager gives every control WS_EX_NOPARENTNOTIFY, as Windows does.
        EXPECT_EQ(seen[i].exStyle & ~static_cast<DWORD>(WS_EX_NOPARENTNOTIFY), layout.exStyle)
            << std::hex << seen[i].exStyle;
        EXPECT_EQ(seen[i].place.left, seen[i].expected.left);
        EXPECT_EQ(seen[i].place.top, seen[i].expected.top);
        EXPECT_EQ(seen[i].place.right, seen[i].expected.right);
        EXPECT_EQ(seen[i].place.bottom, seen[i].expected.bottom);
        EXPECT_GT(seen[i].place.right, 0);
    }

    // A popup with a caption bar but no system menu, so no close button; centred on the
    // screen by the system.
    EXPECT_EQ(dialogStyle & (WS_POPUP | WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_POPUP | WS_CAPTION));
    // Integer halving of the two rectangles can differ by one pixel, hence a tolerance of 1.
    EXPECT_NEAR((dialogRect.left + dialogRect.right) / 2, (workArea.left + workArea.right) / 2, 1);
    EXPECT_NEAR((dialogRect.top + dialogRect.bottom) / 2, (workArea.top + workArea.bottom) / 2, 1);
}

TEST_F(AgreementTest, TextsComeFromTheStringTable)
{
    std::vector<std::string> texts;
    Show("", IDC_AGREE, [&](HWND dialog) {
        // The caption, the header and footer texts and the two button labels, in that order.
        texts = {WindowText(dialog), ControlText(dialog, IDC_HEADER_TEXT),
                 ControlText(dialog, IDC_FOOTER_TEXT), ControlText(dialog, IDC_AGREE),
                 ControlText(dialog, IDC_DECLINE)};
    });
    std::vector<std::string> expected = {
        "Quillon : End User License Agreement",
        "Please read the following license agreement.",
        "If you choose Decline setup will close. To install you must accept this agreement.",
        "I Agree", "Decline"};
    EXPECT_EQ(texts, expected);
}

struct SeenFont {
    HFONT handle = nullptr;
    LOGFONTA font = {};
};

SeenFont FontOf(HWND window)
{
    SeenFont seen;
    seen.handle = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    // A control with no font set returns null from WM_GETFONT; the LOGFONTA is then left all zero.
    if (seen.handle)
        GetObjectA(seen.handle, sizeof(seen.font), &seen.font);
    return seen;
}

// A LOGFONTA that is all zero but height, weight and face.
LOGFONTA DialogFont(int weight)
{
    // Every field but height, weight and face stays zero, so SameFont also checks that width,
    // charset and quality were left zero.
    LOGFONTA font = {};
    font.lfHeight = 15;
    font.lfWeight = weight;
    lstrcpyA(font.lfFaceName, "Verdana");
    return font;
}

bool SameFont(const LOGFONTA& a, const LOGFONTA& b)
{
    // Compares the fixed fields byte for byte, then the face name only up to its terminator, so
    // bytes after it in the buffer do not matter.
    return memcmp(&a, &b, offsetof(LOGFONTA, lfFaceName)) == 0 &&
           lstrcmpA(a.lfFaceName, b.lfFaceName) == 0;
}

TEST_F(AgreementTest, HeaderAndFooterUseTheirFontsWhileTheDialogLives)
{
    SeenFont header, footer, text, dialogFont;
    Show("", IDC_AGREE, [&](HWND dialog) {
        header = FontOf(GetDlgItem(dialog, IDC_HEADER_TEXT));
        footer = FontOf(GetDlgItem(dialog, IDC_FOOTER_TEXT));
        text = FontOf(GetDlgItem(dialog, IDC_AGREEMENT_TEXT));
        dialogFont = FontOf(dialog);
    });
    ASSERT_NE(header.handle, nullptr);
    ASSERT_NE(footer.handle, nullptr);
    // The header is made with weight 500 and the footer with 700, both Verdana at height 15.
    EXPECT_TRUE(SameFont(header.font, DialogFont(500))) << header.font.lfFaceName;
    EXPECT_TRUE(SameFont(footer.font, DialogFont(700))) << footer.font.lfFaceName;
    // The agreement itself keeps the template's font.
    EXPECT_EQ(text.handle, dialogFont.handle);
    EXPECT_STREQ(dialogFont.font.lfFaceName, "MS Sans Serif");

    // Both fonts are gone with the dialog.
    LOGFONTA after;
    // GetObjectA gives 0 once the handle no longer names a font, so both fonts must have been
    // deleted when the dialog ended.
    EXPECT_EQ(GetObjectA(header.handle, sizeof(after), &after), 0);
    EXPECT_EQ(GetObjectA(footer.handle, sizeof(after), &after), 0);
}

HFONT WINAPI FailCreateFont(const LOGFONTA*)
{
    return nullptr;
}

TEST_F(AgreementTest, FontsThatCannotBeMadeLeaveTheDialogFont)
{
    // For as long as patch lives, calls through this module's import of CreateFontIndirectA reach
    // FailCreateFont, so no font can be made.
    ImportHook<FailCreateFont> patch("gdi32.dll", "CreateFontIndirectA");
    ASSERT_TRUE(patch.Installed());
    HFONT header = nullptr, footer = nullptr, dialogFont = nullptr;
    std::string headerText;
    EXPECT_EQ(Show("", IDC_AGREE, [&](HWND dialog) {
                  header = FontOf(GetDlgItem(dialog, IDC_HEADER_TEXT)).handle;
                  footer = FontOf(GetDlgItem(dialog, IDC_FOOTER_TEXT)).handle;
                  dialogFont = FontOf(dialog).handle;
                  headerText = ControlText(dialog, IDC_HEADER_TEXT);
              }),
              1000);
    // With no font made, the header and footer keep the dialog's font and still show their texts.
    EXPECT_EQ(header, dialogFont);
    EXPECT_EQ(footer, dialogFont);
    EXPECT_EQ(headerText, "Please read the following license agreement.");
}

TEST(CreateDialogFont, ReplacesTheFontInTheSlot)
{
    FontHolder slot;
    CreateDialogFont(15, 500, "Verdana", slot);
    ASSERT_TRUE(slot.Valid());
    HFONT first = slot.Get();
    // The height passes through as given, even when negative, and the face name is cut to 31
    // characters: "A face name that is longer than".
    CreateDialogFont(-20, 700, "A face name that is longer than thirty-one", slot);
    ASSERT_TRUE(slot.Valid());
    LOGFONTA font;
    // Putting a new font in the slot deletes the font it held before.
    EXPECT_EQ(GetObjectA(first, sizeof(font), &font), 0) << "the first font was not deleted";
    ASSERT_EQ(GetObjectA(slot.Get(), sizeof(font), &font), static_cast<int>(sizeof(font)));
    LOGFONTA expected = {};
    expected.lfHeight = -20;
    expected.lfWeight = 700;
    lstrcpyA(expected.lfFaceName, "A face name that is longer than");
    EXPECT_TRUE(SameFont(font, expected)) << font.lfFaceName;
    HFONT second = slot.Get();
    // Reset deletes the held font too.
    slot.Reset();
    EXPECT_EQ(GetObjectA(second, sizeof(font), &font), 0) << "the slot did not delete its font";
}

TEST(CreateDialogFont, FailureLeavesTheSlotEmpty)
{
    FontHolder slot;
    CreateDialogFont(15, 500, "Verdana", slot);
    HFONT old = slot.Get();
    {
        // The hook is scoped, so only the second CreateDialogFont call fails.
        ImportHook<FailCreateFont> patch("gdi32.dll", "CreateFontIndirectA");
        ASSERT_TRUE(patch.Installed());
        CreateDialogFont(15, 700, "Verdana", slot);
    }
    // A failed creation leaves the slot empty; the old font is not kept.
    EXPECT_FALSE(slot.Valid());
    LOGFONTA font;
    EXPECT_EQ(GetObjectA(old, sizeof(font), &font), 0) << "the old font was not deleted";
}

struct TextCase {
    const char* name;
    bool writeFile;
    std::string content;
    std::string shown;
};

class AgreementTextTest : public AgreementTest, public ::testing::WithParamInterface<TextCase> {};

// Whatever the file, the dialog shows its text (or nothing) and can be accepted.
TEST_P(AgreementTextTest, ShowsTheFileUpToItsFirstZeroByte)
{
    const TextCase& c = GetParam();
    std::string path = folder / "license.txt";
    if (c.writeFile)
        WriteFileBytes(path, c.content);
    std::string shown = "<not read>";
    EXPECT_EQ(Show(path, IDC_AGREE,
                   [&](HWND dialog) { shown = ControlText(dialog, IDC_AGREEMENT_TEXT); }),
              1000);
    EXPECT_EQ(shown, c.shown);
}

// The text is shown unchanged up to its first zero byte; an empty or missing file shows nothing,
// as does a zero byte at the start.
INSTANTIATE_TEST_SUITE_P(
    Files, AgreementTextTest,
    ::testing::Values(
        TextCase{"crlfLines", true, "End User License Agreement\r\n\r\n1. Terms.\r\n",
                 "End User License Agreement\r\n\r\n1. Terms.\r\n"},
        // No conversion of line ends or code page.
        TextCase{"bareLineFeeds", true, "one\ntwo\n", "one\ntwo\n"},
        TextCase{"ansiBytes", true, "Lizenzvertrag f\xFCr \xC9tudes \xA9", "Lizenzvertrag f\xFCr \xC9tudes \xA9"},
        TextCase{"zeroByte", true, std::string("shown\0hidden", 12), "shown"},
        TextCase{"zeroByteFirst", true, std::string("\0hidden", 7), ""},
        TextCase{"emptyFile", true, "", ""},
        TextCase{"missingFile", false, "", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(AgreementTest, EmptyFileNameGivesAnEmptyBoxThatCanBeAccepted)
{
    std::string shown = "<not read>";
    EXPECT_EQ(Show("", IDC_AGREE,
                   [&](HWND dialog) { shown = ControlText(dialog, IDC_AGREEMENT_TEXT); }),
              1000);
    EXPECT_EQ(shown, "");
}

TEST_F(AgreementTest, LongAgreementIsShownWhole)
{
    std::string content;
    // Clauses are added until the text reaches 20000 bytes, more than a single-line edit control
    // takes by default, so a cut would show.
    for (int i = 0; content.size() < 20000; ++i)
        content += "Clause " + std::to_string(i) + ": the licensee agrees to the terms.\r\n";
    std::string path = folder / "long license.txt";
    WriteFileBytes(path, content);
    std::string shown;
    Show(path, IDC_AGREE, [&](HWND dialog) { shown = ControlText(dialog, IDC_AGREEMENT_TEXT); });
    EXPECT_EQ(shown, content);
}

TEST_F(AgreementTest, ReadAgreementTextReadsTheWholeFileZeroTerminated)
{
    // A zero at 1000 and a last byte 'y' show that the read does not stop at the first zero and
    // takes the whole file.
    std::string content(300000, 'x');
    content[1000] = '\0';
    content.back() = 'y';
    std::string path = folder / "large.txt";
    WriteFileBytes(path, content);
    // A non-null starting value shows that ReadAgreementText writes text itself, even when it
    // gives null.
    char* text = reinterpret_cast<char*>(1);
    ReadAgreementText(path.c_str(), text);
    ASSERT_NE(text, nullptr);
    // GlobalSize can exceed the requested size, so only a lower bound of the file size plus the
    // terminator is checked.
    EXPECT_GE(GlobalSize(text), content.size() + 1);
    EXPECT_EQ(std::string(text, content.size()), content);
    EXPECT_EQ(text[content.size()], '\0');
    // GlobalFree returns null on success, which shows the buffer came from the global heap and is
    // the caller's to free.
    EXPECT_EQ(GlobalFree(text), nullptr);
}

TEST_F(AgreementTest, ReadAgreementTextGivesNullWithoutText)
{
    WriteFileBytes(folder / "empty.txt", "");
    // An empty file, a missing file and an empty name all give null rather than an empty string.
    for (std::string name : {folder / "empty.txt", folder / "missing.txt", std::string()}) {
        char* text = reinterpret_cast<char*>(1);
        ReadAgreementText(name.c_str(), text);
        EXPECT_EQ(text, nullptr) << name;
    }
    char* text = reinterpret_cast<char*>(1);
    ReadAgreementText(nullptr, text);
    EXPECT_EQ(text, nullptr);
}

BOOL WINAPI FailReadFile(HANDLE, LPVOID, DWORD, LPDWORD read, LPOVERLAPPED)
{
    // Sets the byte count to 0 and the last error, as a failed ReadFile does.
    if (read)
        *read = 0;
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
}

TEST_F(AgreementTest, UnreadableFileGivesNull)
{
    std::string path = folder / "unreadable.txt";
    WriteFileBytes(path, "text");
    ImportHook<FailReadFile> patch("kernel32.dll", "ReadFile");
    ASSERT_TRUE(patch.Installed());
    char* text = reinterpret_cast<char*>(1);
    ReadAgreementText(path.c_str(), text);
    EXPECT_EQ(text, nullptr);
}

// The dialog manager hands the dialog's own focus on to a control at once (SetFocus on the
// dialog lands on a button), so the dialog window receives WM_KILLFOCUS itself only when the
// system sends it directly; the test sends it as the system does, with the window that takes
// the focus, after another window of another thread has taken the foreground.
TEST_F(AgreementTest, FocusLossBringsItBackToTheForeground)
{
    HWND dialogSeen = nullptr, otherWasForeground = nullptr, foregroundAfter = nullptr;
    Show("", IDC_AGREE, [&](HWND dialog) {
        dialogSeen = dialog;
        // The inspect step runs on the watcher thread, so this window belongs to a thread other
        // than the dialog's.
        HWND other = CreateWindowExA(0, "Static", "other window", WS_POPUP | WS_VISIBLE, 0, 0,
                                     100, 100, nullptr, nullptr, nullptr, nullptr);
        SetForegroundWindow(other);
        // Records the window only if it really became the foreground one, so the final check shows
        // the dialog took it back.
        otherWasForeground = GetForegroundWindow() == other ? other : nullptr;
        // Sent directly, with the window taking the focus in wParam, the way the system sends it.
        SendMessageA(dialog, WM_KILLFOCUS, reinterpret_cast<WPARAM>(other), 0);
        foregroundAfter = GetForegroundWindow();
        DestroyWindow(other);
    });
    EXPECT_NE(otherWasForeground, nullptr);
    EXPECT_EQ(foregroundAfter, dialogSeen);
}

}  // namespace

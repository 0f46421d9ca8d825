// PURPOSE: the modal end-user agreement dialog. Only its two buttons end it; it writes
// nothing to the registry and nothing to the progress log.
#include "ui/agreement.h"

#include "base/holder.h"
#include "base/text.h"
#include "resource.h"

namespace {

const int kFontHeight = 15;
const int kHeaderWeight = 500;
const int kFooterWeight = 700;

// What the dialog procedure gets at WM_INITDIALOG. It lives in ShowAgreementDialog's frame,
// so the fonts outlive the dialog's windows and are deleted once the dialog is gone.
struct AgreementDialogState {
    const char* fileName;
    FontHolder headerFont;
    FontHolder footerFont;
};

void InitializeDialog(HWND dialog, AgreementDialogState& state)
{
    char face[kTextSlotSize];
    if (LoadTableText(IDS_DIALOG_FONT_FACE, face, kTextSlotSize) && face[0]) {
        CreateDialogFont(kFontHeight, kHeaderWeight, face, state.headerFont);
        CreateDialogFont(kFontHeight, kFooterWeight, face, state.footerFont);
    }

    char agree[kTextSlotSize];
    char decline[kTextSlotSize];
    char header[kTextSlotSize];
    char footer[kTextSlotSize];
    char caption[kTextSlotSize];
    LoadTableText(IDS_AGREE, agree, kTextSlotSize);
    LoadTableText(IDS_DECLINE, decline, kTextSlotSize);
    LoadTableText(IDS_AGREEMENT_HEADER, header, kTextSlotSize);
    LoadTableText(IDS_AGREEMENT_FOOTER, footer, kTextSlotSize);
    LoadTableText(IDS_AGREEMENT_CAPTION, caption, kTextSlotSize);

    if (state.headerFont)
        SendDlgItemMessageA(dialog, IDC_HEADER_TEXT, WM_SETFONT,
                            reinterpret_cast<WPARAM>(state.headerFont.Get()), 1);
    if (state.footerFont)
        SendDlgItemMessageA(dialog, IDC_FOOTER_TEXT, WM_SETFONT,
                            reinterpret_cast<WPARAM>(state.footerFont.Get()), 1);

    // The template's own title is only a placeholder; the caption comes from the table.
    SetWindowTextA(dialog, caption);
    SetDlgItemTextA(dialog, IDC_HEADER_TEXT, header);
    SetDlgItemTextA(dialog, IDC_FOOTER_TEXT, footer);
    SetDlgItemTextA(dialog, IDC_AGREE, agree);
    SetDlgItemTextA(dialog, IDC_DECLINE, decline);

    char* text = nullptr;
    ReadAgreementText(state.fileName, text);
    GlobalHolder block(text);
    if (text)
        SetDlgItemTextA(dialog, IDC_AGREEMENT_TEXT, text);
}

// Whether the name says where the file lies (a directory or a drive), rather than only
// which file to search for. Neither '/' nor ':' can be a trail byte of a double-byte
// character; the backslash can, so it is looked for character by character.
bool NamesADirectory(const char* fileName)
{
    for (const char* p = fileName; *p; p = CharNextA(p)) {
        if (*p == '\\' || *p == '/' || *p == ':')
            return true;
    }
    return false;
}

// The agreement file opened for reading, or null. A name without a directory goes through
// the system's file search: beside this program first (the CD), then the current
// directory, the system directories, the Windows directory and PATH. SearchPathA and
// CreateFileA take a full MAX_PATH path, where OpenFile, which searches in the same order,
// stops at 127 characters.
HANDLE OpenAgreementFile(const char* fileName)
{
    char path[MAX_PATH];
    const char* found = fileName;
    if (!NamesADirectory(fileName)) {
        char* namePart = nullptr;
        DWORD length = SearchPathA(nullptr, fileName, nullptr, MAX_PATH, path, &namePart);
        if (length == 0 || length >= MAX_PATH)
            return nullptr;
        found = path;
    }
    return NullIfInvalid(CreateFileA(found, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

INT_PTR CALLBACK AgreementDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitializeDialog(dialog, *reinterpret_cast<AgreementDialogState*>(lParam));
        // The system is not asked to place the keyboard focus.
        return FALSE;
    case WM_COMMAND:
        // Only the two buttons end the dialog: the IDCANCEL that the system sends for Esc
        // or a close request is ignored, so the agreement cannot be dismissed unanswered.
        if (LOWORD(wParam) == IDC_AGREE || LOWORD(wParam) == IDC_DECLINE)
            EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_KILLFOCUS:
        // The agreement stays in front of whatever else the user turns to.
        SetForegroundWindow(dialog);
        UpdateWindow(dialog);
        return TRUE;
    case WM_MOVE:
        UpdateWindow(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR ShowAgreementDialog(const char* fileName, HWND parent)
{
    AgreementDialogState state;
    state.fileName = fileName;
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_AGREEMENT), parent,
                           AgreementDialogProc, reinterpret_cast<LPARAM>(&state));
}

void ReadAgreementText(const char* fileName, char*& text)
{
    text = nullptr;
    if (!fileName)
        return;

    HandleHolder file(OpenAgreementFile(fileName));
    if (!file)
        return;
    HANDLE handle = file.Get();

    DWORD size = GetFileSize(handle, nullptr);
    if (size == INVALID_FILE_SIZE || size == 0)
        return;

    // One byte more than the file, zero-filled: what is read stands zero-terminated.
    GlobalHolder block(GlobalAlloc(GPTR, size + 1));
    if (!block.Valid())
        return;
    DWORD read = 0;
    if (!ReadFile(handle, block.Get(), size, &read, nullptr) || read == 0)
        return;
    text = static_cast<char*>(block.Release());
}

void CreateDialogFont(int height, int weight, const char* faceName, FontHolder& slot)
{
    LOGFONTA font;
    ZeroMemory(&font, sizeof(font));
    font.lfHeight = height;
    font.lfWeight = weight;
    CopyText(font.lfFaceName, LF_FACESIZE, faceName);
    slot.Reset(CreateFontIndirectA(&font));
}

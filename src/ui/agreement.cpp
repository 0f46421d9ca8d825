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

    // OpenFile, not CreateFileA: a bare file name is searched for beside the executable
    // first (the CD), then in the current directory and the system's search path.
    OFSTRUCT openInfo;
    ZeroMemory(&openInfo, sizeof(openInfo));
    HFILE opened = OpenFile(fileName, &openInfo, OF_READ);
    if (opened == HFILE_ERROR)
        return;
    // The HFILE of OpenFile is a Win32 file handle in disguise, closed with CloseHandle.
    HandleHolder file(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(opened)));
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

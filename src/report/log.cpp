// PURPOSE: the registry progress log and the error boxes.
#include "report/log.h"

#include "base/holder.h"
#include "base/run_context.h"
#include "resource.h"

namespace {

// Texts of the string table are loaded into a buffer of this size.
const int kMessageSize = 520;
// A counter value longer than this is not read, and the numbering restarts.
const DWORD kCounterBufferSize = 1000;

DWORD NextLineNumber(HKEY key, const char* counterName)
{
    BYTE counter[kCounterBufferSize];
    ZeroMemory(counter, sizeof(counter));
    DWORD type = 0;
    DWORD size = sizeof(counter);
    if (RegQueryValueExA(key, counterName, nullptr, &type, counter, &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    DWORD last = counter[0] | (counter[1] << 8) | (counter[2] << 16) |
                 (static_cast<DWORD>(counter[3]) << 24);
    return last + 1;
}

void LoadCaption(const RunContext& context, char* caption)
{
    if (context.caption[0])
        CopyText(caption, kTextSlotSize, context.caption);
    else
        LoadTableText(IDS_DEFAULT_CAPTION, caption, kTextSlotSize);
}

void ShowErrorBox(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace

void LogText(const RunContext& context, const char* text)
{
    if (!context.logKeyPath[0])
        return;

    // Created when missing, then opened anew: no handle survives from one line to the next.
    KeyHolder key;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, context.logKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_ALL_ACCESS, nullptr, key.Receive(), nullptr);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, context.logKeyPath, 0, KEY_ALL_ACCESS, key.Receive()) !=
        ERROR_SUCCESS)
        return;

    DWORD number = NextLineNumber(key.Get(), context.logCountName);
    char name[kTextSlotSize];
    ZeroMemory(name, sizeof(name));
    // %u, not %d: the counter is unsigned and must not turn negative past 2^31 lines.
    FormatText(name, kTextSlotSize, kLogLineFormat, number);

    // Stored without a terminating zero: the length is the text's length in bytes.
    RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(lstrlenA(text)));
    RegSetValueExA(key.Get(), context.logCountName, 0, REG_DWORD,
                   reinterpret_cast<const BYTE*>(&number), sizeof(number));
}

void LogMessage(const RunContext& context, UINT id)
{
    char text[kMessageSize];
    LoadTableText(id, text, kMessageSize);
    LogText(context, text);
}

void ReportText(const RunContext& context, const char* text)
{
    if (context.runMode == 1) {
        LogText(context, text);
        return;
    }
    char caption[kTextSlotSize];
    LoadCaption(context, caption);
    // The line is in the log before the box is shown, and stays there while it is open.
    LogText(context, text);
    ShowErrorBox(text, caption);
}

void ReportMessage(const RunContext& context, UINT id)
{
    char text[kMessageSize];
    LoadTableText(id, text, kMessageSize);
    ReportText(context, text);
}

// PURPOSE: the run context's initial state and the program's own directory.
#include "base/run_context.h"

RunContext::RunContext()
{
    ZeroMemory(static_cast<void*>(this), sizeof(*this));
    CopyText(logCountName, kTextSlotSize, kLogCountName);
}

void FindOwnDirectory(RunContext& context)
{
    char modulePath[kTextSlotSize];
    ZeroMemory(modulePath, sizeof(modulePath));
    GetModuleFileNameA(nullptr, modulePath, kTextSlotSize - 1);

    // The command lines put cdDir in front of the rest without quotes: only the short
    // form is sure to hold no blank.
    DWORD length = GetShortPathNameA(modulePath, context.cdDir, kTextSlotSize);
    if (length == 0 || length >= static_cast<DWORD>(kTextSlotSize))
        CopyText(context.cdDir, kTextSlotSize, modulePath);

    // In a double-byte code page such as 932 a trail byte may equal the backslash.
    char* separator = FindLastBackslash(context.cdDir, CP_ACP);
    if (separator)
        *separator = '\0';
}

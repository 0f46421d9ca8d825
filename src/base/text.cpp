// PURPOSE: bounded formatting and copying of texts, string-table loading, DBCS-aware search.
#include "base/text.h"

#include <stdarg.h>

void FormatText(char* dest, int destSize, const char* format, ...)
{
    if (!dest || destSize <= 0)
        return;
    char scratch[1025];
    va_list args;
    va_start(args, format);
    int length = wvsprintfA(scratch, format, args);
    va_end(args);
    if (length < 0)
        length = 0;
    scratch[length < 1024 ? length : 1024] = '\0';
    lstrcpynA(dest, scratch, destSize);
}

void CopyText(char* dest, int destSize, const char* source)
{
    if (!dest || destSize <= 0)
        return;
    lstrcpynA(dest, source ? source : "", destSize);
}

int LoadTableText(UINT id, char* dest, int destSize)
{
    if (!dest || destSize <= 0)
        return 0;
    ZeroMemory(dest, destSize);
    int length = LoadStringA(GetModuleHandleA(nullptr), id, dest, destSize);
    return length > 0 ? length : 0;
}

char* FindLastBackslash(char* text, UINT codePage)
{
    char* found = nullptr;
    for (char* p = text; *p; ++p) {
        // A lead byte and its trail byte form one character; a cut string may end after
        // the lead byte, so never step over the terminator.
        if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(*p))) {
            if (!p[1])
                break;
            ++p;
            continue;
        }
        if (*p == '\\')
            found = p;
    }
    return found;
}

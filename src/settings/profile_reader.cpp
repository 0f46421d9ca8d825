// PURPOSE: reads single entries of the settings file, plain or protected alike.
#include "settings/profile_reader.h"

#include "base/run_context.h"
#include "protect/records.h"

namespace {

DWORD ResultOf(DWORD copied)
{
    return copied ? ERROR_SUCCESS : GetLastError();
}

// A structure read that fails does not always set the last error (a checksum or length
// mismatch leaves it at 0), and a failed read must never pass for a good one.
DWORD StructResult(BOOL read)
{
    if (read)
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    return error ? error : ERROR_INVALID_DATA;
}

}  // namespace

int ParseDecimal(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    // Unsigned arithmetic: a number too long for 32 bits wraps instead of overflowing.
    DWORD value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<DWORD>(*text - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

DWORD ReadProfileEntry(const char* section, const char* name, DWORD* valueType, void* buffer,
                       DWORD* size, const char* fileName, DWORD* enciphered)
{
    if (!size)
        return ERROR_INVALID_FUNCTION;
    if (!section)
        return ERROR_INVALID_HANDLE;

    char headerName[kTextSlotSize];
    FormatText(headerName, kTextSlotSize, "_%s", name);
    ProtectedEntryHeader header;
    ZeroMemory(&header, sizeof(header));
    DWORD entrySize;
    DWORD entryType;
    DWORD entryEnciphered;
    if (GetPrivateProfileStructA(section, headerName, &header, sizeof(header), fileName)) {
        entrySize = header.size;
        entryType = header.valueType;
        entryEnciphered = header.enciphered;
    } else {
        entrySize = buffer ? *size : kDefaultEntrySize;
        entryType = kValueTypeText;
        entryEnciphered = 0;
    }
    if (valueType)
        *valueType = entryType;
    if (enciphered)
        *enciphered = entryEnciphered;
    if (!buffer) {
        *size = entrySize;
        return ERROR_SUCCESS;
    }

    if (*size < entrySize)
        return ERROR_NOT_ENOUGH_MEMORY;
    DWORD capacity = *size;
    *size = entrySize;
    if (entryEnciphered) {
        DWORD read = StructResult(GetPrivateProfileStructA(section, name, buffer, entrySize, fileName));
        if (read != ERROR_SUCCESS)
            return read;
        // Checked, then deciphered in place.
        uint32_t payload = capacity;
        DWORD result = OpenProtectedEntry(buffer, entrySize, &header, buffer, &payload, nullptr);
        *size = payload;
        return result;
    }
    if (entryType == kValueTypeText)
        return ResultOf(GetPrivateProfileStringA(section, name, "", static_cast<char*>(buffer),
                                                 entrySize, fileName));
    if (entryType == kValueTypeNumber) {
        // The number is stored at the start of the buffer, which must hold its 4 bytes.
        if (capacity < sizeof(int))
            return ERROR_NOT_ENOUGH_MEMORY;
        char text[20];
        DWORD copied = GetPrivateProfileStringA(section, name, "", text, sizeof(text), fileName);
        int number = ParseDecimal(text);
        CopyMemory(buffer, &number, sizeof(number));
        return ResultOf(copied);
    }
    return StructResult(GetPrivateProfileStructA(section, name, buffer, entrySize, fileName));
}

bool ReadSettingText(const RunContext& context, const char* section, const char* name,
                     char* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return false;
    ZeroMemory(buffer, capacity);

    DWORD enciphered = 0;
    DWORD size = static_cast<DWORD>(capacity);
    ReadProfileEntry(section, name, nullptr, nullptr, &size, context.settingsCopyPath, &enciphered);

    if (enciphered) {
        DWORD payload = static_cast<DWORD>(capacity);
        if (ReadProfileEntry(section, name, nullptr, buffer, &payload, context.settingsCopyPath,
                             nullptr) != ERROR_SUCCESS) {
            // Never hand on the enciphered bytes of an entry that failed its checks.
            ZeroMemory(buffer, capacity);
            return false;
        }
        // A payload without its own terminating zero may fill the whole buffer: cut its
        // last byte rather than leave the text unterminated.
        if (payload >= static_cast<DWORD>(capacity))
            buffer[capacity - 1] = '\0';
        return true;
    }

    DWORD limit = size < static_cast<DWORD>(capacity) ? size : static_cast<DWORD>(capacity);
    return GetPrivateProfileStringA(section, name, "", buffer, limit, context.settingsCopyPath) != 0;
}

bool ReadSettingNumber(const RunContext& context, const char* section, const char* name,
                       int* value)
{
    *value = 0;
    DWORD enciphered = 0;
    DWORD size = sizeof(int);
    ReadProfileEntry(section, name, nullptr, nullptr, &size, context.settingsCopyPath, &enciphered);

    if (enciphered) {
        char text[kTextSlotSize];
        ZeroMemory(text, sizeof(text));
        DWORD payload = sizeof(text);
        if (ReadProfileEntry(section, name, nullptr, text, &payload, context.settingsCopyPath,
                             nullptr) != ERROR_SUCCESS)
            return false;
        text[kTextSlotSize - 1] = '\0';
        *value = ParseDecimal(text);
        return true;
    }

    int number = static_cast<int>(
        GetPrivateProfileIntA(section, name, kAbsentNumber, context.settingsCopyPath));
    if (number == kAbsentNumber)
        return false;
    *value = number;
    return true;
}

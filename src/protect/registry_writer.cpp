// PURPOSE: QnRegWriteValue: one registry value, plain or sealed as a protected record.
#include "protect/registry_writer.h"

#include "base/holder.h"
#include "protect/records.h"

namespace {

// Records up to this size are built on the stack, so a small protected value (a number, a
// short text) costs no heap allocation.
const DWORD kStackRecordLimit = 500;

DWORD WriteProtectedValue(HKEY key, const char* valueName, DWORD valueType, const void* data, DWORD dataSize)
{
    if (!data || dataSize == 0)
        return ERROR_INVALID_PARAMETER;

    const DWORD recordLength = dataSize + kRecordHeaderSize;  // the caller refused overflow
    unsigned char stackRecord[kStackRecordLimit];
    unsigned char* record = stackRecord;
    if (recordLength > kStackRecordLimit) {
        record = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, recordLength));
        if (!record)
            return ERROR_NOT_ENOUGH_MEMORY;
    }

    DWORD result = static_cast<DWORD>(SealRegistryRecord(data, dataSize, valueType, record));
    if (result == ERROR_SUCCESS)
        result = static_cast<DWORD>(RegSetValueExA(key, valueName, 0, REG_BINARY, record, recordLength));

    if (record != stackRecord)
        HeapFree(GetProcessHeap(), 0, record);
    return result;
}

}  // namespace

DWORD QnRegWriteValue(HKEY root, const char* subkeyPath, const char* valueName, DWORD valueType,
                      const void* data, DWORD dataSize, DWORD options)
{
    const bool protect = (options & ProtectValue) != 0;
    // The record length would wrap around and a short buffer would be sealed into: refuse
    // before anything, the key included, is touched.
    if (protect && dataSize > MAXDWORD - kRecordHeaderSize)
        return ERROR_ARITHMETIC_OVERFLOW;

    KeyHolder key;
    const LONG created = RegCreateKeyExA(root, subkeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, key.Receive(), nullptr);
    if (created != ERROR_SUCCESS)
        return static_cast<DWORD>(created);

    if (protect)
        return WriteProtectedValue(key.Get(), valueName, valueType, data, dataSize);
    return static_cast<DWORD>(
        RegSetValueExA(key.Get(), valueName, 0, valueType, static_cast<const BYTE*>(data), dataSize));
}

// PURPOSE: QnRegWriteValue and the key holder it works with.
#include "protect/registry_writer.h"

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

DWORD RegKeyHolder::Create(HKEY root, const char* subkeyPath, REGSAM access)
{
    HKEY created = nullptr;
    DWORD disposition = 0;
    const LONG result = RegCreateKeyExA(root, subkeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                        &created, &disposition);
    if (result != ERROR_SUCCESS)
        return static_cast<DWORD>(result);
    Close();
    key = created;
    status = ERROR_SUCCESS;
    return ERROR_SUCCESS;
}

void RegKeyHolder::Close()
{
    if (status == ERROR_SUCCESS)
        RegCloseKey(key);
    key = nullptr;
    status = ERROR_INVALID_HANDLE;
}

DWORD QnRegWriteValue(HKEY root, const char* subkeyPath, const char* valueName, DWORD valueType,
                      const void* data, DWORD dataSize, DWORD options)
{
    const bool protect = (options & ProtectValue) != 0;
    // The record length would wrap around and a short buffer would be sealed into: refuse
    // before anything, the key included, is touched.
    if (protect && dataSize > MAXDWORD - kRecordHeaderSize)
        return ERROR_ARITHMETIC_OVERFLOW;

    RegKeyHolder holder;
    const DWORD created = holder.Create(root, subkeyPath, KEY_ALL_ACCESS);
    if (created != ERROR_SUCCESS)
        return created;

    if (protect)
        return WriteProtectedValue(holder.Get(), valueName, valueType, data, dataSize);
    return static_cast<DWORD>(
        RegSetValueExA(holder.Get(), valueName, 0, valueType, static_cast<const BYTE*>(data), dataSize));
}

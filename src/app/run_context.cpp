// PURPOSE: construction and clean-up of the run context, and the current-key operations.
#include "app/run_context.h"

#include "report/log.h"
#include "resource.h"

RunContext::RunContext()
{
    ZeroMemory(static_cast<void*>(this), sizeof(*this));
    CopyText(logCountName, kTextSlotSize, "PreinstCount");
    FindOwnDirectory();
    MakeSettingsCopy();
}

void RunContext::FindOwnDirectory()
{
    char modulePath[kTextSlotSize];
    ZeroMemory(modulePath, sizeof(modulePath));
    GetModuleFileNameA(nullptr, modulePath, kTextSlotSize - 1);

    // The command lines put cdDir in front of the rest without quotes: only the short
    // form is sure to hold no blank.
    DWORD length = GetShortPathNameA(modulePath, cdDir, kTextSlotSize);
    if (length == 0 || length >= static_cast<DWORD>(kTextSlotSize))
        CopyText(cdDir, kTextSlotSize, modulePath);

    // In a double-byte code page such as 932 a trail byte may equal the backslash.
    char* separator = FindLastBackslash(cdDir, CP_ACP);
    if (separator)
        *separator = '\0';
}

void RunContext::BuildSettingsSourcePath(char* path, int size) const
{
    FormatText(path, size, "%s%s", cdDir, "\\Install.ini");
}

void RunContext::MakeSettingsCopy()
{
    char tempDir[kTextSlotSize];
    ZeroMemory(tempDir, sizeof(tempDir));
    GetTempPathA(kTextSlotSize, tempDir);

    // The system creates the file at once, empty; the copy replaces it.
    if (!GetTempFileNameA(tempDir, "SETUP", 0, settingsCopyPath))
        settingsCopyPath[0] = '\0';

    char source[kTextSlotSize];
    BuildSettingsSourcePath(source, kTextSlotSize);
    if (CopyFileA(source, settingsCopyPath, FALSE))
        return;

    // No copy: read the settings from the file beside the executable instead, and remove
    // the empty file the name request left, so the run leaves nothing behind.
    if (settingsCopyPath[0])
        DeleteFileA(settingsCopyPath);
    CopyText(settingsCopyPath, kTextSlotSize, source);
}

void RunContext::DeleteSettingsCopy()
{
    // When the copy failed, settingsCopyPath names Install.ini itself, which stays.
    char source[kTextSlotSize];
    BuildSettingsSourcePath(source, kTextSlotSize);
    if (settingsCopyPath[0] && lstrcmpiA(settingsCopyPath, source) != 0)
        DeleteFileA(settingsCopyPath);
}

void RunContext::MakeCurrent(HKEY key)
{
    // The previous key is closed only once the new one is open.
    if (currentKey)
        RegCloseKey(currentKey);
    currentKey = key;
}

int RunContext::OpenCurrentKey(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return 0;
    MakeCurrent(key);
    return 1;
}

int RunContext::CreateCurrentKey(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    MakeCurrent(key);
    return 1;
}

void RunContext::CloseCurrentKey()
{
    if (currentKey)
        RegCloseKey(currentKey);
    currentKey = nullptr;
}

int RunContext::DeleteCurrentSubkey(const char* name)
{
    if (!currentKey)
        return 0;
    return RegDeleteKeyA(currentKey, name) == ERROR_SUCCESS ? 1 : 0;
}

int RunContext::SetCurrentValue(const char* name, const void* data, DWORD type, DWORD length)
{
    if (!currentKey)
        return 0;
    if (RegSetValueExA(currentKey, name, 0, type, static_cast<const BYTE*>(data), length) ==
        ERROR_SUCCESS)
        return 1;

    char prefix[kTextSlotSize];
    LoadTableText(IDS_SET_VALUE_FAILED, prefix, kTextSlotSize);
    char line[kTextSlotSize];
    FormatText(line, kTextSlotSize, "%s %s", prefix, name);
    LogText(*this, line);
    return 0;
}

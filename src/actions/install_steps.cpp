// PURPOSE: the install steps: the CD directory value, the registry script, the installer.
#include "actions/install_steps.h"

#include "actions/launcher.h"
#include "base/holder.h"
#include "base/run_context.h"
#include "report/log.h"
#include "resource.h"
#include "settings/profile_reader.h"

int SetLoggedValue(const RunContext& context, HKEY key, const char* name, const void* data,
                   DWORD type, DWORD length)
{
    if (!key)
        return 0;
    if (RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), length) ==
        ERROR_SUCCESS)
        return 1;

    char prefix[kTextSlotSize];
    LoadTableText(IDS_SET_VALUE_FAILED, prefix, kTextSlotSize);
    char line[kTextSlotSize];
    FormatText(line, kTextSlotSize, "%s %s", prefix, name);
    LogText(context, line);
    return 0;
}

int RegisterCdDirectory(RunContext& context)
{
    KeyHolder key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, context.logKeyPath, 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Receive(),
                        nullptr) != ERROR_SUCCESS) {
        LogMessage(context, IDS_LOG_KEY_FAILED);
        return 0;
    }
    // Stored without its terminating zero, like every text this program keeps in the
    // registry.
    if (!SetLoggedValue(context, key.Get(), context.cdDirValueName, context.cdDir, REG_SZ,
                        static_cast<DWORD>(lstrlenA(context.cdDir)))) {
        LogMessage(context, IDS_MODULE_DIR_FAILED);
        return 0;
    }
    // The log's own counter: the next line becomes number 1.
    DWORD zero = 0;
    if (!SetLoggedValue(context, key.Get(), context.logCountName, &zero, REG_DWORD,
                        sizeof(zero))) {
        LogMessage(context, IDS_LOG_COUNT_FAILED);
        return 0;
    }
    return 1;
}

int ImportRegistryScript(RunContext& context)
{
    if (!context.regScript[0])
        return 1;
    // cdDir is in short form and holds no blank, so the line needs no quotes.
    char commandLine[kTextSlotSize];
    FormatText(commandLine, kTextSlotSize, "regedit /s %s\\%s", context.cdDir, context.regScript);
    // Started by full path: a bare "regedit" would be searched for in the CD folder, the
    // current directory and along PATH as well. Without a path the launch fails rather
    // than fall back to that search.
    char editor[kTextSlotSize];
    FindRegistryEditor(editor, kTextSlotSize);
    return LaunchProgram(context, commandLine, 0, editor);
}

int LaunchInstaller(RunContext& context)
{
    char commandLine[kTextSlotSize];
    FormatText(commandLine, kTextSlotSize, "%s\\%s", context.cdDir, context.installerCommand);
    int wait = ShouldWaitForInstaller(context) == 1 ? 1 : 0;
    if (!context.installerCommand[0])
        return 1;
    return LaunchProgram(context, commandLine, wait);
}

int ShouldWaitForInstaller(RunContext& context)
{
    int wait = 0;
    return ReadSettingNumber(context, "PostInstall", "Wait", &wait) && wait == 1 ? 1 : 0;
}

// PURPOSE: the temporary copy of Install.ini: made at the start of a run, deleted at its end.
#include "settings/settings_copy.h"

#include "base/run_context.h"

namespace {

void BuildSettingsSourcePath(const RunContext& context, char* path, int size)
{
    FormatText(path, size, "%s%s", context.cdDir, "\\Install.ini");
}

}  // namespace

void MakeSettingsCopy(RunContext& context)
{
    char tempDir[kTextSlotSize];
    ZeroMemory(tempDir, sizeof(tempDir));
    GetTempPathA(kTextSlotSize, tempDir);

    // The system creates the file at once, empty; the copy replaces it.
    if (!GetTempFileNameA(tempDir, "SETUP", 0, context.settingsCopyPath))
        context.settingsCopyPath[0] = '\0';

    char source[kTextSlotSize];
    BuildSettingsSourcePath(context, source, kTextSlotSize);
    if (CopyFileA(source, context.settingsCopyPath, FALSE))
        return;

    // No copy: read the settings from the file beside the executable instead, and remove
    // the empty file the name request left, so the run leaves nothing behind.
    if (context.settingsCopyPath[0])
        DeleteFileA(context.settingsCopyPath);
    CopyText(context.settingsCopyPath, kTextSlotSize, source);
}

void DeleteSettingsCopy(const RunContext& context)
{
    // When the copy failed, settingsCopyPath names Install.ini itself, which stays.
    char source[kTextSlotSize];
    BuildSettingsSourcePath(context, source, kTextSlotSize);
    if (context.settingsCopyPath[0] && lstrcmpiA(context.settingsCopyPath, source) != 0)
        DeleteFileA(context.settingsCopyPath);
}

// PURPOSE: the temporary copy of Install.ini: made at the start of a run, deleted at its end.
#include "settings/settings_copy.h"

#include "base/holder.h"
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
    if (CopyFileA(source, context.settingsCopyPath, FALSE)) {
        // Files on a CD are read-only and the copy carries their attributes along; a
        // read-only copy could not be deleted at the end of the run.
        SetFileAttributesA(context.settingsCopyPath, FILE_ATTRIBUTE_NORMAL);
        return;
    }

    // No copy: read the settings from the file beside the executable instead, and remove
    // the empty file the name request left, so the run leaves nothing behind.
    if (context.settingsCopyPath[0])
        DeleteFileA(context.settingsCopyPath);
    CopyText(context.settingsCopyPath, kTextSlotSize, source);
}

HANDLE HoldSettingsFile(const RunContext& context)
{
    // Sharing read access only: a writer, a rename or a delete by another process (the
    // installer, or any program of the user while an elevated run waits) is refused.
    return NullIfInvalid(CreateFileA(context.settingsCopyPath, GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void DeleteSettingsCopy(const RunContext& context)
{
    // When the copy failed, settingsCopyPath names Install.ini itself, which stays.
    char source[kTextSlotSize];
    BuildSettingsSourcePath(context, source, kTextSlotSize);
    if (!context.settingsCopyPath[0] || lstrcmpiA(context.settingsCopyPath, source) == 0)
        return;
    // Another process may have made it read-only meanwhile.
    SetFileAttributesA(context.settingsCopyPath, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(context.settingsCopyPath);
}

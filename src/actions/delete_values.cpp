// PURPOSE: deletes the registry values that the DelReg sections of the settings list.
#include "actions/delete_values.h"

#include "base/holder.h"
#include "base/run_context.h"
#include "report/log.h"
#include "resource.h"
#include "settings/profile_reader.h"

namespace {

// The root that the hkey word names (letter case ignored, the whole word), or null.
HKEY RootNamed(const char* word)
{
    if (lstrcmpiA(word, kDelRegRootMachine) == 0)
        return HKEY_LOCAL_MACHINE;
    if (lstrcmpiA(word, kDelRegRootClasses) == 0)
        return HKEY_CLASSES_ROOT;
    return nullptr;
}

// 1 when the section was worked through or passed over, 0 when it lacks hkey or RegPath.
int DeleteSectionValues(RunContext& context, const char* section)
{
    int count = 0;
    if (!ReadSettingNumber(context, section, kDelRegCountName, &count) || count <= 0)
        return 1;

    char rootName[kTextSlotSize];
    char path[kTextSlotSize];
    if (!ReadSettingText(context, section, kDelRegRootName, rootName, kTextSlotSize) ||
        !ReadSettingText(context, section, kDelRegPathName, path, kTextSlotSize)) {
        ReportMessage(context, IDS_DELETE_PATH_NOT_FOUND);
        return 0;
    }

    // An unknown root or a key that cannot be opened deletes nothing, and says nothing.
    KeyHolder key;
    HKEY root = RootNamed(rootName);
    if (root && RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, key.Receive()) != ERROR_SUCCESS)
        key.Release();  // what a failed open left there is no key

    // The entries are still read when no key is open, as for an open one.
    for (int n = count; n >= 1; --n) {
        char entry[32];
        FormatText(entry, sizeof(entry), "%s%d", kDelRegValuePrefix, n);
        char valueName[kTextSlotSize];
        // An empty name would delete the key's default value: never.
        if (ReadSettingText(context, section, entry, valueName, kTextSlotSize) &&
            valueName[0] && key)
            RegDeleteValueA(key.Get(), valueName);  // a value already gone is no error
    }
    return 1;
}

}  // namespace

int DeleteListedRegistryValues(RunContext& context)
{
    char list[kTextSlotSize];
    if (!ReadSettingText(context, "PostInstall", "DelReg", list, kTextSlotSize))
        return 1;

    // Split in place: each name is terminated where its separator stood.
    char* p = list;
    while (*p) {
        while (IsDelRegSeparator(*p))
            ++p;
        if (!*p)
            break;
        char* name = p;
        while (*p && !IsDelRegSeparator(*p))
            ++p;
        if (*p)
            *p++ = '\0';
        if (!DeleteSectionValues(context, name))
            return 0;
    }
    return 1;
}

// PURPOSE: deletes the registry values that the DelReg sections of the settings list.
#include "actions/delete_values.h"

#include "base/holder.h"
#include "base/run_context.h"
#include "report/log.h"
#include "resource.h"
#include "settings/profile_reader.h"

namespace {

// The entry names of a section are read once, into a block of this size. A section whose
// names do not fit is not worked through: the value entries it holds cannot all be known.
const DWORD kEntryNamesSize = 32768;

// The root that the hkey word names (letter case ignored, the whole word), or null.
HKEY RootNamed(const char* word)
{
    if (lstrcmpiA(word, kDelRegRootMachine) == 0)
        return HKEY_LOCAL_MACHINE;
    if (lstrcmpiA(word, kDelRegRootClasses) == 0)
        return HKEY_CLASSES_ROOT;
    return nullptr;
}

// n when name is the entry name "Reg_<n>" that the settings reader finds for a number n
// from 1 to count: the prefix in any letter case (the profile functions compare names so),
// then n in decimal without a sign or leading zeros. 0 for any other name.
int ValueEntryNumber(const char* name, int count)
{
    const int prefixLength = static_cast<int>(sizeof(kDelRegValuePrefix)) - 1;
    char prefix[sizeof(kDelRegValuePrefix)];
    CopyText(prefix, sizeof(prefix), name);
    if (lstrcmpiA(prefix, kDelRegValuePrefix) != 0)
        return 0;
    const char* digits = name + prefixLength;
    if (*digits < '1' || *digits > '9')
        return 0;
    const DWORD limit = static_cast<DWORD>(count);
    DWORD number = 0;
    for (const char* p = digits; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        // Checked before each step, so that a long number never wraps around into range.
        if (number > limit / 10)
            return 0;
        number = number * 10 + static_cast<DWORD>(*p - '0');
        if (number > limit)
            return 0;
    }
    return static_cast<int>(number);
}

// Sorts the numbers from the highest down and drops repeats (an entry name written twice,
// perhaps in another letter case, is read once, like any other). Returns how many remain.
int SortDownWithoutRepeats(int* numbers, int count)
{
    for (int i = 1; i < count; ++i) {
        int number = numbers[i];
        int j = i;
        for (; j > 0 && numbers[j - 1] < number; --j)
            numbers[j] = numbers[j - 1];
        numbers[j] = number;
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (kept == 0 || numbers[kept - 1] != numbers[i])
            numbers[kept++] = numbers[i];
    }
    return kept;
}

void ReportTooManyEntries(const RunContext& context, const char* section)
{
    char text[kTextSlotSize];
    LoadTableText(IDS_DELETE_LIST_TOO_LONG, text, kTextSlotSize);
    char line[kTextSlotSize];
    FormatText(line, kTextSlotSize, "%s %s", text, section);
    ReportText(context, line);
}

// Deletes the values Reg_<count> down to Reg_1 name under key (none when no key is open).
// The entries are still read when no key is open, as for an open one. Only the numbers
// whose entries the section holds are read, so the work is bounded by the section, not by
// count: a count of 2147483647 costs no more than the entries written.
void DeleteNamedValues(const RunContext& context, const char* section, int count, HKEY key)
{
    GlobalHolder names(GlobalAlloc(GPTR, kEntryNamesSize));
    // Every entry name takes at least two bytes of the list: the name and its zero.
    GlobalHolder numbers(GlobalAlloc(GPTR, kEntryNamesSize / 2 * sizeof(int)));
    if (!names || !numbers) {
        ReportTooManyEntries(context, section);
        return;
    }
    char* list = static_cast<char*>(names.Get());
    DWORD copied = GetPrivateProfileStringA(section, nullptr, "", list, kEntryNamesSize,
                                            context.settingsCopyPath);
    // A list cut to fit is told by its length: the buffer size less two.
    if (copied >= kEntryNamesSize - 2) {
        ReportTooManyEntries(context, section);
        return;
    }

    int* found = static_cast<int*>(numbers.Get());
    int foundCount = 0;
    for (const char* name = list; *name; name += lstrlenA(name) + 1) {
        int number = ValueEntryNumber(name, count);
        if (number > 0)
            found[foundCount++] = number;
    }
    foundCount = SortDownWithoutRepeats(found, foundCount);

    for (int i = 0; i < foundCount; ++i) {
        char entry[32];
        FormatText(entry, sizeof(entry), "%s%d", kDelRegValuePrefix, found[i]);
        char valueName[kTextSlotSize];
        // An empty name would delete the key's default value: never.
        if (ReadSettingText(context, section, entry, valueName, kTextSlotSize) && valueName[0] &&
            key)
            RegDeleteValueA(key, valueName);  // a value already gone is no error
    }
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
        key.Release();  // a failed open leaves no key to close

    DeleteNamedValues(context, section, count, key.Get());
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

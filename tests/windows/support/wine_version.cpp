/*
 * Writes a per-program Wine version override under HKCU for the life of a holder, and makes
 * program file names unique per process and per call.
 */
#include "support/wine_version.h"

#include <windows.h>

#include "support/registry.h"

namespace testsupport {

WineVersionOverride::WineVersionOverride(const std::string& exeName, const std::string& version)
    : keyPath_("Software\\Wine\\AppDefaults\\" + exeName)
{
    DeleteTree(HKEY_CURRENT_USER, keyPath_);
    // The size counts the terminating zero of the REG_SZ text.
    WriteValue(HKEY_CURRENT_USER, keyPath_, "Version", REG_SZ, version.c_str(),
               static_cast<DWORD>(version.size() + 1));
}

WineVersionOverride::~WineVersionOverride() { DeleteTree(HKEY_CURRENT_USER, keyPath_); }

std::string UniqueExeName(const std::string& stem, const std::string& tag)
{
    static LONG counter = 0;
    char name[MAX_PATH];
    // InterlockedIncrement keeps the numbers distinct across threads.
    wsprintfA(name, "%s-%s-%lu-%ld.exe", stem.c_str(), tag.c_str(), GetCurrentProcessId(),
              InterlockedIncrement(&counter));
    return name;
}

}  // namespace testsupport

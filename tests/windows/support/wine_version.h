// The Windows version that Wine reports to one program, chosen by the program's file name:
// HKCU\Software\Wine\AppDefaults\<exe name>, value Version ("nt40", "win95", "win98",
// "win2k", ...). GetVersionExA in that program then reports that system, platform included.
#ifndef SETUP_TESTS_SUPPORT_WINE_VERSION_H
#define SETUP_TESTS_SUPPORT_WINE_VERSION_H

#include <string>

namespace testsupport {

// Sets the version for exeName for the life of the holder; the key is removed before and
// after, so give each test a program name of its own.
class WineVersionOverride {
public:
    WineVersionOverride(const std::string& exeName, const std::string& version);
    ~WineVersionOverride();
    WineVersionOverride(const WineVersionOverride&) = delete;
    WineVersionOverride& operator=(const WineVersionOverride&) = delete;

private:
    std::string keyPath_;
};

// A file name unique to this process and call, for a copy of a program: "<stem>-<tag>-<pid>-<n>.exe".
std::string UniqueExeName(const std::string& stem, const std::string& tag);

}  // namespace testsupport

#endif

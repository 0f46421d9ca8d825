// A run context set up as the install actions find it after the settings are loaded: a CD
// folder of the test's own (its short path as cdDir), the settings file written by the test
// (as settingsCopyPath) and a product key of the test's own (its Installer subkey as the log
// key), whose progress log the test reads back.
#ifndef SETUP_TESTS_SUPPORT_INSTALL_CD_H
#define SETUP_TESTS_SUPPORT_INSTALL_CD_H

#include <windows.h>

#include <string>
#include <vector>

#include "base/run_context.h"
#include "support/files.h"
#include "support/progress_log.h"
#include "support/registry.h"

namespace testsupport {

class InstallCd {
public:
    explicit InstallCd(const std::string& tag);
    InstallCd(const InstallCd&) = delete;
    InstallCd& operator=(const InstallCd&) = delete;

    // Writes Install.ini on the CD; the run context reads it.
    void WriteSettings(const std::string& text);
    std::string LogKey() const { return product / "Installer"; }

    ScratchDir cd;
    ScratchKey product;
    ProgressLog log;
    RunContext context;
};

// A key that nobody can write to or delete for the life of the holder (a deny entry for
// Everyone on that key, not inherited, and a subkey "Held"); afterwards it is open to all
// again, so that the scratch key above it can be removed.
class LockedKey {
public:
    LockedKey(HKEY root, const std::string& path);
    ~LockedKey();
    LockedKey(const LockedKey&) = delete;
    LockedKey& operator=(const LockedKey&) = delete;

private:
    HKEY root_;
    std::string path_;
};


}  // namespace testsupport

#endif

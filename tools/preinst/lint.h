// PURPOSE: the rules of `preinst lint`, callable on an IniFile for the tests.
#ifndef PREINST_LINT_H
#define PREINST_LINT_H

#include <functional>
#include <string>
#include <vector>

#include "ini_file.h"

namespace preinst {

struct LintMessage {
    size_t line;  // 1-based
    bool error;   // error or warning
    std::string text;
};

// Every problem of the settings file `ini` (whose bytes are `bytes`), sorted by line. `exists`
// tells whether a file named relative to the CD's root is on the CD.
std::vector<LintMessage> LintSettings(const IniFile& ini, const std::string& bytes,
                                      const std::function<bool(const std::string&)>& exists);

}  // namespace preinst

#endif

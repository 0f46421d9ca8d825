// PURPOSE: finding files on a CD folder as Windows finds them on the CD: each name of a path in
// any letter case, with \ or / between names.
#ifndef PREINST_CD_FILES_H
#define PREINST_CD_FILES_H

#include <filesystem>
#include <ostream>
#include <string>

namespace preinst {

// True when `relative` (UTF-8) names a regular file below `root`.
bool ExistsOnCd(const std::filesystem::path& root, const std::string& relative);

// The name (UTF-8), as the folder spells it, of the entry of `folder` called `name` in any letter
// case. False when there is none; `error` is set when the folder cannot be listed.
bool FindInFolder(const std::filesystem::path& folder, const std::string& name, std::string* found,
                  std::error_code* error);

// The settings file the user means: CD (a folder, whose Install.ini is found in any letter
// case) or CD's Install.ini itself.
struct SettingsFile {
    std::filesystem::path root;  // the CD's folder
    std::string shown;  // the file's name for messages: as given, or the folder as given and
                        // the name the folder spells
    bool present = false;
};

// Finds it; false, after saying why as "preinst COMMAND: ...", when `given` is neither.
bool LocateSettings(const std::string& given, const char* command, SettingsFile* file,
                    std::ostream& err);

}  // namespace preinst

#endif

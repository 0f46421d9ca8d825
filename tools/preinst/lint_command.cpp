// PURPOSE: the lint command: finds the CD's Install.ini from what the user named, runs the rules
// of lint.cpp over it and prints their findings compiler style.
#include <filesystem>

#include "base/install_format.h"
#include "cd_files.h"
#include "code_page.h"
#include "commands.h"
#include "file_io.h"
#include "ini_file.h"
#include "lint.h"

namespace preinst {

namespace {

namespace fs = std::filesystem;

// The settings file the user means: CD (a folder, whose Install.ini is found in any letter
// case) or CD's Install.ini itself.
struct SettingsFile {
    fs::path root;      // the CD's folder
    std::string shown;  // the file's name for messages: as given, or the folder as given and
                        // the name the folder spells
    bool present = false;
};

bool LocateSettings(const std::string& given, SettingsFile* file, std::ostream& err)
{
    const fs::path path = PathOf(given);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status)) {
        file->root = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        file->shown = given;
        file->present = true;
        return true;
    }
    if (!fs::is_directory(status)) {
        err << "preinst lint: " << given << " is neither a CD folder nor an Install.ini\n";
        return false;
    }
    file->root = path;
    std::string name;
    file->present = FindInFolder(path, "Install.ini", &name, &error);
    if (error) {
        err << "preinst lint: cannot list " << given << ": " << error.message() << "\n";
        return false;
    }
    const char last = given.empty() ? '/' : given.back();
#ifdef _WIN32
    const char* separator = last == '/' || last == '\\' || last == ':' ? ""
        : given.find('/') != std::string::npos                         ? "/"
                                                                       : "\\";
#else
    const char* separator = last == '/' ? "" : "/";
#endif
    file->shown = given + separator + (file->present ? name : std::string("Install.ini"));
    return true;
}

}  // namespace

int RunLint(const Arguments& args, std::ostream& out, std::ostream& err)
{
    if (args.positional.size() != 1)
        return UsageError("lint", "expected CD (the CD's folder or its Install.ini)", err);
    unsigned codePage = kDefaultCodePage;
    if (args.Has("codepage") && !ParseCodePage(args.Value("codepage"), &codePage)) {
        return UsageError(
            "lint", "--codepage " + args.Value("codepage") + " is no code page this system knows",
            err);
    }
    SettingsFile file;
    if (!LocateSettings(args.positional[0], &file, err))
        return ExitCannotRun;
    if (!file.present) {
        Diagnose(out, file.shown, 0, true,
                 std::string("not on the CD; setup stops with \"") + kTextComponentMissing + "\"");
        return ExitFound;
    }
    std::string bytes, readError;
    if (!ReadWholeFile((file.root / PathOf(file.shown).filename()).u8string(), &bytes,
                       &readError)) {
        err << "preinst lint: " << readError << "\n";
        return ExitCannotRun;
    }
    IniFile ini(bytes);
    const fs::path root = file.root;
    std::vector<LintMessage> messages =
        LintSettings(ini, bytes, [&root, codePage](const std::string& relative) {
            return ExistsOnCd(root, CodePageToUtf8(relative, codePage));
        });
    const bool strict = args.Has("strict");
    bool failed = false;
    for (const LintMessage& message : messages) {
        // The texts quote Install.ini, whose bytes are in its code page; the rest is ASCII.
        Diagnose(out, file.shown, message.line, message.error,
                 CodePageToUtf8(message.text, codePage));
        failed = failed || message.error || strict;
    }
    return failed ? ExitFound : ExitOk;
}

}  // namespace preinst

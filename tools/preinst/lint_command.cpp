// PURPOSE: the lint command: finds the CD's Install.ini from what the user named, runs the rules
// of lint.cpp over it and prints their findings compiler style.
#include <filesystem>

#include "base/install_format.h"
#include "cd_files.h"
#include "code_page.h"
#include "commands.h"
#include "file_io.h"
#include "ini_file.h"
#include "key_fingerprint.h"
#include "lint.h"

namespace preinst {

namespace fs = std::filesystem;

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
    if (!LocateSettings(args.positional[0], "lint", &file, err))
        return ExitCannotRun;
    if (!file.present) {
        Diagnose(out, file.shown, 0, true,
                 std::string("not on the CD; setup stops with \"") + kTextComponentMissing + "\"");
        ReportCdKeys(file.root.u8string(), file.shown, out);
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
    const KeyCheck keys = ReportCdKeys(file.root.u8string(), file.shown, out);
    failed = failed || keys.level == KeyCheck::Error || (strict && keys.level == KeyCheck::Warning);
    return failed ? ExitFound : ExitOk;
}

}  // namespace preinst

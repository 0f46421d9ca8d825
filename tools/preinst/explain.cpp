// PURPOSE: the explain command: the run that setup would make on a CD (see explain.h), as text
// or as one JSON document.
#include "explain.h"

#include <algorithm>

#include "base/install_format.h"
#include "cd_files.h"
#include "code_page.h"
#include "commands.h"
#include "file_io.h"
#include "key_fingerprint.h"
#include "profile_reader.h"
#include "settings/product_defaults.h"
#include "settings_layout.h"
#include "setup_strings.h"

namespace preinst {

namespace {

// Reads settings as setup does and keeps the account of each.
class SettingsReader {
public:
    // The reader keeps references, so ini and plan must outlive it. Each Text or Number call
    // appends exactly one ResolvedSetting to plan->settings, so the account lists settings in the
    // order they are read.
    SettingsReader(const IniFile& ini, unsigned codePage, RunPlan* plan)
        : ini_(ini), codePage_(codePage), plan_(plan)
    {
    }

    // A text setting; `fallback` (from `fallbackFrom`) when absent. True when the file gave it.
    bool Text(const std::string& section, const std::string& name, const std::string& fallback,
              const std::string& fallbackFrom, std::string* value)
    {
        // Begin only inspects the entry for the account. The value itself comes from
        // ReadSettingText, so a protected entry that fails its checks gets the fallback.
        ResolvedSetting setting = Begin(section, name);
        std::string text;
        const bool read = ReadSettingText(ini_, section, name, &text);
        *value = read ? text : fallback;
        // *value stays in the file's code page for the caller's use; only the account's copy is
        // converted to UTF-8.
        setting.value = CodePageToUtf8(*value, codePage_);
        // This overrides what Begin set. A plain entry that is present but empty first gets
        // "Install.ini line N", then the fallback's source, because its value is the fallback.
        if (!read)
            setting.from = fallbackFrom;
        plan_->settings.push_back(setting);
        return read;
    }

    // Works like Text, except that a fallback number's source is always "default".
    bool Number(const std::string& section, const std::string& name, int32_t fallback,
                int32_t* value)
    {
        ResolvedSetting setting = Begin(section, name);
        const bool read = ReadSettingNumber(ini_, section, name, value);
        if (!read) {
            *value = fallback;
            setting.from = "default";
        }
        setting.value = std::to_string(*value);
        plan_->settings.push_back(setting);
        return read;
    }

private:
    ResolvedSetting Begin(const std::string& section, const std::string& name)
    {
        ResolvedSetting setting;
        // Settings of these three sections show as their bare name; any other shows with its
        // section, so Bar in section Foo reads "[Foo] Bar".
        setting.name = section == "Install" || section == "Messages" || section == "PostInstall"
            ? name
            : "[" + section + "] " + name;
        const EntryInspection entry = InspectEntry(ini_, section, name);
        if (entry.form == EntryInspection::Protected && entry.result == 0) {
            setting.from = "protected entry, line " + std::to_string(entry.dataLine + 1);
        } else if (entry.form == EntryInspection::Protected) {
            setting.note = "the protected entry fails its checks (";
            for (size_t n = 0; n < entry.failures.size(); ++n)
                setting.note += (n ? "; " : "") + entry.failures[n];
            setting.note += "), so setup reads it as absent";
        } else if (entry.form == EntryInspection::Plain) {
            setting.from = "Install.ini line " + std::to_string(entry.dataLine + 1);
        }
        return setting;
    }

    const IniFile& ini_;
    unsigned codePage_;
    RunPlan* plan_;
};

// Only the first occurrence is replaced; text without `from` comes back unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A text as it lands in a 260-byte slot.
std::string Slot(const std::string& text)
{
    // The first kSettingSlotSize - 1 bytes are kept, leaving room for the zero. The cut is made on
    // code-page bytes before UTF-8 conversion, so it counts bytes, not converted characters.
    return text.substr(0, kSettingSlotSize - 1);
}

// The DelReg list is read through the reader, so it appears in the settings account. Each listed
// section gets one PlannedDeletion. "passed over" and "no root" go on to the next section, while
// "stops" ends the walk and marks every later section undone.
void PlanDeletions(const IniFile& ini, unsigned codePage, RunPlan* plan)
{
    SettingsReader reader(ini, codePage, plan);
    std::string list;
    if (!reader.Text("PostInstall", "DelReg", "", "none", &list))
        return;
    const std::vector<std::string> sections = SplitDelRegList(list);
    for (size_t s = 0; s < sections.size(); ++s) {
        PlannedDeletion deletion;
        deletion.section = CodePageToUtf8(sections[s], codePage);
        int32_t count = 0;
        // Count is read directly, not through the reader, so it is not in the settings account. An
        // absent, zero or negative Count passes the section over.
        if (!ReadSettingNumber(ini, sections[s], kDelRegCountName, &count) || count <= 0) {
            deletion.outcome = "passed over";
            deletion.why = "no positive Count";
            plan->deletions.push_back(deletion);
            continue;
        }
        std::string root, key;
        const bool haveRoot = ReadSettingText(ini, sections[s], kDelRegRootName, &root);
        const bool haveKey = ReadSettingText(ini, sections[s], kDelRegPathName, &key);
        if (!haveRoot || !haveKey) {
            deletion.outcome = "stops";
            // The message names the entry that is missing. When both are missing, haveRoot is
            // false, so the root's name is given.
            deletion.why = std::string("no ") + (haveRoot ? kDelRegPathName : kDelRegRootName) +
                ": setup reports \"" + kTextDeletePathNotFound + "\" and deletes nothing more";
            plan->deletions.push_back(deletion);
            for (size_t rest = s + 1; rest < sections.size(); ++rest)
                plan->deletionsUndone.push_back(CodePageToUtf8(sections[rest], codePage));
            return;
        }
        deletion.key = CodePageToUtf8(key, codePage);
        // Root names are compared without regard to case.
        if (EqualsNoCase(root, kDelRegRootMachine)) {
            deletion.root = "HKEY_LOCAL_MACHINE";
        } else if (EqualsNoCase(root, kDelRegRootClasses)) {
            deletion.root = "HKEY_CLASSES_ROOT";
        } else {
            deletion.outcome = "no root";
            deletion.why = "hkey=" + CodePageToUtf8(root, codePage) +
                " is neither hklm nor hkcr: no key is opened";
            plan->deletions.push_back(deletion);
            continue;
        }
        deletion.outcome = "deletes";
        // An entry beyond the file's lines cannot be there: a huge Count is read only that far.
        const int32_t highest = std::min<int32_t>(count, static_cast<int32_t>(ini.lines().size()));
        // Values are listed from the highest number down, and numbers with no readable entry are
        // skipped.
        for (int32_t n = highest; n >= 1; --n) {
            std::string value;
            if (ReadSettingText(ini, sections[s], kDelRegValuePrefix + std::to_string(n), &value))
                deletion.values.push_back(CodePageToUtf8(value, codePage));
        }
        plan->deletions.push_back(deletion);
    }
}

}  // namespace

// The reads happen in a fixed order, and that order is the settings account's order. A product
// code that is absent or outside 0 to kProductCodeCount - 1 stops the plan at once, with prdcode
// as the only setting.
RunPlan PlanRun(const IniFile& ini, unsigned codePage)
{
    RunPlan plan;
    SettingsReader reader(ini, codePage, &plan);
    int32_t code = 0;
    if (!reader.Number("Install", "prdcode", -1, &code) || code < 0 || code >= kProductCodeCount) {
        plan.stopStep = "settings";
        plan.stopText = kTextNoProductCode;
        return plan;
    }
    plan.productCode = code;
    // The index is within the table because of the range check above.
    const ProductDefaultsRow& row = ProductDefaults[code];
    plan.productName = row.productName;

    std::string productKey, valueName, command, script, agreement, text1, text2;
    reader.Text("Install", "prdkey", row.productKey, "product default", &productKey);
    // The product key and kLogSubkey are joined and cut to a slot in file bytes; the
    // HKEY_LOCAL_MACHINE prefix is added afterward, for display only.
    plan.logKey = "HKEY_LOCAL_MACHINE\\" + CodePageToUtf8(Slot(productKey + kLogSubkey), codePage);
    reader.Text("Install", "dpath", row.cdDirValueName, "product default", &valueName);
    plan.cdDirValueName = CodePageToUtf8(valueName, codePage);
    reader.Text("Install", "cline", row.installerCommand, "product default", &command);
    reader.Text("Install", "regfile", "", "none", &script);
    reader.Text("Install", "licfile", "", "none", &agreement);
    int32_t runMode = 1, showAgreement = 0, allowNT = 0;
    reader.Number("Install", "runmode", 1, &runMode);
    reader.Number("Install", "displic", 0, &showAgreement);
    reader.Number("Install", "AllowNT", 0, &allowNT);
    std::string ntMessage, caption, nonAdmin;
    // In the NT default message, the first "%s" is replaced by the product name.
    reader.Text("Messages", "NTMsg", Replace(kIDS_NT_NOT_SUPPORTED, "%s", row.productName),
                "string 8", &ntMessage);
    reader.Text("Messages", "caption", kIDS_DEFAULT_CAPTION, "string 7", &caption);
    reader.Text("Messages", "text1", kIDS_CONFIRM_FIRST, "string 51", &text1);
    reader.Text("Messages", "text2", kIDS_CONFIRM_SECOND, "string 52", &text2);
    reader.Text("Messages", "nonadmin", kIDS_NON_ADMIN_TEXT, "string 54", &nonAdmin);

    // The run is silent only when runmode is exactly 1; any other value makes it interactive.
    plan.silent = runMode == 1;
    plan.caption = CodePageToUtf8(caption, codePage);
    // A question exists only for an interactive run with both texts non-empty. The texts are
    // joined by a blank line and then cut to one slot.
    if (!plan.silent && !text1.empty() && !text2.empty())
        plan.question = CodePageToUtf8(Slot(text1 + "\n\n" + text2), codePage);
    plan.ntAllowed = allowNT != 0;
    plan.ntMessage = CodePageToUtf8(Slot(ntMessage), codePage);
    // Unlike the NT message, this text is not cut to a slot.
    plan.nonAdminText = CodePageToUtf8(nonAdmin, codePage);
    plan.agreementShown = showAgreement != 0;
    plan.agreementFile = CodePageToUtf8(agreement, codePage);
    // An empty script or command means that step does nothing. "<CD>" stands for the CD's
    // directory, and the whole command line is cut to one slot.
    if (!script.empty()) {
        plan.registryCommand =
            CodePageToUtf8(Slot(std::string(kRegeditCommand) + "<CD>\\" + script), codePage);
    }
    if (!command.empty())
        plan.installerCommand = CodePageToUtf8(Slot("<CD>\\" + command), codePage);

    int32_t wait = 0, disable = 0;
    reader.Number("PostInstall", "Wait", 0, &wait);
    // Setup waits only when Wait is exactly 1.
    plan.waits = wait == 1;
    // The deletions are read between Wait and DisableBWO, so DelReg sits between them in the
    // settings account.
    PlanDeletions(ini, codePage, &plan);
    reader.Number("PostInstall", "DisableBWO", 0, &disable);
    plan.scannerSwitchedOff = disable != 0;
    return plan;
}

namespace {

// ---- Text ------------------------------------------------------------------------------

std::string Quoted(const std::string& text)
{
    // Only line breaks are escaped, so a two-paragraph question prints on one line.
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

}  // namespace

// Steps are numbered 1 to 11. A plan stopped at settings prints only step 1 after the settings
// account.
void PrintPlanText(const RunPlan& plan, const std::string& file, std::ostream& out)
{
    out << file << ": the run setup.exe would make from this CD (<CD> is its directory)\n";
    out << "\nSettings, as setup reads them:\n";
    for (const ResolvedSetting& setting : plan.settings) {
        out << "  " << setting.name << " = " << Quoted(setting.value);
        if (!setting.from.empty())
            out << "  (" << setting.from << ")";
        out << "\n";
        if (!setting.note.empty())
            out << "      " << setting.note << "\n";
    }
    if (plan.stopStep == "settings") {
        out << "\n1. Settings: no usable product code; setup reports " << Quoted(plan.stopText)
            << " and logs " << Quoted(kIDS_INIT_FAILED)
            << ".\nThe run stops here with exit code 0.\n";
        return;
    }
    out << "\n1. Settings: product " << plan.productCode << " (" << plan.productName
        << "); log key " << plan.logKey << ".\n";
    out << "2. Windows NT 4.0 and earlier: "
        << (plan.ntAllowed ? "allowed (AllowNT)."
                           : "refused with " + Quoted(plan.ntMessage) +
                    ", then the run stops with exit code 0.")
        << "\n";
    // An interactive run with no question prints no step 3.
    if (plan.silent) {
        out << "3. Silent run: the earlier log is deleted and the first line is "
            << Quoted(kIDS_SILENT_START) << ".\n";
    } else if (!plan.question.empty()) {
        out << "3. Interactive run: the question " << Quoted(plan.question) << " (caption "
            << Quoted(plan.caption) << "). Yes deletes the earlier log and goes on; No stops the "
            << "run with " << Quoted(kIDS_CANCELLED) << ".\n";
    }
    if (plan.agreementShown) {
        out << "4. Agreement dialog with the text of " << Quoted(plan.agreementFile)
            << "; Decline stops the run with " << Quoted(kIDS_AGREEMENT_DECLINED) << ".\n";
    } else {
        out << "4. No agreement dialog (displic is 0).\n";
    }
    out << "5. Administrator check on Windows NT, 2000 and later: others get "
        << Quoted(plan.nonAdminText) << " and the run stops.\n";
    out << "6. CD directory: the value " << Quoted(plan.cdDirValueName)
        << " = <CD> in the log key; "
        << "the log's lines start again at 0001.\n";
    // The note on <CD> is printed only when some command uses it.
    if (!plan.registryCommand.empty() || !plan.installerCommand.empty()) {
        out << "   <CD> is the CD's directory in short form; when it still holds a blank, setup "
               "puts each path below that begins with <CD> in quotes.\n";
    }
    out << "7. Registry script: " << (plan.registryCommand.empty() ? "none." : plan.registryCommand)
        << "\n";
    out << "8. Installer: " << (plan.installerCommand.empty() ? "none." : plan.installerCommand);
    // Whether setup waits, and what happens on a failed start, are told only when there is an
    // installer.
    if (!plan.installerCommand.empty()) {
        out << (plan.waits ? "\n   setup waits for it (Wait=1) and ends with its exit code."
                           : "\n   setup does not wait for it.");
        out << " If it cannot be started: " << Quoted(kIDS_PREINSTALL_FAILED)
            << ", exit code 0, nothing more.";
    }
    out << "\n";
    out << "9. Registry values deleted, in this order:";
    if (plan.deletions.empty())
        out << " none.";
    out << "\n";
    for (const PlannedDeletion& deletion : plan.deletions) {
        out << "   [" << deletion.section << "] ";
        // Only "deletes" has a root, key and values; every other outcome prints its reason.
        if (deletion.outcome == "deletes") {
            out << deletion.root << "\\" << deletion.key << ":";
            if (deletion.values.empty())
                out << " no Reg_<n> entry names a value";
            for (size_t n = 0; n < deletion.values.size(); ++n)
                out << (n ? ", " : " ") << Quoted(deletion.values[n]);
            out << "\n";
        } else {
            out << deletion.outcome << ": " << deletion.why << "\n";
        }
    }
    for (const std::string& section : plan.deletionsUndone)
        out << "   [" << section << "] left undone\n";
    out << "10. Previous scanner: "
        << (plan.scannerSwitchedOff
                ? "switched off: the service QNBWRte set to start on demand; the protected value "
                  "\"State\" under HKEY_LOCAL_MACHINE\\Software\\Quillon\\Steward\\Apps\\BWO set "
                  "to 0; its setting SteadyWatch:LoadAtStartup set to 0 and saved."
                : "left alone (DisableBWO is 0).")
        << "\n";
    // The exit code is the installer's only when setup waits and there is an installer; otherwise
    // it is 0.
    out << "11. End: the line " << Quoted(kIDS_PREINSTALL_SUCCEEDED) << "; exit code "
        << (plan.waits && !plan.installerCommand.empty() ? "the installer's." : "0.") << "\n";
}

namespace {

// ---- JSON ------------------------------------------------------------------------------

std::string Json(const std::string& text)
{
    std::string out = "\"";
    // Each byte is taken as unsigned char, so bytes from 0x80 up pass through unchanged as the
    // UTF-8 that CodePageToUtf8 gives.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                static const char digits[] = "0123456789abcdef";
                out += "\\u00";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string JsonOrNull(const std::string& text)
{
    // Empty text becomes JSON null, marking a field that was not given. Fields that always have a
    // value use Json, so empty text there prints "".
    return text.empty() ? "null" : Json(text);
}

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

}  // namespace

// The document has the same content as the text report. A plan stopped at settings ends after
// file, settings, stops and exitCode. A full plan has "stops": null and every step's field.
void PrintPlanJson(const RunPlan& plan, const std::string& file, std::ostream& out)
{
    out << "{\n  \"file\": " << Json(file) << ",\n  \"settings\": [";
    for (size_t n = 0; n < plan.settings.size(); ++n) {
        const ResolvedSetting& s = plan.settings[n];
        // The comma goes before each element after the first, so no trailing comma appears.
        out << (n ? "," : "") << "\n    {\"name\": " << Json(s.name)
            << ", \"value\": " << Json(s.value) << ", \"from\": " << JsonOrNull(s.from)
            << ", \"note\": " << JsonOrNull(s.note) << "}";
    }
    out << "\n  ],\n";
    if (plan.stopStep == "settings") {
        out << "  \"stops\": {\"step\": \"settings\", \"reports\": " << Json(plan.stopText)
            << ", \"logs\": " << Json(kIDS_INIT_FAILED) << "},\n  \"exitCode\": 0\n}\n";
        return;
    }
    out << "  \"product\": {\"code\": " << plan.productCode
        << ", \"name\": " << Json(plan.productName) << "},\n";
    out << "  \"logKey\": " << Json(plan.logKey) << ",\n";
    out << "  \"ntPolicy\": {\"nt4AndEarlierAllowed\": " << Bool(plan.ntAllowed)
        << ", \"message\": " << Json(plan.ntMessage) << "},\n";
    out << "  \"start\": {\"silent\": " << Bool(plan.silent)
        << ", \"question\": " << JsonOrNull(plan.question)
        << ", \"caption\": " << Json(plan.caption) << "},\n";
    out << "  \"agreement\": {\"shown\": " << Bool(plan.agreementShown)
        << ", \"file\": " << JsonOrNull(plan.agreementFile) << "},\n";
    out << "  \"administratorCheck\": {\"message\": " << Json(plan.nonAdminText) << "},\n";
    out << "  \"cdDirectoryValue\": " << Json(plan.cdDirValueName) << ",\n";
    out << "  \"registryScript\": " << JsonOrNull(plan.registryCommand) << ",\n";
    out << "  \"installer\": {\"command\": " << JsonOrNull(plan.installerCommand)
        << ", \"wait\": " << Bool(plan.waits) << "},\n";
    out << "  \"deletions\": [";
    for (size_t n = 0; n < plan.deletions.size(); ++n) {
        const PlannedDeletion& d = plan.deletions[n];
        out << (n ? "," : "") << "\n    {\"section\": " << Json(d.section)
            << ", \"outcome\": " << Json(d.outcome) << ", \"why\": " << JsonOrNull(d.why)
            << ", \"root\": " << JsonOrNull(d.root) << ", \"key\": " << JsonOrNull(d.key)
            << ", \"values\": [";
        for (size_t v = 0; v < d.values.size(); ++v)
            out << (v ? ", " : "") << Json(d.values[v]);
        out << "]}";
    }
    out << "\n  ],\n  \"deletionsUndone\": [";
    for (size_t n = 0; n < plan.deletionsUndone.size(); ++n)
        out << (n ? ", " : "") << Json(plan.deletionsUndone[n]);
    out << "],\n";
    out << "  \"previousScanner\": {\"switchedOff\": " << Bool(plan.scannerSwitchedOff)
        << ", \"actions\": [";
    // When the scanner is left alone, the actions array is empty.
    if (plan.scannerSwitchedOff) {
        out << "\"service QNBWRte: start on demand\", "
               "\"HKEY_LOCAL_MACHINE\\\\Software\\\\Quillon\\\\Steward\\\\Apps\\\\BWO\\\\State: "
               "protected REG_DWORD 0\", \"setting SteadyWatch:LoadAtStartup: 0, saved\"";
    }
    out << "]},\n";
    out << "  \"stops\": null,\n  \"lastLine\": " << Json(kIDS_PREINSTALL_SUCCEEDED) << ",\n";
    // exitCode is either the number 0 or the string "installer", the same condition as in the text
    // report.
    out << "  \"exitCode\": "
        << (plan.waits && !plan.installerCommand.empty() ? "\"installer\"" : "0") << "\n}\n";
}

// The CD's Install.ini is located and read, the keys are checked, and the plan is printed. The
// status is ExitFound when Install.ini is absent or the plan stops at settings, and ExitCannotRun
// for arguments or read failures.
int RunExplain(const Arguments& args, std::ostream& out, std::ostream& err)
{
    if (args.positional.size() != 1)
        return UsageError("explain", "expected CD (the CD's folder or its Install.ini)", err);
    // The plan is read with kDefaultCodePage unless --codepage names another.
    unsigned codePage = kDefaultCodePage;
    if (args.Has("codepage") && !ParseCodePage(args.Value("codepage"), &codePage)) {
        return UsageError(
            "explain",
            "--codepage " + args.Value("codepage") + " is no code page this system knows", err);
    }
    SettingsFile file;
    if (!LocateSettings(args.positional[0], "explain", &file, err))
        return ExitCannotRun;
    if (!file.present) {
        Diagnose(err, file.shown, 0, true,
                 std::string("not on the CD; setup stops with \"") + kTextComponentMissing + "\"");
        return ExitFound;
    }
    std::string bytes, readError;
    // The file read is the shown name's last component under file.root.
    if (!ReadWholeFile((file.root / PathOf(file.shown).filename()).u8string(), &bytes,
                       &readError)) {
        err << "preinst explain: " << readError << "\n";
        return ExitCannotRun;
    }
    // The CD's setup.exe against the keys the plan was read with: with other keys every protected
    // entry would read as absent on the customer's machine, whatever the plan says.
    const KeyCheck keys = ReportCdKeys(file.root.u8string(), file.shown, err);
    // A key mismatch is only a warning: the plan is still printed, and the exit status does not
    // depend on the keys.
    if (keys.level == KeyCheck::Error)
        err << "preinst explain: the plan below is what a setup.exe built with this preinst's keys would do\n";
    const RunPlan plan = PlanRun(IniFile(bytes), codePage);
    if (args.Has("json"))
        PrintPlanJson(plan, file.shown, out);
    else
        PrintPlanText(plan, file.shown, out);
    // Only a plan with no stop step gives ExitOk.
    return plan.stopStep.empty() ? ExitOk : ExitFound;
}

}  // namespace preinst

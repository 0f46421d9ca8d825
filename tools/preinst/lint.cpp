// PURPOSE: the lint command: Install.ini read as setup reads it, and every problem a release
// engineer must fix before the CD is pressed.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "base/install_format.h"
#include "commands.h"
#include "file_io.h"
#include "ini_file.h"
#include "lint.h"
#include "profile_reader.h"
#include "profile_struct.h"
#include "settings/product_defaults.h"
#include "settings_layout.h"

namespace preinst {

namespace {

namespace fs = std::filesystem;

// sizeof counts the terminating zero, so one is taken off to get the length of kLogSubkey's text;
// this only holds while kLogSubkey is a character array and not a pointer.
const size_t kLogSubkeyLength = sizeof kLogSubkey - 1;
// A DelReg Count more than this above the highest Reg_<n> is a mistake, not a spare slot.
const int64_t kFarAboveHighest = 100;
// The shortest CD directory setup can run from, a drive's root without its backslash.
const char kShortestCdDir[] = "D:";
// setup's message texts, quoted as the diagnostics quote them, so the release engineer sees the
// exact words setup shows.
const std::string kMessage42 = std::string("\"") + kTextNoProductCode + "\"";
const std::string kMessage50 = std::string("\"") + kTextDeletePathNotFound + "\"";

// Words whose number reads 0 and that mean "no" to whoever wrote them: no harm done.
bool MeansNo(const std::string& text)
{
    // Quotes come off first and the word is lowered, so "No", 'OFF' and "\"false\"" all count as
    // meaning no.
    std::string word = Lower(StripQuotes(text));
    return word == "no" || word == "false" || word == "off" || word == "n";
}

// One Linter checks one file. Each check appends to messages_ in the order Run calls it, and Run
// sorts them by line at the end.
class Linter {
public:
    // Only references are kept: the caller must keep `ini` and `exists` alive for as long as the
    // Linter runs.
    Linter(const IniFile& ini, const std::function<bool(const std::string&)>& exists)
        : ini_(ini), exists_(exists)
    {
    }

    std::vector<LintMessage> Run();

private:
    void Error(size_t line, const std::string& text)
    {
        messages_.push_back({line + 1, true, text});
    }
    void Warning(size_t line, const std::string& text)
    {
        messages_.push_back({line + 1, false, text});
    }
    // 0 when the section is missing, so a message about it points at the file's first line.
    size_t SectionLine(const std::string& section) const
    {
        size_t line = 0;
        return ini_.FindSection(section, &line) ? line : 0;
    }
    size_t EntryLine(const std::string& section, const std::string& name) const
    {
        IniEntryRef ref;
        if (ini_.FindEntry(section, name, &ref))
            return ref.line;
        if (ini_.FindEntry(section, "_" + name, &ref))
            return ref.line;
        return SectionLine(section);
    }

    void CheckLayout(const std::set<std::string>& sections);
    void CheckEntryName(size_t line, const std::string& section);
    void CheckSectionName(size_t line, const std::set<std::string>& sections);
    void CheckLogKey();
    void CheckCommandLines();
    void CheckEntry(const std::string& section, const std::string& name, EntryKind kind);
    void CheckProductCode();
    void CheckFiles();
    void CheckPostInstall();
    void CheckDelRegSection(const std::string& section, size_t listedAt);
    void CheckCdFile(const std::string& relative, size_t line, const std::string& what);

    const IniFile& ini_;
    const std::function<bool(const std::string&)>& exists_;
    std::vector<LintMessage> messages_;
    // Filled by Run before CheckLayout, because CheckSectionName offers these names as suggestions
    // and CheckPostInstall walks them.
    std::vector<std::string> delRegSections_;  // the DelReg list, split
    // Set only by CheckProductCode, and only to a code within range. CheckLogKey and CheckFiles
    // index ProductDefaults with it only when haveProductCode_ is true, so Run must call
    // CheckProductCode before them.
    int32_t productCode_ = -1;
    bool haveProductCode_ = false;
};

// Warns about each entry of a section that setup reads that is no entry setup reads there.
void Linter::CheckEntryName(size_t n, const std::string& section)
{
    // A copy, so that the leading underscore of a protected entry's header can come off:
    // "_prdcode" is checked as "prdcode". The messages still quote the name as written.
    std::string name = ini_.lines()[n].name;
    if (!name.empty() && name[0] == '_')
        name = name.substr(1);  // a protected entry's header
    std::vector<std::string> known;
    for (const KnownEntry& entry : KnownEntries()) {
        // `section` arrives lowercased from CheckLayout, so the known section names are lowered
        // before comparing.
        if (Lower(entry.section) == section)
            known.push_back(entry.name);
    }
    // CheckLayout calls this only for sections setup reads. A read section with no known entries
    // is one that DelReg lists, so its names are Count, hkey, RegPath and canonical Reg_<n>.
    if (known.empty()) {  // a section that DelReg lists
        known = DelRegEntryNames();
        uint64_t number = 0;
        bool canonical = false;
        if (DelRegValueName(name, &number, &canonical) && canonical)
            return;
    }
    for (const std::string& candidate : known) {
        if (EqualsNoCase(candidate, name))
            return;
    }
    // A name setup reads in another section: the first such section is named and no spelling hint
    // is given.
    for (const KnownEntry& entry : KnownEntries()) {
        if (EqualsNoCase(entry.name, name)) {
            Warning(n,
                    "\"" + ini_.lines()[n].name + "\" belongs in [" + entry.section +
                        "]; setup does not read it here");
            return;
        }
    }
    // An empty suggestion means no known name is near enough, and the message then goes without a
    // hint.
    const std::string suggestion = NearestName(name, known);
    Warning(n,
            "setup does not read an entry \"" + ini_.lines()[n].name + "\" here" +
                (suggestion.empty() ? std::string() : " (did you mean \"" + suggestion + "\"?)"));
}

// Warns about a section that setup never reads: a misspelt one, or a DelReg section that the
// list does not name.
void Linter::CheckSectionName(size_t n, const std::set<std::string>& sections)
{
    const std::string& name = ini_.lines()[n].name;
    // Either DelReg entry is enough to take the section for an unlisted DelReg section, and that
    // warning replaces the spelling one.
    IniEntryRef ref;
    if (ini_.FindEntry(name, kDelRegCountName, &ref) ||
        ini_.FindEntry(name, kDelRegPathName, &ref)) {
        Warning(n,
                "[" + name +
                    "] looks like a DelReg section, but [PostInstall] DelReg does not list it; "
                    "setup deletes nothing of it");
        return;
    }
    // The names a misspelt header may have meant: the three fixed sections and every section
    // DelReg lists.
    std::vector<std::string> candidates = {"Install", "Messages", "PostInstall"};
    candidates.insert(candidates.end(), delRegSections_.begin(), delRegSections_.end());
    const std::string suggestion = NearestName(name, candidates);
    if (!suggestion.empty() && !sections.count(Lower(name))) {
        Warning(n,
                "setup reads no section [" + name + "] (did you mean [" + suggestion +
                    "]?); nothing here is read");
        return;
    }
    Warning(n, "setup reads no section [" + name + "]; nothing here is read");
}

void Linter::CheckLayout(const std::set<std::string>& sections)
{
    // `current` is the lowered name of the section being walked, and "" before the first header.
    // Since "" is never a read section, lines above the first header are passed over.
    const std::vector<IniLine>& lines = ini_.lines();
    std::set<std::string> seenSections;
    std::string current;
    bool firstOfName = false;
    std::set<std::string> seenEntries;
    for (size_t n = 0; n < lines.size(); ++n) {
        const IniLine& line = lines[n];
        if (line.kind == IniLine::Section) {
            current = Lower(line.name);
            // True only for the first header of that name, letter case ignored, which is the one
            // FindSection finds.
            firstOfName = seenSections.insert(current).second;
            seenEntries.clear();
            // A second header of a read section gets its own warning. A second header of an unread
            // section gets none, because its first header was already reported.
            if (!firstOfName && sections.count(current)) {
                Warning(n,
                        "a second [" + line.name +
                            "] section; setup reads only the first one, so nothing here is read");
            } else if (firstOfName && !sections.count(current)) {
                CheckSectionName(n, sections);
            }
            continue;
        }
        // Lines of unread sections and of later duplicates are skipped: setup never sees them.
        if (!sections.count(current) || !firstOfName)
            continue;
        if (line.kind == IniLine::Other) {
            Warning(n, "\"" + line.name + "\" is no entry (no =); setup ignores this line");
            continue;
        }
        if (line.kind != IniLine::Entry)
            continue;
        // Names are compared lowercased, so "PrdCode" after "prdcode" is a duplicate. Only the
        // first is name-checked, in line with FindEntry.
        if (!seenEntries.insert(Lower(line.name)).second) {
            Warning(n, "a second \"" + line.name + "\" entry; setup reads only the first one");
            continue;
        }
        CheckEntryName(n, current);
    }
}

void Linter::CheckEntry(const std::string& section, const std::string& name, EntryKind kind)
{
    // InspectEntry tells whether the entry is missing, protected (a "_name" header with its data)
    // or plain, and where each part stands.
    EntryInspection entry = InspectEntry(ini_, section, name);
    const std::string where = "\"" + name + "\"";
    // A broken header is reported even though reading goes on, because setup then falls back to
    // the plain entry.
    if (entry.headerPresent && entry.headerDecode != ProfileStructOk) {
        Error(entry.headerLine,
              "the header entry \"_" + name + "\" is not a valid 36-byte structure; setup reads " +
                  where + " as a plain entry");
    }
    if (entry.form == EntryInspection::Missing)
        return;
    if (entry.form == EntryInspection::Protected) {
        if (entry.result != 0) {
            std::string text = "the protected entry " + where + " fails its checks:";
            for (size_t n = 0; n < entry.failures.size(); ++n)
                text += (n ? "; " : " ") + entry.failures[n];
            // The error points at the data line when there is one, else at the header.
            Error(entry.dataPresent ? entry.dataLine : entry.headerLine,
                  text + "; setup reads it as missing");
            return;
        }
        std::string text = PayloadText(entry.payload);
        // A text payload exactly as long as setup's buffer needs a zero as its last byte. Without
        // it, the text runs past the buffer's end.
        if (kind == EntryKind::Text && entry.payload.size() == kSettingSlotSize &&
            entry.payload.back() != 0) {
            Error(entry.dataLine,
                  "the protected text " + where +
                      " fills setup's 260-byte buffer without a terminating zero");
        }
        if (kind == EntryKind::Number) {
            bool clean = false;
            // When DecimalValue reports the deciphered text as not clean, the message shows the
            // number setup takes from it.
            int32_t value = DecimalValue(text, &clean);
            if (!clean) {
                Error(entry.dataLine,
                      "the protected number " + where + " deciphers to \"" + text +
                          "\", which setup reads as " + std::to_string(value));
            }
        }
        return;
    }
    // A plain entry, with one pair of quotes removed as GetPrivateProfileStringA removes it, so
    // the length counted is the length setup gets. For example, a 300-character text is reported
    // as cut to 259.
    const std::string value = StripQuotes(ini_.lines()[entry.dataLine].value);
    const size_t line = entry.dataLine;
    if (kind == EntryKind::Text) {
        if (value.size() > kSettingSlotSize - 1) {
            Error(line,
                  "the text of " + where + " is " + std::to_string(value.size()) +
                      " characters; setup reads only the first 259");
        }
        return;
    }
    // An empty number is only a warning: setup falls back to its default.
    if (value.empty()) {
        Warning(line, where + " is empty; setup takes its default");
        return;
    }
    bool clean = false;
    int32_t number = ProfileIntValue(value, &clean);
    // A written -1001 cannot be told from a missing entry, because setup uses that number as its
    // marker for one.
    if (number == kAbsentNumber) {
        Warning(line, where + " reads as -1001, which setup takes for a missing entry");
    } else if (!clean) {
        std::string text = name + "=" + value + " reads as the number " + std::to_string(number);
        // "No" reads as 0, as the writer meant, so it is only a warning. Other text that reads as
        // 0 or as a number other than meant is an error.
        if (number == 0 && MeansNo(value)) {
            Warning(line, text + ", as meant; write 0");
        } else {
            Error(line, text + " (a number is expected)");
        }
    }
}

void Linter::CheckProductCode()
{
    int32_t code = 0;
    // False covers both a missing prdcode and one that does not read as a number. Either way the
    // message quotes setup's stop message.
    if (!ReadSettingNumber(ini_, "Install", "prdcode", &code)) {
        Error(EntryLine("Install", "prdcode"),
              "no product code: [Install] prdcode is missing or does not read; setup stops with " +
                  kMessage42);
        return;
    }
    // Only a code from 0 to kProductCodeCount - 1 is kept, which keeps the later ProductDefaults
    // lookups in range.
    if (code < 0 || code >= kProductCodeCount) {
        Error(EntryLine("Install", "prdcode"),
              "prdcode=" + std::to_string(code) + " is outside 0 to " +
                  std::to_string(kProductCodeCount - 1));
        return;
    }
    productCode_ = code;
    haveProductCode_ = true;
}

void Linter::CheckCdFile(const std::string& relative, size_t line, const std::string& what)
{
    // `exists_` takes the name relative to the CD's root.
    if (exists_(relative))
        return;
    // The system's process creation adds .exe to a program name without an extension.
    if (what == "installer" && fs::path(relative).extension().empty() && exists_(relative + ".exe"))
        return;
    Error(line, "the " + what + " \"" + relative + "\" is not on the CD");
}

void Linter::CheckFiles()
{
    std::string command;
    // A cline entry is blamed on its own line. Without one, setup uses the product's default
    // command, and the blame moves to prdcode.
    size_t commandLine = EntryLine("Install", "cline");
    if (!ReadSettingText(ini_, "Install", "cline", &command)) {
        // Without a valid product code there is no default command to check, and CheckProductCode
        // has already reported the code.
        if (!haveProductCode_)
            return;
        command = ProductDefaults[productCode_].installerCommand;
        commandLine = EntryLine("Install", "prdcode");
    }
    if (command.empty()) {
        Warning(commandLine, "no installer command: setup launches no installer");
    } else {
        // setup starts "<CD directory>\<command>" unquoted: the program is everything up to the
        // first blank.
        CheckCdFile(command.substr(0, command.find(' ')), commandLine, "installer");
    }
    std::string script;
    if (ReadSettingText(ini_, "Install", "regfile", &script)) {
        size_t line = EntryLine("Install", "regfile");
        CheckCdFile(script, line, "registry script");
        if (script.find(' ') != std::string::npos) {
            Error(line,
                  "the registry script name holds a blank; setup passes it to regedit unquoted, "
                  "which splits it");
        }
    }
    std::string agreement;
    int32_t show = 0, runMode = 1;
    // The dialog counts as shown only when displic reads as a number and that number is not 0.
    const bool shown = ReadSettingNumber(ini_, "Install", "displic", &show) && show != 0;
    const bool haveAgreement = ReadSettingText(ini_, "Install", "licfile", &agreement);
    // setup opens the agreement file by its name as it stands: a full path is the engineer's
    // business, a relative one must be on the CD.
    const bool fullPath = agreement.size() >= 2 &&
        (agreement[1] == ':' || agreement[0] == '\\' || agreement[0] == '/');
    // A missing agreement file is an error only when the dialog is shown. Otherwise it is a
    // warning.
    if (haveAgreement && !fullPath && !exists_(agreement)) {
        const size_t line = EntryLine("Install", "licfile");
        const std::string text = "the agreement file \"" + agreement + "\" is not on the CD";
        if (shown)
            Error(line, text);
        else
            Warning(line, text + " (displic is not set, so it is not shown)");
    }
    if (shown && !haveAgreement) {
        Error(EntryLine("Install", "displic"),
              "displic asks for the agreement dialog but no licfile names its text");
    }
    // A missing or unreadable runmode is taken as 1, and the warning below treats 1 as a silent
    // run.
    if (!ReadSettingNumber(ini_, "Install", "runmode", &runMode))
        runMode = 1;
    if (shown && runMode == 1) {
        Warning(EntryLine("Install", "displic"),
                "displic shows the agreement dialog in a silent run (runmode is 1 or missing): an "
                "unattended run waits on it until someone answers");
    }
}

// The log key HKLM\<product key>\Installer must be a key setup can create: else a run leaves no
// log and no CD directory value.
void Linter::CheckLogKey()
{
    std::string key;
    if (ReadSettingText(ini_, "Install", "prdkey", &key)) {
        const size_t line = EntryLine("Install", "prdkey");
        // The log key's path is formed as prdkey followed by kLogSubkey under HKLM, so a leading
        // backslash makes an empty first path element.
        if (key[0] == '\\') {
            Error(line,
                  "prdkey begins with a backslash; the log key \"" + key + kLogSubkey +
                      "\" cannot be created, so a run leaves no log and no CD directory "
                      "value");
        }
        // The same sum that setup's 260-byte buffer must hold: every character past 259 is lost
        // from the log key's path.
        if (key.size() + kLogSubkeyLength > kSettingSlotSize - 1) {
            Error(line,
                  "prdkey and \"" + std::string(kLogSubkey) + "\" make " +
                      std::to_string(key.size() + kLogSubkeyLength) +
                      " characters; setup cuts the log key's path to 259");
        }
        return;
    }
    // With no prdkey, setup takes the product's default key. When that is empty, the log key is
    // kLogSubkey alone.
    if (haveProductCode_ && ProductDefaults[productCode_].productKey[0] == '\0') {
        Error(EntryLine("Install", "prdcode"),
              "no prdkey, and product " + std::to_string(productCode_) +
                  " has no key of its own: the log key is \"" + kLogSubkey +
                  "\", which cannot be created, so a run leaves no log and no CD directory value");
    }
}

// Command lines that are cut even on the shortest CD directory, and comments that are none.
void Linter::CheckCommandLines()
{
    // 2 characters for "D:" plus 1 for the backslash makes 3. For example, a 257-character cline
    // gives 3 + 257 = 260, which is over 259, so it is an error.
    const size_t base = sizeof kShortestCdDir - 1 + 1;  // "D:" and the backslash
    std::string command, script;
    if (ReadSettingText(ini_, "Install", "cline", &command)) {
        const size_t line = EntryLine("Install", "cline");
        // Only the first semicolon is looked at. It counts as comment-like at the start or after a
        // blank or tab: "a.exe ;x" warns, while "a.exe;x" does not.
        const size_t semicolon = command.find(';');
        if (semicolon != std::string::npos &&
            (semicolon == 0 || command[semicolon - 1] == ' ' || command[semicolon - 1] == '\t')) {
            Warning(line,
                    "cline holds \"" + command.substr(semicolon) +
                        "\", which looks like a comment; the profile functions keep it and "
                        "setup passes it to the installer as arguments");
        }
        if (base + command.size() > kSettingSlotSize - 1) {
            Error(line,
                  "the installer's command line is " + std::to_string(base + command.size()) +
                      " characters even from " + kShortestCdDir + "; setup cuts it to 259");
        }
    }
    if (ReadSettingText(ini_, "Install", "regfile", &script)) {
        // The regedit command, the CD directory and the script name together must fit in 259
        // characters.
        const size_t length = std::string(kRegeditCommand).size() + base + script.size();
        if (length > kSettingSlotSize - 1) {
            Error(EntryLine("Install", "regfile"),
                  "the registry script's command line is " + std::to_string(length) +
                      " characters even from " + kShortestCdDir + "; setup cuts it to 259");
        }
    }
}

void Linter::CheckDelRegSection(const std::string& section, size_t listedAt)
{
    size_t header = 0;
    if (!ini_.FindSection(section, &header)) {
        Warning(listedAt,
                "DelReg lists [" + section + "], which is not in the file; setup passes over it");
        return;
    }
    // Each entry's form is checked first, whether plain or protected, so that a bad Count is
    // reported before it is used.
    CheckEntry(section, kDelRegCountName, EntryKind::Number);
    for (const char* name : {kDelRegRootName, kDelRegPathName})
        CheckEntry(section, name, EntryKind::Text);
    int32_t count = 0;
    // A Count that is missing, unreadable, 0 or negative makes setup skip the whole section, so
    // nothing further is checked.
    if (!ReadSettingNumber(ini_, section, kDelRegCountName, &count) || count <= 0) {
        Warning(EntryLine(section, "Count"),
                "[" + section + "] has no positive Count; setup passes over it");
        return;
    }
    std::string root, path;
    bool haveRoot = ReadSettingText(ini_, section, kDelRegRootName, &root);
    bool havePath = ReadSettingText(ini_, section, kDelRegPathName, &path);
    if (!haveRoot || !havePath) {
        // When both entries are missing, the message names "hkey".
        Error(header,
              "[" + section + "] has a positive Count but no " + (haveRoot ? "RegPath" : "hkey") +
                  "; setup reports " + kMessage50 + " and deletes nothing more");
        return;
    }
    // Letter case is ignored. The Reg_<n> checks still run, so every problem of the section shows
    // in one run.
    if (!EqualsNoCase(root, kDelRegRootMachine) && !EqualsNoCase(root, kDelRegRootClasses)) {
        Error(EntryLine(section, "hkey"),
              "hkey=" + root + " is neither hklm nor hkcr; setup deletes nothing for [" + section +
                  "]");
    }
    // Missing numbers, as ranges; a huge Count is checked up to the entries the section can hold.
    const int32_t limit = std::min<int32_t>(count, static_cast<int32_t>(ini_.lines().size()) + 1);
    // The first number of the current run of missing Reg_<n>, and 0 while there is none.
    int32_t missingFrom = 0;
    auto flush = [&](int32_t to) {
        // flush(to) reports the run from missingFrom to `to`, then clears it. A run that begins
        // above `to` is dropped. For example, with Count=5 and only Reg_1 and Reg_4 present, n=4
        // flushes "Reg_2 to Reg_3", and flush(5) at the end reports Reg_5.
        if (!missingFrom || missingFrom > to) {
            missingFrom = 0;
            return;
        }
        Warning(EntryLine(section, "Count"),
                "Count=" + std::to_string(count) + " but " +
                    (missingFrom == to
                         ? "Reg_" + std::to_string(to) + " is missing or empty; setup skips it"
                         : "Reg_" + std::to_string(missingFrom) + " to Reg_" + std::to_string(to) +
                             " are missing or empty; setup skips them"));
        missingFrom = 0;
    };
    for (int32_t n = 1; n <= limit; ++n) {
        std::string name = kDelRegValuePrefix + std::to_string(n);
        std::string value;
        if (n <= count && ReadSettingText(ini_, section, name, &value)) {
            flush(n - 1);
            CheckEntry(section, name, EntryKind::Text);
        } else if (n <= count) {
            if (!missingFrom)
                missingFrom = n;
        }
    }
    // The highest Reg_<n> present; a Count far above it makes setup read every missing entry.
    int32_t highest = 0;
    // Counts down from limit, so the first number present is the highest; 0 when none is present.
    for (int32_t n = limit; n >= 1 && !highest; --n) {
        std::string value;
        if (ReadSettingText(ini_, section, kDelRegValuePrefix + std::to_string(n), &value))
            highest = n;
    }
    // With Count=500 and Reg_3 the highest, 497 is above 100. flush(3) drops the run above Reg_3,
    // which the far-above warning covers instead.
    if (static_cast<int64_t>(count) - highest > kFarAboveHighest) {
        flush(highest);
        Warning(EntryLine(section, kDelRegCountName),
                "Count=" + std::to_string(count) + " is far above the highest entry, " +
                    (highest ? kDelRegValuePrefix + std::to_string(highest)
                             : std::string("none at all")) +
                    "; setup reads the " + std::to_string(count - highest) +
                    " entries above it that are not there, one by one");
    } else {
        flush(count);
    }
    // Walks the section's own lines up to the next header, so that every Reg_<n> numbered above
    // Count is reported, whatever spelling DelRegValueName accepts.
    for (size_t end = header + 1;
         end < ini_.lines().size() && ini_.lines()[end].kind != IniLine::Section; ++end) {
        const IniLine& line = ini_.lines()[end];
        uint64_t n = 0;
        bool canonical = false;
        if (line.kind == IniLine::Entry && DelRegValueName(line.name, &n, &canonical) &&
            n > static_cast<uint64_t>(count)) {
            Warning(end,
                    line.name + " is beyond Count=" + std::to_string(count) +
                        "; setup does not read it");
        }
    }
}

void Linter::CheckPostInstall()
{
    int32_t wait = 0;
    // A Wait that does not read is left alone. Any value read other than 0 or 1 warns, because
    // only 1 makes setup wait.
    if (ReadSettingNumber(ini_, "PostInstall", "Wait", &wait) && wait != 0 && wait != 1) {
        Warning(EntryLine("PostInstall", "Wait"),
                "Wait reads as " + std::to_string(wait) +
                    "; setup waits for the installer only when it is exactly 1");
    }
    if (delRegSections_.empty())
        return;
    // Every DelReg section that is not in the file is blamed on the DelReg entry that lists it.
    const size_t listedAt = EntryLine("PostInstall", "DelReg");
    std::set<std::string> done;
    for (const std::string& section : delRegSections_) {
        // A section listed twice, letter case ignored, is checked once.
        if (done.insert(Lower(section)).second)
            CheckDelRegSection(section, listedAt);
    }
}

std::vector<LintMessage> Linter::Run()
{
    // The lowered names of the sections setup reads. CheckLayout compares lowered header names
    // against this set.
    std::set<std::string> sections = {"install", "messages", "postinstall"};
    std::string list;
    if (ReadSettingText(ini_, "PostInstall", "DelReg", &list))
        delRegSections_ = SplitDelRegList(list);
    for (const std::string& section : delRegSections_)
        sections.insert(Lower(section));
    CheckLayout(sections);
    // Checks the form of every known entry, before the checks below read values from them.
    for (const KnownEntry& entry : KnownEntries())
        CheckEntry(entry.section, entry.name, entry.kind);
    CheckProductCode();

    CheckLogKey();
    CheckCommandLines();
    std::string text1, text2;
    if (ReadSettingText(ini_, "Messages", "text1", &text1) &&
        ReadSettingText(ini_, "Messages", "text2", &text2) &&
        text1.size() + 2 + text2.size() > kSettingSlotSize - 1) {
        Warning(EntryLine("Messages", "text2"),
                "text1, two line breaks and text2 make " +
                    std::to_string(text1.size() + 2 + text2.size()) +
                    " characters; setup cuts the question to 259");
    }
    CheckFiles();
    CheckPostInstall();
    // The sort is stable, so messages on one line keep the order in which the checks made them.
    std::stable_sort(messages_.begin(), messages_.end(),
                     [](const LintMessage& a, const LintMessage& b) { return a.line < b.line; });
    return messages_;
}

}  // namespace

std::vector<LintMessage> LintSettings(const IniFile& ini, const std::string& bytes,
                                      const std::function<bool(const std::string&)>& exists)
{
    std::vector<LintMessage> messages;
    switch (DetectEncoding(bytes)) {
    case IniEncoding::Utf8Bom:
        messages.push_back(
            {1, true,
             "the file begins with a UTF-8 byte order mark; Windows 9x and the ANSI profile "
             "functions take it for part of the first line, so its section is not found"});
        break;
    case IniEncoding::Utf16:
        messages.push_back(
            {1, true, "the file is UTF-16; Windows 9x reads no section of it: save it as ANSI"});
        break;
    case IniEncoding::Ansi:
        break;
    }
    // The rules still run on a badly encoded file, so all its other problems are listed too.
    Linter linter(ini, exists);
    std::vector<LintMessage> found = linter.Run();
    messages.insert(messages.end(), found.begin(), found.end());
    return messages;
}

}  // namespace preinst

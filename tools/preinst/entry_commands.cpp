// PURPOSE: the commands on single INI entries: seal (write a protected entry) and open (read an
// entry as setup reads it).
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/install_format.h"
#include "commands.h"
#include "file_io.h"
#include "hex.h"
#include "ini_file.h"
#include "profile_reader.h"
#include "profile_struct.h"
#include "protect/records.h"

namespace preinst {

namespace {

// Returns false with a phrase in *problem that the caller appends to "the section name" or "the
// entry name", so each phrase reads as a predicate. Sections and entries share the first three
// checks and differ only in the last two.
bool ValidName(const std::string& name, bool isSection, std::string* problem)
{
    if (name.empty()) {
        *problem = "is empty";
        return false;
    }
    // Only leading or trailing white space is refused, so an inner blank as in "My App" passes.
    if (Trim(name) != name) {
        *problem = "begins or ends with white space, which the profile functions drop";
        return false;
    }
    if (name.find_first_of("\r\n") != std::string::npos) {
        *problem = "holds a line break";
        return false;
    }
    // A section name holding ] would be written as a header that ends at that ], so "a]b" would
    // not come back as "a]b".
    if (isSection && name.find(']') != std::string::npos) {
        *problem = "holds ], which ends a section name";
        return false;
    }
    // name[0] is reachable only because the empty case returned above. An entry name with = would
    // split at it when read back, a leading ; would make the line a comment and a leading [ a
    // section header.
    if (!isSection && (name.find('=') != std::string::npos || name[0] == ';' || name[0] == '[')) {
        *problem = "holds = or begins with ; or [, so it would not read back as this entry";
        return false;
    }
    return true;
}

// A signed 32-bit decimal number, as setup's decimal conversion reads it back.
bool ParseNumber(const std::string& text, int32_t* number)
{
    // Refusing padded text matters because strtoll would otherwise skip leading white space and
    // accept " 5".
    if (text.empty() || Trim(text) != text)
        return false;
    // At most one sign is allowed; p is where the digits must start, so a lone "-" or "+" fails
    // the next test.
    size_t p = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (p == text.size())
        return false;
    // Only digits may follow the sign, so "12a", "1.5" and "--3" fail and strtoll always consumes
    // the whole text.
    for (size_t n = p; n < text.size(); ++n) {
        if (text[n] < '0' || text[n] > '9')
            return false;
    }
    // errno is cleared because strtoll sets it only on overflow. The range test then narrows to 32
    // bits: "2147483648" fits a long long but is refused, while "-2147483648" passes.
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    *number = static_cast<int32_t>(value);
    return true;
}

// Text and number payloads are shown from their stored text. A number goes back through
// DecimalValue, so it prints as the value setup would convert. Any other type is shown as its size
// and hex bytes.
std::string Describe(const EntryInspection& entry)
{
    std::string text;
    switch (entry.header.valueType) {
    case kValueTypeText:
        return "protected text: " + PayloadText(entry.payload);
    case kValueTypeNumber:
        return "protected number: " + std::to_string(DecimalValue(PayloadText(entry.payload)));
    default:
        return "protected bytes (type " + std::to_string(entry.header.valueType) + ", " +
            std::to_string(entry.payload.size()) +
            " bytes): " + HexText(entry.payload.data(), entry.payload.size());
    }
}

// What the command line asks seal to write.
struct SealRequest {
    std::string path, section, name;
    // Text is the type when the command line gives no type option.
    uint32_t valueType = kValueTypeText;
    std::string value;  // the text, the number's text, or the bytes in hexadecimal
};

// The last option decides the type, and any option other than text or number is taken as bytes.
// With bytes the hex value comes from the --bytes option, so only INI SECTION ENTRY are
// positional; otherwise the value is the fourth positional, as in a.ini Install prdcode 3
// --number.
bool ParseSealArguments(const Arguments& args, SealRequest* request, std::ostream& err)
{
    // Every option is counted, so two options of any kind fail the one-type check.
    int typeOptions = 0;
    for (const auto& option : args.options) {
        ++typeOptions;
        if (option.first == "text")
            request->valueType = kValueTypeText;
        else if (option.first == "number")
            request->valueType = kValueTypeNumber;
        else
            request->valueType = kValueTypeBytes;
    }
    if (typeOptions > 1) {
        UsageError("seal", "give one of --text, --number and --bytes", err);
        return false;
    }
    const std::vector<std::string>& positional = args.positional;
    const size_t wanted = request->valueType == kValueTypeBytes ? 3 : 4;
    if (positional.size() != wanted) {
        UsageError("seal",
                   wanted == 3 ? "expected INI SECTION ENTRY with --bytes"
                               : "expected INI SECTION ENTRY VALUE",
                   err);
        return false;
    }
    request->path = positional[0];
    request->section = positional[1];
    request->name = positional[2];
    // Value returns the last --bytes occurrence.
    request->value = wanted == 4 ? positional[3] : args.Value("bytes");
    std::string problem;
    // Names are checked only after the argument count is right, so a wrong count is reported with
    // the usage and not as a name problem.
    if (!ValidName(request->section, true, &problem)) {
        err << "preinst seal: the section name " << problem << "\n";
        return false;
    }
    if (!ValidName(request->name, false, &problem)) {
        err << "preinst seal: the entry name " << problem << "\n";
        return false;
    }
    return true;
}

// The payload. A text keeps its terminating zero, so that it reads back terminated whatever
// the reader's buffer held before; setup reads it into a 260-byte buffer, so at most 259
// characters fit. A number is stored as its decimal text, which is what setup converts.
bool BuildPayload(const SealRequest& request, std::vector<unsigned char>* payload,
                  std::ostream& err)
{
    const std::string& value = request.value;
    if (request.valueType == kValueTypeBytes) {
        // Bytes are stored exactly as given, with no terminating zero, and must fit the slot
        // whole: 1 to kSettingSlotSize bytes.
        if (!ParseHex(value, payload)) {
            err << "preinst seal: \"" << value
                << "\" is not a sequence of hexadecimal byte pairs\n";
            return false;
        }
        if (payload->empty() || payload->size() > kSettingSlotSize) {
            err << "preinst seal: " << payload->size() << " bytes; setup reads 1 to "
                << kSettingSlotSize << " bytes\n";
            return false;
        }
        return true;
    }
    // Only text and number reach this check, because the bytes case returned above.
    if (value.empty()) {
        err << "preinst seal: the value is empty; setup reads an empty entry as a missing one\n";
        return false;
    }
    std::string text = value;
    if (request.valueType == kValueTypeNumber) {
        int32_t number = 0;
        if (!ParseNumber(value, &number)) {
            err << "preinst seal: \"" << value
                << "\" is not a decimal number from -2147483648 to 2147483647\n";
            return false;
        }
        // The number is rewritten by to_string, so "+042" is stored as "42" and "-0" as "0".
        text = std::to_string(number);
    } else if (value.size() >= kSettingSlotSize) {
        err << "preinst seal: the text is " << value.size() << " bytes; setup reads at most "
            << kSettingSlotSize - 1 << " bytes of text\n";
        return false;
    } else if (value.find('\0') != std::string::npos) {
        err << "preinst seal: the text holds a zero byte\n";
        return false;
    }
    payload->assign(text.begin(), text.end());
    // Number text is terminated too, like a text.
    payload->push_back(0);
    return true;
}

// The structure text of a byte block, as WritePrivateProfileStructA writes it.
std::string StructText(const void* data, size_t size)
{
    // One byte more than ProfileStructTextLength is given to the encoder, and pop_back drops it.
    // The result is exactly ProfileStructTextLength characters long.
    std::string text(ProfileStructTextLength(static_cast<uint32_t>(size)) + 1, '\0');
    EncodeProfileStruct(data, static_cast<uint32_t>(size), &text[0],
                        static_cast<uint32_t>(text.size()));
    text.pop_back();
    return text;
}

// The file with the protected pair written into it: the header entry "_name" and the data entry.
bool SealedFile(const SealRequest& request, const std::vector<unsigned char>& payload,
                const std::string& bytes, std::string* updated, std::ostream& err)
{
    ProtectedEntryHeader header;
    std::vector<unsigned char> data(payload.size());
    // The enciphered data has the same size as the payload, so data is sized from it. Any non-zero
    // return counts as failure.
    if (SealProtectedEntry(payload.data(), static_cast<uint32_t>(payload.size()), request.valueType,
                           &header, data.data()) != 0) {
        err << "preinst seal: the entry could not be enciphered\n";
        return false;
    }
    // The existing file's bytes (empty for a new file) are parsed, so all other sections and
    // entries are kept. Only the two entries written here change.
    IniFile ini(bytes);
    // The header entry is written first, under the entry's name with "_" in front, and the data
    // entry under the plain name after it.
    ini.SetEntry(request.section, "_" + request.name, StructText(&header, sizeof header),
                 request.name);
    ini.SetEntry(request.section, request.name, StructText(data.data(), data.size()));
    *updated = ini.Serialize();
    return true;
}

}  // namespace

// Nothing touches the file until every step has passed. Arguments and payload are checked first,
// then the file is read and its encoding checked, the new text is built in memory and read back,
// and only then is the file replaced. Every failure returns ExitCannotRun with the old file as it
// was.
int RunSeal(const Arguments& args, std::ostream& out, std::ostream& err)
{
    SealRequest request;
    std::vector<unsigned char> payload;
    if (!ParseSealArguments(args, &request, err) || !BuildPayload(request, &payload, err))
        return ExitCannotRun;

    std::string bytes, error;
    bool missing = false;
    // A missing file is not an error: seal starts from empty bytes and writes a new file. Any
    // other read failure stops the run.
    if (!ReadWholeFile(request.path, &bytes, &error, &missing)) {
        if (!missing) {
            err << "preinst seal: " << error << "\n";
            return ExitCannotRun;
        }
        bytes.clear();
    }
    switch (DetectEncoding(bytes)) {
    case IniEncoding::Utf16:
        err << "preinst seal: " << request.path
            << " is UTF-16; setup reads Install.ini with the ANSI profile functions and would find "
               "no entry in it. Save it as ANSI (Windows-1252) and seal again; the file is "
               "unchanged.\n";
        return ExitCannotRun;
    case IniEncoding::Utf8Bom:
        err << "preinst seal: " << request.path
            << " begins with a UTF-8 byte order mark, which setup takes for part of the first "
               "section's name. Save it as ANSI (Windows-1252) without the mark and seal again; "
               "the file is unchanged.\n";
        return ExitCannotRun;
    case IniEncoding::Ansi:
        break;
    }
    std::string updated;
    if (!SealedFile(request, payload, bytes, &updated, err))
        return ExitCannotRun;

    // Read the result back the way setup will before the old file is given up.
    IniFile check(updated);
    EntryInspection entry = InspectEntry(check, request.section, request.name);
    // All three must hold. The pair must decode as a protected entry, not fall back to plain text,
    // the checks must pass, and the recovered bytes must equal the payload byte for byte.
    if (entry.form != EntryInspection::Protected || entry.result != 0 || entry.payload != payload) {
        err << "preinst seal: the entry would not read back as written; " << request.path
            << " is unchanged\n";
        return ExitCannotRun;
    }
    // The replacement comes only after the read-back, so a pair that would not read back never
    // reaches disk.
    if (!ReplaceFileAtomically(request.path, updated, &error)) {
        err << "preinst seal: " << error << "\n";
        return ExitCannotRun;
    }
    // The report describes the entry as read back, so a number shows in the form setup converts.
    out << "[" << request.section << "] " << request.name << ": " << Describe(entry) << "\n";
    return ExitOk;
}

// Exit statuses are ExitOk for an entry that reads cleanly, and ExitCannotRun for bad arguments or
// an unreadable file. ExitFound covers a missing or empty entry, a protected entry failing its
// checks, and a plain entry read that way only because its header was malformed.
int RunOpen(const Arguments& arguments, std::ostream& out, std::ostream& err)
{
    const std::vector<std::string>& args = arguments.positional;
    if (args.size() != 3)
        return UsageError("open", "expected INI SECTION ENTRY", err);
    const std::string& section = args[1];
    const std::string& name = args[2];
    std::string bytes, error;
    if (!ReadWholeFile(args[0], &bytes, &error)) {
        err << "preinst open: " << error << "\n";
        return ExitCannotRun;
    }
    IniFile ini(bytes);
    EntryInspection entry = InspectEntry(ini, section, name);
    // Problems are told compiler style at the entry's line (the section's, or none, when it is
    // missing), the file named as given.
    const std::string& path = args[0];
    const std::string where = "[" + section + "] " + name;
    size_t sectionLine = 0;
    // Line indexes are zero-based, so +1 gives the number shown. A missing section leaves 0, which
    // Diagnose prints with no line.
    const size_t atSection = ini.FindSection(section, &sectionLine) ? sectionLine + 1 : 0;
    // This is reported on top of whatever the switch finds, because a malformed header makes the
    // entry fall back to plain reading.
    if (entry.headerPresent && entry.headerDecode != ProfileStructOk) {
        Diagnose(err, path, entry.headerLine + 1, true,
                 where + ": the header entry \"_" + name +
                     "\" is not a 36-byte structure, so setup reads the entry as plain text");
    }
    switch (entry.form) {
    case EntryInspection::Missing:
        Diagnose(err, path, atSection, true, where + ": no such entry");
        return ExitFound;
    case EntryInspection::Plain: {
        std::string text;
        if (!ReadSettingText(ini, section, name, &text)) {
            Diagnose(err, path, entry.dataLine + 1, true,
                     where + ": the entry is empty; setup reads it as missing");
            return ExitFound;
        }
        // A warning, not an error: the raw value without quotes is compared with what setup reads.
        // A 300-character value read as 259 characters is flagged as cut to 259.
        if (StripQuotes(ini.lines()[entry.dataLine].value).size() > text.size()) {
            Diagnose(err, path, entry.dataLine + 1, false,
                     where + ": the value is longer than setup reads; it is cut to " +
                         std::to_string(text.size()) + " characters");
        }
        out << "plain text: " << text << "\n";
        // The plain text is still printed. The status is ExitFound only when the header problem
        // above was diagnosed.
        return entry.headerPresent && entry.headerDecode != ProfileStructOk ? ExitFound : ExitOk;
    }
    case EntryInspection::Protected:
        break;
    }
    // Every failure goes under one diagnostic on its own indented line. It is placed at the data
    // entry's line when there is one, else at the header's.
    if (entry.result != 0) {
        std::string text = where + ": the protected entry fails its checks (code " +
            std::to_string(entry.result) + "):";
        for (const std::string& failure : entry.failures)
            text += "\n  " + failure;
        Diagnose(err, path, (entry.dataPresent ? entry.dataLine : entry.headerLine) + 1, true,
                 text);
        return ExitFound;
    }
    out << Describe(entry) << "\n";
    return ExitOk;
}

}  // namespace preinst

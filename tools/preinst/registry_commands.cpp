// PURPOSE: the commands on registry exports: log (the progress log of a run, printed by
// progress_log.cpp) and record (a protected registry record).

#include "base/install_format.h"
#include "code_page.h"
#include "commands.h"
#include "file_io.h"
#include "hex.h"
#include "ini_file.h"
#include "live_registry.h"
#include "progress_log.h"
#include "protect/byte_order.h"
#include "protect/records.h"
#include "reg_export.h"
#include "settings/product_defaults.h"

namespace preinst {

namespace {

// Read failures are reported with the command's name. Parse failures go through Diagnose with the
// file and its error line, 0 when no one line is at fault.
bool LoadExport(const std::string& path, const char* command, RegExport* file, std::ostream& err)
{
    std::string bytes, error;
    if (!ReadWholeFile(path, &bytes, &error)) {
        err << "preinst " << command << ": " << error << "\n";
        return false;
    }
    size_t line = 0;
    if (!ParseRegExport(bytes, file, &error, &line)) {
        Diagnose(err, path, line, true, error);
        return false;
    }
    return true;
}

// The code page named by --codepage, 1252 without it; false (after saying why) for one that
// cannot be used.
bool CodePageOption(const Arguments& args, const char* command, unsigned* codePage,
                    std::ostream& err)
{
    *codePage = kDefaultCodePage;
    // Without the option, the default stands. A value ParseCodePage rejects is a usage error.
    if (!args.Has("codepage") || ParseCodePage(args.Value("codepage"), codePage))
        return true;
    UsageError(command,
               "--codepage " + args.Value("codepage") + " is no code page this system knows", err);
    return false;
}

// A printable name for the types this tool knows; any other gets the generic word "type".
const char* TypeName(uint32_t type)
{
    switch (type) {
    case RegSz:
        return "REG_SZ";
    case RegExpandSz:
        return "REG_EXPAND_SZ";
    case RegBinary:
        return "REG_BINARY";
    case RegDword:
        return "REG_DWORD";
    case RegMultiSz:
        return "REG_MULTI_SZ";
    default:
        return "type";
    }
}

// Checks and opens a protected registry record; 0 when it is well-formed. Problems are told at
// `file`:`line` when the record came from an export, else as the command's own.
int CheckRecord(const std::vector<unsigned char>& record, const std::string& file, size_t line,
                std::ostream& out, std::ostream& err)
{
    // Both forms of report return ExitFound, so every problem ends the command the same way.
    auto problem = [&](const std::string& text) {
        if (file.empty())
            err << "preinst record: " << text << "\n";
        else
            Diagnose(err, file, line, true, text);
        return ExitFound;
    };
    const size_t kHeader = sizeof(ProtectedRecordHeader);
    const uint32_t verdict =
        VerifyRegistryRecord(record.data(), static_cast<uint32_t>(record.size()));
    // A record that is too short is reported alone, before the length field at byte 8 is read.
    if (verdict & kCheckTooShort) {
        return problem("the record is " + std::to_string(record.size()) +
                       " bytes; a protected record has at least " + std::to_string(kHeader));
    }
    // Each flag set in the verdict adds its own line, so several faults show at once.
    if (verdict) {
        std::string text = "the record is not well-formed:";
        if (verdict & kCheckDigest)
            text += "\n  digest: the MD5 of the record does not match the stored one";
        if (verdict & kCheckSize) {
            text += "\n  size: the record is " + std::to_string(record.size()) +
                " bytes; its length field says " +
                std::to_string(LoadLittleEndian32(record.data() + 8)) + " + " +
                std::to_string(kHeader);
        }
        if (verdict & kCheckMagic)
            text += "\n  magic: the record does not begin with QNRG";
        return problem(text);
    }
    uint32_t type = 0;
    // The payload is what follows the header. The buffer holds one byte more than that.
    uint32_t size = static_cast<uint32_t>(record.size() - kHeader);
    std::vector<unsigned char> payload(size + 1);
    // `size` goes in as the room for the payload and comes back as its real length, which sets the
    // payload's final size.
    int result = OpenRegistryRecord(record.data(), static_cast<uint32_t>(record.size()),
                                    payload.data(), &size, &type);
    // A non-zero code from the opening is shown as it is.
    if (result != 0)
        return problem("the record does not open (code " + std::to_string(result) + ")");
    payload.resize(size);
    out << "type " << type << " (" << TypeName(type) << "), " << payload.size() << " bytes: ";
    // A DWORD is printed as a number only when it is exactly 4 bytes; other lengths fall through
    // to hex.
    if (type == RegDword && payload.size() == 4) {
        out << LoadLittleEndian32(payload.data());
    } else if (type == RegSz || type == RegExpandSz) {
        // A string is cut at its first zero and read in the default code page, not the one
        // --codepage names.
        std::string text(payload.begin(), payload.end());
        size_t zero = text.find('\0');
        out << CodePageToUtf8(text.substr(0, zero), kDefaultCodePage);
    } else {
        out << HexText(payload.data(), payload.size());
    }
    out << "\n";
    return ExitOk;
}

}  // namespace

namespace {

// The log key below HKEY_LOCAL_MACHINE that --product or --key names; false (after saying why)
// for one that names none.
bool LiveLogKey(const Arguments& args, std::string* path, std::ostream& err)
{
    // --product is tested first; RunLog rejects giving both options. The code must be one digit
    // below kProductCodeCount, so "12" fails on its length.
    if (args.Has("product")) {
        const std::string code = args.Value("product");
        if (code.size() != 1 || code[0] < '0' || code[0] >= '0' + kProductCodeCount) {
            UsageError("log",
                       "--product takes a product code from 0 to " +
                           std::to_string(kProductCodeCount - 1),
                       err);
            return false;
        }
        // The digit indexes the product table.
        const char* key = ProductDefaults[code[0] - '0'].productKey;
        // An empty product key means the product has no log key of its own.
        if (!*key) {
            UsageError("log",
                       "product " + code + " has no key of its own; name its log key with --key",
                       err);
            return false;
        }
        *path = std::string(key) + kLogSubkey;
        return true;
    }
    std::string key = args.Value("key");
    for (const char* root : {"HKEY_LOCAL_MACHINE\\", "HKLM\\"}) {
        const std::string prefix = root;
        if (key.size() > prefix.size() && EqualsNoCase(key.substr(0, prefix.size()), prefix)) {
            *path = key.substr(prefix.size());
            return true;
        }
    }
    UsageError("log", "--key takes a key of HKLM (HKLM\\...\\Installer), not \"" + key + "\"", err);
    return false;
}

}  // namespace

int RunLog(const Arguments& args, std::ostream& out, std::ostream& err)
{
    const bool live = args.Has("product") || args.Has("key");
    // Takes either one FILE.reg and no live option, or a live option and no file. Giving both
    // --product and --key is refused.
    if (args.positional.size() != (live ? 0u : 1u) || (args.Has("product") && args.Has("key")))
        return UsageError("log", "expected FILE.reg, --product N or --key KEY", err);
    unsigned codePage = kDefaultCodePage;
    if (!CodePageOption(args, "log", &codePage, err))
        return ExitCannotRun;
    RegExport file;
    std::string source;
    if (live) {
        std::string path, error;
        bool missing = false;
        if (!LiveLogKey(args, &path, err))
            return ExitCannotRun;
        // `source` names where the log came from, for messages.
        source = "HKEY_LOCAL_MACHINE\\" + path;
        // `missing` separates an absent key, told as a finding (ExitFound), from a failed read
        // (ExitCannotRun).
        if (!ReadLiveKey(path, &file, &error, &missing)) {
            if (!missing) {
                err << "preinst log: " << error << "\n";
                return ExitCannotRun;
            }
            Diagnose(err, source, 0, true,
                     "no such key in the 32-bit view of the registry: setup has not run here, or "
                     "with another product key");
            return ExitFound;
        }
    } else {
        source = args.positional[0];
        if (!LoadExport(source, "log", &file, err))
            return ExitCannotRun;
    }
    // False means no key holds a PreinstCount or PreinstLog# value.
    if (!PrintProgressLogs(file, codePage, out)) {
        Diagnose(err, source, 0, true,
                 std::string("holds no progress log (no ") + kLogCountName + " or " +
                     kLogLinePrefix +
                     " values); export the product's Installer key (see preinst log --help)");
        return ExitFound;
    }
    return ExitOk;
}

int RunRecord(const Arguments& args, std::ostream& out, std::ostream& err)
{
    const std::vector<std::string>& positional = args.positional;
    // --hex checks bytes given on the command line, and it rules out the file arguments.
    if (args.Has("hex")) {
        if (!positional.empty())
            return UsageError("record",
                              "--hex takes the record's bytes instead of FILE.reg KEY VALUE", err);
        std::vector<unsigned char> record;
        if (!ParseHex(args.Value("hex"), &record)) {
            return UsageError(
                "record",
                "\"" + args.Value("hex") + "\" is not a sequence of hexadecimal byte pairs", err);
        }
        // An empty file name makes CheckRecord report problems as the command's own.
        return CheckRecord(record, std::string(), 0, out, err);
    }
    if (positional.size() != 3)
        return UsageError("record", "expected FILE.reg KEY VALUE or --hex HEX", err);
    const std::string& path = positional[0];
    RegExport file;
    if (!LoadExport(path, "record", &file, err))
        return ExitCannotRun;
    // The key is found regardless of case and of root abbreviations.
    const RegKey* key = file.FindKey(positional[1]);
    if (!key) {
        Diagnose(err, path, 0, true, "no key " + positional[1] + " in the export");
        return ExitFound;
    }
    const RegValue* value = key->Find(positional[2]);
    if (!value) {
        Diagnose(err, path, key->line, true, "the key has no value \"" + positional[2] + "\"");
        return ExitFound;
    }
    // Only REG_BINARY values are checked as records.
    if (value->type != RegBinary) {
        Diagnose(err, path, value->line, true,
                 "\"" + positional[2] + "\" is of type " + std::to_string(value->type) +
                     "; a protected record is a REG_BINARY value");
        return ExitFound;
    }
    // The value's line goes along so problems point at it in the export.
    return CheckRecord(value->data, path, value->line, out, err);
}

}  // namespace preinst

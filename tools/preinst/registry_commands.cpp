// PURPOSE: the commands on registry exports: log (the progress log of a run) and record (a
// protected registry record).
#include <algorithm>
#include <cstring>
#include <map>

#include "base/install_format.h"
#include "commands.h"
#include "file_io.h"
#include "hex.h"
#include "ini_file.h"
#include "protect/byte_order.h"
#include "protect/records.h"
#include "reg_export.h"

namespace preinst {

namespace {

// The line number of a value named "PreinstLog#<digits>"; false for any other name.
bool LineNumber(const std::string& name, uint64_t* number)
{
    const size_t prefix = sizeof kLogLinePrefix - 1;
    if (name.size() <= prefix || !EqualsNoCase(name.substr(0, prefix), kLogLinePrefix))
        return false;
    std::string digits = name.substr(prefix);
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *number = std::stoull(digits);
    return *number <= 0xFFFFFFFFull;
}

std::string LineLabel(uint64_t number)
{
    std::string digits = std::to_string(number);
    const size_t width = kLogLineDigits;
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

bool LoadExport(const std::string& path, const char* command, RegExport* file, std::ostream& err)
{
    std::string bytes, error;
    if (!ReadWholeFile(path, &bytes, &error)) {
        err << "preinst " << command << ": " << error << "\n";
        return false;
    }
    if (!ParseRegExport(bytes, file, &error)) {
        err << "preinst " << command << ": " << path << ": " << error << "\n";
        return false;
    }
    return true;
}

void PrintLog(const RegExport& file, const RegKey& key, std::ostream& out)
{
    out << "[" << key.path << "]\n";
    std::map<uint64_t, const RegValue*> lines;
    const RegValue* counter = nullptr;
    for (const RegValue& value : key.values) {
        uint64_t number = 0;
        if (LineNumber(value.name, &number)) {
            lines[number] = &value;
        } else if (EqualsNoCase(value.name, kLogCountName)) {
            counter = &value;
        } else if (value.type == RegSz || value.type == RegExpandSz) {
            // The only other text setup keeps here is the CD directory, under the product's own
            // name.
            out << "CD directory (" << value.name << "): " << RegValueText(file, value) << "\n";
        }
    }
    uint32_t count = 0;
    bool haveCount = counter && RegValueDword(*counter, &count);
    if (haveCount) {
        out << "Counter (" << kLogCountName << "): " << count << "\n";
    } else {
        // setup numbers its next line 0 then; every line present may be this run's or an earlier
        // one's.
        out << "Counter (" << kLogCountName << "): " << (counter ? "not a REG_DWORD" : "missing")
            << "\n";
    }
    const uint64_t last = haveCount ? count : (lines.empty() ? 0 : lines.rbegin()->first);
    uint64_t expected = 0;
    bool leftoverShown = false;
    for (const auto& item : lines) {
        const uint64_t number = item.first;
        const bool leftover = haveCount && number > last;
        if (leftover && !leftoverShown) {
            if (expected <= last) {
                out << "(no line " << LineLabel(expected)
                    << (expected < last ? "-" + LineLabel(last) : "") << ")\n";
            }
            out << "-- left over from an earlier run (above the counter):\n";
            leftoverShown = true;
        } else if (!leftover && number > expected) {
            out << "(no line " << LineLabel(expected)
                << (number - 1 > expected ? "-" + LineLabel(number - 1) : "") << ")\n";
        }
        std::string text = item.second->type == RegSz || item.second->type == RegExpandSz
            ? RegValueText(file, *item.second)
            : "(not a text value, type " + std::to_string(item.second->type) + ")";
        out << LineLabel(number) << (leftover ? " old " : "     ") << text << "\n";
        expected = number + 1;
    }
    if (haveCount && !leftoverShown && expected <= last) {
        out << "(no line " << LineLabel(expected) << (expected < last ? "-" + LineLabel(last) : "")
            << ")\n";
    }
}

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

// Checks and opens a protected registry record; 0 when it is well-formed.
int CheckRecord(const std::vector<unsigned char>& record, std::ostream& out, std::ostream& err)
{
    const size_t kHeader = sizeof(ProtectedRecordHeader);
    const uint32_t verdict =
        VerifyRegistryRecord(record.data(), static_cast<uint32_t>(record.size()));
    if (verdict & kCheckTooShort) {
        err << "preinst record: the record is " << record.size()
            << " bytes; a protected record has at least " << kHeader << "\n";
        return ExitFound;
    }
    if (verdict) {
        err << "preinst record: the record is not well-formed:\n";
        if (verdict & kCheckDigest)
            err << "  digest: the MD5 of the record does not match the stored one\n";
        if (verdict & kCheckSize) {
            err << "  size: the record is " << record.size() << " bytes; its length field says "
                << LoadLittleEndian32(record.data() + 8) << " + " << kHeader << "\n";
        }
        if (verdict & kCheckMagic)
            err << "  magic: the record does not begin with QNRG\n";
        return ExitFound;
    }
    uint32_t type = 0;
    uint32_t size = static_cast<uint32_t>(record.size() - kHeader);
    std::vector<unsigned char> payload(size + 1);
    int result = OpenRegistryRecord(record.data(), static_cast<uint32_t>(record.size()),
                                    payload.data(), &size, &type);
    if (result != 0) {
        err << "preinst record: the record does not open (code " << result << ")\n";
        return ExitFound;
    }
    payload.resize(size);
    out << "type " << type << " (" << TypeName(type) << "), " << payload.size() << " bytes: ";
    if (type == RegDword && payload.size() == 4) {
        out << LoadLittleEndian32(payload.data());
    } else if (type == RegSz || type == RegExpandSz) {
        std::string text(payload.begin(), payload.end());
        size_t zero = text.find('\0');
        out << AnsiToUtf8(text.substr(0, zero));
    } else {
        out << HexText(payload.data(), payload.size());
    }
    out << "\n";
    return ExitOk;
}

}  // namespace

int RunLog(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1) {
        err << "preinst log: expected FILE.reg; see preinst log --help\n";
        return ExitCannotRun;
    }
    RegExport file;
    if (!LoadExport(args[0], "log", &file, err))
        return ExitCannotRun;
    std::vector<const RegKey*> logs;
    for (const RegKey& key : file.keys) {
        bool hasLog = false;
        for (const RegValue& value : key.values) {
            uint64_t number = 0;
            if (LineNumber(value.name, &number) || EqualsNoCase(value.name, kLogCountName))
                hasLog = true;
        }
        if (hasLog)
            logs.push_back(&key);
    }
    if (logs.empty()) {
        err << "preinst log: " << args[0] << " holds no progress log (no " << kLogCountName
            << " or " << kLogLinePrefix << " values); export the product's Installer key\n";
        return ExitFound;
    }
    for (size_t n = 0; n < logs.size(); ++n) {
        if (n)
            out << "\n";
        PrintLog(file, *logs[n], out);
    }
    return ExitOk;
}

int RunRecord(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::vector<unsigned char> record;
    if (args.size() == 2 && args[0] == "--hex") {
        if (!ParseHex(args[1], &record)) {
            err << "preinst record: \"" << args[1]
                << "\" is not a sequence of hexadecimal byte pairs\n";
            return ExitCannotRun;
        }
    } else if (args.size() == 3) {
        RegExport file;
        if (!LoadExport(args[0], "record", &file, err))
            return ExitCannotRun;
        const RegKey* key = file.FindKey(args[1]);
        if (!key) {
            err << "preinst record: " << args[0] << " has no key " << args[1] << "\n";
            return ExitCannotRun;
        }
        const RegValue* value = key->Find(args[2]);
        if (!value) {
            err << "preinst record: the key has no value \"" << args[2] << "\"\n";
            return ExitCannotRun;
        }
        if (value->type != RegBinary) {
            err << "preinst record: \"" << args[2] << "\" is of type " << value->type
                << "; a protected record is a REG_BINARY value\n";
            return ExitFound;
        }
        record = value->data;
    } else {
        err << "preinst record: expected FILE.reg KEY VALUE or --hex HEX; see preinst record "
               "--help\n";
        return ExitCannotRun;
    }
    return CheckRecord(record, out, err);
}

}  // namespace preinst

// PURPOSE: the progress log of a run as setup leaves it in the Installer key: its lines in
// order, the gaps, and the lines an earlier run left above the counter.
#include "progress_log.h"

#include <map>

#include "base/install_format.h"
#include "ini_file.h"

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
    uint64_t value = 0;
    for (char digit : digits)
        value = value * 10 + static_cast<uint64_t>(digit - '0');
    *number = value;
    return value <= 0xFFFFFFFFull;
}

std::string LineLabel(uint64_t number)
{
    std::string digits = std::to_string(number);
    const size_t width = kLogLineDigits;
    return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

void PrintLog(const RegExport& file, const RegKey& key, unsigned codePage, std::ostream& out)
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
            out << "CD directory (" << value.name << "): " << RegValueText(file, value, codePage)
                << "\n";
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
            ? RegValueText(file, *item.second, codePage)
            : "(not a text value, type " + std::to_string(item.second->type) + ")";
        out << LineLabel(number) << (leftover ? " old " : "     ") << text << "\n";
        expected = number + 1;
    }
    if (haveCount && !leftoverShown && expected <= last) {
        out << "(no line " << LineLabel(expected) << (expected < last ? "-" + LineLabel(last) : "")
            << ")\n";
    }
}

bool HoldsLog(const RegKey& key)
{
    for (const RegValue& value : key.values) {
        uint64_t number = 0;
        if (LineNumber(value.name, &number) || EqualsNoCase(value.name, kLogCountName))
            return true;
    }
    return false;
}

}  // namespace

bool PrintProgressLogs(const RegExport& file, unsigned codePage, std::ostream& out)
{
    bool any = false;
    for (const RegKey& key : file.keys) {
        if (!HoldsLog(key))
            continue;
        if (any)
            out << "\n";
        PrintLog(file, key, codePage, out);
        any = true;
    }
    return any;
}

}  // namespace preinst

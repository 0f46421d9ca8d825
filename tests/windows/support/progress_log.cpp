/*
 * Reads and writes the progress log under HKEY_LOCAL_MACHINE\key_. The log is a set of lines named
 * PreinstLog# plus a number, and a DWORD counter naming the last line written. Line, LastLine and
 * Lines look lines up by number through the counter, while NamedLines and Values list whatever
 * values exist. WriteEarlier plants lines and a counter for a run to find.
 */
#include "support/progress_log.h"

#include <algorithm>
#include <cstdlib>

#include "support/registry.h"

namespace testsupport {
namespace {

const char kLinePrefix[] = "PreinstLog#";
const char kCounter[] = "PreinstCount";

}  // namespace

std::string LineName(DWORD number)
{
    char name[32];
    // %04u pads to at least four digits: 7 gives PreinstLog#0007, while 12345 gives
    // PreinstLog#12345.
    wsprintfA(name, "PreinstLog#%04u", number);
    return name;
}

std::string ProgressLog::Line(DWORD number) const
{
    RegValue value = ReadValue(HKEY_LOCAL_MACHINE, key_, LineName(number));
    return value.exists ? StoredText(value) : "<none>";
}

std::string ProgressLog::LastLine() const
{
    RegValue counter = ReadValue(HKEY_LOCAL_MACHINE, key_, kCounter);
    if (!counter.exists)
        return "<no counter>";
    return Line(AsDword(counter));
}

std::vector<std::string> ProgressLog::Lines(DWORD first) const
{
    std::vector<std::string> lines;
    RegValue counter = ReadValue(HKEY_LOCAL_MACHINE, key_, kCounter);
    if (!counter.exists)
        return lines;
    // The range includes the counter. A counter of 3 with first 0 yields four lines, numbers 0 to
    // 3, and a first above the counter yields none.
    for (DWORD number = first; number <= AsDword(counter); ++number)
        lines.push_back(Line(number));
    return lines;
}

std::vector<std::string> ProgressLog::NamedLines() const
{
    std::vector<std::pair<unsigned long, std::string>> numbered;
    const size_t prefixLength = sizeof(kLinePrefix) - 1;
    for (const std::string& name : ValueNames(HKEY_LOCAL_MACHINE, key_)) {
        if (name.compare(0, prefixLength, kLinePrefix) != 0)
            continue;
        // strtoul reads the digits after the prefix, so lines sort by number, not by name. A
        // suffix with no leading digits counts as 0, and ties are ordered by their text.
        numbered.push_back({std::strtoul(name.c_str() + prefixLength, nullptr, 10),
                            name + "=" + StoredText(ReadValue(HKEY_LOCAL_MACHINE, key_, name))});
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> lines;
    for (const auto& line : numbered)
        lines.push_back(line.second);
    return lines;
}

std::vector<std::string> ProgressLog::Values() const
{
    std::vector<std::string> values;
    for (const std::string& name : ValueNames(HKEY_LOCAL_MACHINE, key_)) {
        RegValue value = ReadValue(HKEY_LOCAL_MACHINE, key_, name);
        values.push_back(name + "=" +
                         (value.type == REG_DWORD ? std::to_string(AsDword(value))
                                                  : StoredText(value)));
    }
    std::sort(values.begin(), values.end());
    return values;
}

bool ProgressLog::Empty() const { return ValueNames(HKEY_LOCAL_MACHINE, key_).empty(); }

void ProgressLog::WriteEarlier(DWORD counter,
                               const std::vector<std::pair<DWORD, std::string>>& lines) const
{
    for (const auto& line : lines)
        WriteValue(HKEY_LOCAL_MACHINE, key_, LineName(line.first), REG_SZ, line.second.data(),
                   static_cast<DWORD>(line.second.size()));
    WriteDword(HKEY_LOCAL_MACHINE, key_, kCounter, counter);
}

}  // namespace testsupport

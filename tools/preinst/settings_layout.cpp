// PURPOSE: what setup reads from Install.ini (see settings_layout.h).
#include "settings_layout.h"

#include <algorithm>
#include <cctype>

#include "base/install_format.h"

namespace preinst {

const std::vector<KnownEntry>& KnownEntries()
{
    using K = EntryKind;
    // Built once, on first call, as a function-local static; the same vector is returned on every
    // call.
    static const std::vector<KnownEntry> entries = {
        {"Install", "prdcode", K::Number},  {"Install", "prdkey", K::Text},
        {"Install", "dpath", K::Text},      {"Install", "cline", K::Text},
        {"Install", "regfile", K::Text},    {"Install", "licfile", K::Text},
        {"Install", "runmode", K::Number},  {"Install", "displic", K::Number},
        {"Install", "AllowNT", K::Number},  {"Messages", "NTMsg", K::Text},
        {"Messages", "caption", K::Text},   {"Messages", "text1", K::Text},
        {"Messages", "text2", K::Text},     {"Messages", "nonadmin", K::Text},
        {"PostInstall", "Wait", K::Number}, {"PostInstall", "DisableBWO", K::Number},
        {"PostInstall", "DelReg", K::Text},
    };
    return entries;
}

const std::vector<std::string>& DelRegEntryNames()
{
    static const std::vector<std::string> names = {kDelRegCountName, kDelRegRootName,
                                                   kDelRegPathName};
    return names;
}

bool DelRegValueName(const std::string& name, uint64_t* number, bool* canonical)
{
    // The name must be the prefix, in any case, followed by one or more digits and nothing else.
    const size_t prefix = sizeof kDelRegValuePrefix - 1;
    if (name.size() <= prefix || Lower(name.substr(0, prefix)) != Lower(kDelRegValuePrefix) ||
        name.find_first_not_of("0123456789", prefix) != std::string::npos) {
        return false;
    }
    uint64_t value = 0;
    for (size_t p = prefix; p < name.size(); ++p) {
        const uint64_t digit = static_cast<uint64_t>(name[p] - '0');
        // The number saturates at UINT64_MAX instead of wrapping when the digits overflow.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    *number = value;
    *canonical = name[prefix] != '0';
    return true;
}

std::vector<std::string> SplitDelRegList(const std::string& list)
{
    std::vector<std::string> sections;
    size_t p = 0;
    // Leading, trailing and repeated separators produce no empty sections.
    while (p < list.size()) {
        while (p < list.size() && IsDelRegSeparator(list[p]))
            ++p;
        const size_t begin = p;
        while (p < list.size() && !IsDelRegSeparator(list[p]))
            ++p;
        if (p > begin)
            sections.push_back(list.substr(begin, p - begin));
    }
    return sections;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace {

// Edit distance (insertions, deletions and substitutions cost 1 each), kept in one row. `diagonal`
// holds the previous row's entry at j-1.
size_t Distance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string NearestName(const std::string& name, const std::vector<std::string>& candidates)
{
    std::string nearest;
    // Only candidates within an edit distance of 2 qualify, so "prdcod" finds "prdcode" at
    // distance 1. Case is ignored, a tie keeps the earlier candidate, and "" means none qualified.
    size_t best = 3;
    for (const std::string& candidate : candidates) {
        size_t d = Distance(Lower(candidate), Lower(name));
        if (d < best) {
            best = d;
            nearest = candidate;
        }
    }
    return nearest;
}

}  // namespace preinst

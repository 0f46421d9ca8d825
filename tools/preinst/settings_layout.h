// PURPOSE: what setup reads from Install.ini, as data: the sections and entries with their kind,
// the entries of a DelReg section, the DelReg list split as setup splits it, and the nearest
// known name for a misspelt one.
#ifndef PREINST_SETTINGS_LAYOUT_H
#define PREINST_SETTINGS_LAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace preinst {

// The command line setup starts for the registry script: this, the CD directory, a backslash
// and the script's name.
constexpr char kRegeditCommand[] = "regedit /s ";

enum class EntryKind { Text, Number };

struct KnownEntry {
    const char* section;
    const char* name;
    EntryKind kind;
};

// The entries of [Install], [Messages] and [PostInstall] that setup reads.
const std::vector<KnownEntry>& KnownEntries();

// The names of a section listed in DelReg other than its Reg_<n> entries: Count, hkey, RegPath.
const std::vector<std::string>& DelRegEntryNames();

// True for an entry name "Reg_" followed by decimal digits (letter case ignored); `number`
// receives the digits' value (saturated), `canonical` whether they are what "Reg_%d" writes
// (no leading zero, not 0 alone).
bool DelRegValueName(const std::string& name, uint64_t* number, bool* canonical);

// The section names of a DelReg list, as setup splits it: at blanks and commas, runs of
// separators counting as one, never an empty name.
std::vector<std::string> SplitDelRegList(const std::string& list);

std::string Lower(std::string text);

// The candidate nearest to `name` by edit distance, letter case ignored, when it is at most 2
// edits away; "" otherwise.
std::string NearestName(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace preinst

#endif

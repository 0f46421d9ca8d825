// PURPOSE: an INI file as a list of its lines, kept byte for byte, with the section and entry
// lookup of the system's private-profile functions over it and in-place editing of single entries.
#ifndef PREINST_INI_FILE_H
#define PREINST_INI_FILE_H

#include <cstddef>
#include <string>
#include <vector>

namespace preinst {

struct IniLine {
    enum Kind { Blank, Comment, Section, Entry, Other };
    std::string text;  // the line's bytes without its line end
    std::string eol;   // "\r\n", "\n", "\r", or "" for a last line without one
    Kind kind = Blank;
    std::string name;   // section name (Section) or entry name (Entry), trimmed
    std::string value;  // entry value (Entry), trimmed; quotes are kept here
};

// Where an entry was found: indexes into IniFile::lines().
struct IniEntryRef {
    size_t line = 0;
    size_t section = 0;  // the line of its section header
};

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const std::string& bytes) { Parse(bytes); }

    void Parse(const std::string& bytes);
    std::string Serialize() const;

    const std::vector<IniLine>& lines() const { return lines_; }

    // The first section of that name (letter case ignored), as the system's profile functions
    // search: a later section of the same name is never read. Returns false when there is none.
    bool FindSection(const std::string& section, size_t* headerLine) const;
    // The first entry of that name within the first section of that name.
    bool FindEntry(const std::string& section, const std::string& name, IniEntryRef* ref) const;
    // The entry's value as GetPrivateProfileStringA returns it: trimmed, one pair of enclosing
    // quotes removed. Empty when the entry is missing.
    std::string ReadString(const std::string& section, const std::string& name) const;

    // Replaces the value of the entry (keeping its line's place and its name's spelling), or
    // adds the entry at the end of the section, or adds the section at the end of the file.
    // A new entry goes right before `before` (an entry name of the same section) when that one
    // exists.
    void SetEntry(const std::string& section, const std::string& name, const std::string& value,
                  const std::string& before = std::string());

    // The line end used for new lines: the one the file uses most, CRLF for a file without one.
    std::string DominantEol() const;

private:
    size_t SectionEnd(size_t headerLine) const;
    std::vector<IniLine> lines_;
};

// How the bytes of an INI file are encoded. setup reads it with the ANSI profile functions:
// only Ansi works everywhere.
enum class IniEncoding { Ansi, Utf8Bom, Utf16 };
IniEncoding DetectEncoding(const std::string& bytes);

bool EqualsNoCase(const std::string& a, const std::string& b);
// Removes blanks, tabs and other white space at both ends.
std::string Trim(const std::string& text);
// Removes one pair of enclosing single or double quotes, as GetPrivateProfileStringA does.
std::string StripQuotes(const std::string& value);

}  // namespace preinst

#endif

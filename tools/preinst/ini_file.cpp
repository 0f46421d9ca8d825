// PURPOSE: parse, look up and edit INI files as the private-profile functions see them, keeping
// every byte that is not edited.
#include "ini_file.h"

#include <cctype>
#include <map>

namespace preinst {

static bool IsProfileSpace(unsigned char c)
{
    // The profile reader also counts Ctrl-Z, the end-of-file mark of MS-DOS editors, as white
    // space.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == 0x1A;
}

// Removes profile white space from both ends; text made only of such characters becomes empty.
std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsProfileSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && IsProfileSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// Only the leading bytes count, and UTF-16 of either byte order gives Utf16; a file shorter than a
// mark cannot match it.
IniEncoding DetectEncoding(const std::string& bytes)
{
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return IniEncoding::Utf8Bom;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)
        return IniEncoding::Utf16;
    return IniEncoding::Ansi;
}

// Byte by byte through std::tolower in the current locale; strings of different lengths never
// match.
bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t n = 0; n < a.size(); ++n) {
        if (std::tolower(static_cast<unsigned char>(a[n])) !=
            std::tolower(static_cast<unsigned char>(b[n]))) {
            return false;
        }
    }
    return true;
}

std::string StripQuotes(const std::string& value)
{
    // Only the same quote at both ends is removed: 'x' gives x, "x' stays as it is, a lone quote
    // stays, and two quotes give an empty value.
    if (value.size() > 1 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

static void Classify(IniLine& line)
{
    // Cleared first, so that classifying an edited line again keeps no name or value from its old
    // kind.
    line.name.clear();
    line.value.clear();
    std::string content = Trim(line.text);
    if (content.empty()) {
        line.kind = IniLine::Blank;
        return;
    }
    if (content[0] == ';') {
        line.kind = IniLine::Comment;
        return;
    }
    if (content[0] == '[') {
        // The last ']' closes the name, so "[a]b]" is section "a]b" and anything after it is
        // ignored; "[]" gives an empty name.
        size_t close = content.rfind(']');
        if (close != std::string::npos) {
            line.kind = IniLine::Section;
            line.name = Trim(content.substr(1, close - 1));
            return;
        }
        // A '[' line without ']' is no section header; the profile reader takes it as an entry
        // line.
    }
    // The first '=' splits the line, so "a=b=c" has name "a" and value "b=c".
    size_t equals = content.find('=');
    if (equals == std::string::npos) {
        line.kind = IniLine::Other;
        line.name = content;
        return;
    }
    line.kind = IniLine::Entry;
    line.name = Trim(content.substr(0, equals));
    line.value = Trim(content.substr(equals + 1));
}

void IniFile::Parse(const std::string& bytes)
{
    lines_.clear();
    size_t pos = 0;
    while (pos < bytes.size()) {
        // CR LF is one line end, and a lone CR or LF is one too. Each line keeps its end in `eol`
        // so that Serialize gives back the same bytes; a last line without an end has an empty
        // `eol`.
        size_t end = bytes.find_first_of("\r\n", pos);
        IniLine line;
        if (end == std::string::npos) {
            line.text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            line.text = bytes.substr(pos, end - pos);
            size_t eolLength =
                (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
            line.eol = bytes.substr(end, eolLength);
            pos = end + eolLength;
        }
        Classify(line);
        lines_.push_back(line);
    }
}

std::string IniFile::Serialize() const
{
    std::string out;
    for (const IniLine& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

std::string IniFile::DominantEol() const
{
    // A tie goes to CR LF, and a file with no line ends gets CR LF. Between a lone LF and a lone
    // CR, the map's order puts LF first, so LF wins their tie.
    std::map<std::string, size_t> counts;
    for (const IniLine& line : lines_) {
        if (!line.eol.empty())
            ++counts[line.eol];
    }
    std::string best = "\r\n";
    size_t bestCount = 0;
    for (const auto& item : counts) {
        if (item.second > bestCount || (item.second == bestCount && item.first == "\r\n")) {
            best = item.first;
            bestCount = item.second;
        }
    }
    return best;
}

bool IniFile::FindSection(const std::string& section, size_t* headerLine) const
{
    // The first header with this name wins; later sections of the same name are never read.
    std::string wanted = Trim(section);
    for (size_t n = 0; n < lines_.size(); ++n) {
        if (lines_[n].kind == IniLine::Section && EqualsNoCase(lines_[n].name, wanted)) {
            if (headerLine)
                *headerLine = n;
            return true;
        }
    }
    return false;
}

size_t IniFile::SectionEnd(size_t headerLine) const
{
    size_t n = headerLine + 1;
    while (n < lines_.size() && lines_[n].kind != IniLine::Section)
        ++n;
    return n;
}

bool IniFile::FindEntry(const std::string& section, const std::string& name, IniEntryRef* ref) const
{
    size_t header = 0;
    if (!FindSection(section, &header))
        return false;
    std::string wanted = Trim(name);
    size_t end = SectionEnd(header);
    // Only Entry lines count, and the first match wins.
    for (size_t n = header + 1; n < end; ++n) {
        if (lines_[n].kind == IniLine::Entry && EqualsNoCase(lines_[n].name, wanted)) {
            if (ref) {
                ref->line = n;
                ref->section = header;
            }
            return true;
        }
    }
    return false;
}

std::string IniFile::ReadString(const std::string& section, const std::string& name) const
{
    IniEntryRef ref;
    if (!FindEntry(section, name, &ref))
        return std::string();
    // A missing entry and an empty value both give an empty string.
    return StripQuotes(lines_[ref.line].value);
}

void IniFile::SetEntry(const std::string& section, const std::string& name,
                       const std::string& value, const std::string& before)
{
    IniEntryRef ref;
    if (FindEntry(section, name, &ref)) {
        IniLine& line = lines_[ref.line];
        // The line is rebuilt from its trimmed name, which drops the spacing around '=' in the old
        // text; its line end stays.
        line.text = line.name + "=" + value;
        Classify(line);
        return;
    }
    const std::string eol = DominantEol();
    IniLine added;
    added.text = name + "=" + value;
    added.eol = eol;
    Classify(added);

    size_t header = 0;
    if (!FindSection(section, &header)) {
        // The old last line needs an end, or the new header would join it, and a blank line then
        // sets the new section apart.
        if (!lines_.empty()) {
            if (lines_.back().eol.empty())
                lines_.back().eol = eol;
            if (lines_.back().kind != IniLine::Blank) {
                IniLine blank;
                blank.eol = eol;
                lines_.push_back(blank);
            }
        }
        IniLine sectionLine;
        sectionLine.text = "[" + section + "]";
        sectionLine.eol = eol;
        Classify(sectionLine);
        lines_.push_back(sectionLine);
        lines_.push_back(added);
        return;
    }
    IniEntryRef next;
    size_t at;
    // `before` names an entry to insert ahead of; when it is empty or not found, the entry goes to
    // the end of the section.
    if (!before.empty() && FindEntry(section, before, &next)) {
        at = next.line;
    } else {
        // After the section's last non-blank line, so the blank lines before the next section stay
        // where they are.
        at = SectionEnd(header);
        // With the header at 0, entries at 1 and 2, blanks at 3 and 4 and the next header at 5,
        // SectionEnd gives 5 and this loop stops at 3.
        while (at > header + 1 && lines_[at - 1].kind == IniLine::Blank)
            --at;
    }
    // Inserting after a last line that has no end gives that line one, so that the two lines do
    // not run together.
    if (at > 0 && lines_[at - 1].eol.empty())
        lines_[at - 1].eol = eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added);
}

}  // namespace preinst

// PURPOSE: parse registry export files into keys and values, with the text conversions of both
// export formats.
#include "reg_export.h"

#include <cctype>

#include "code_page.h"
#include "hex.h"
#include "ini_file.h"
#include "protect/byte_order.h"

namespace preinst {

namespace {

// Upper-cases byte by byte; the cast to unsigned char keeps bytes above 0x7F from reaching
// std::toupper as negative values.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Brings a key path to one form so paths compare by plain equality: upper-cased, trailing
// backslashes dropped, and an abbreviated root spelled out, so "hklm\Software\X\" becomes
// "HKEY_LOCAL_MACHINE\SOFTWARE\X".
std::string NormalizeKeyPath(const std::string& path)
{
    static const char* const kRoots[][2] = {{"HKLM", "HKEY_LOCAL_MACHINE"},
                                            {"HKCU", "HKEY_CURRENT_USER"},
                                            {"HKCR", "HKEY_CLASSES_ROOT"},
                                            {"HKU", "HKEY_USERS"}};
    std::string upper = Upper(path);
    // Without this, "HKLM\A\" and "HKLM\A" would not match.
    while (!upper.empty() && upper.back() == '\\')
        upper.pop_back();
    size_t slash = upper.find('\\');
    // With no backslash, substr(0, npos) takes the whole path as the root, so a bare "HKCU"
    // becomes "HKEY_CURRENT_USER".
    std::string root = upper.substr(0, slash);
    for (const auto& pair : kRoots) {
        if (root == pair[0])
            return pair[1] + (slash == std::string::npos ? std::string() : upper.substr(slash));
    }
    // Full root names and unknown roots come back upper-cased only.
    return upper;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& text, size_t* pos, std::string* out)
{
    out->clear();
    // Starts one past the opening quote.
    size_t p = *pos + 1;
    while (p < text.size()) {
        char c = text[p++];
        if (c == '"') {
            *pos = p;
            return true;
        }
        // A backslash as the last character is kept literally; the loop then ends without a
        // closing quote.
        if (c == '\\' && p < text.size()) {
            // Every other escaped character, '"' and '\\' among them, stands for itself, so \"
            // does not end the string.
            char e = text[p++];
            // Wine's editor also writes line breaks and zeros as escapes.
            if (e == 'n')
                c = '\n';
            else if (e == 'r')
                c = '\r';
            else if (e == '0')
                c = '\0';
            else
                c = e;
        }
        *out += c;
    }
    // No closing quote was found; *pos is left where it was.
    return false;
}

// The UTF-16LE bytes of a UTF-8 text (a version 5.00 file's strings, decoded on loading, go
// back to the form the registry holds).
void AppendUtf16Le(const std::string& text, std::vector<unsigned char>* out)
{
    // Writes one UTF-16 code unit, low byte first.
    auto unit = [out](uint32_t u) {
        out->push_back(static_cast<unsigned char>(u & 0xFF));
        out->push_back(static_cast<unsigned char>(u >> 8));
    };
    size_t p = 0;
    while (p < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[p]);
        // The lead byte fixes how many continuation bytes follow: 0xF0 and up 3, 0xE0 and up 2,
        // 0xC0 and up 1. A lower byte, a stray continuation byte included, is taken as its own
        // value.
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
        // The bound stops a sequence cut short at the end of the text from reading past it.
        for (size_t n = 1; n <= extra && p + n < text.size(); ++n) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[p + n]) & 0x3F);
        }
        p += extra + 1;
        // Code points above the BMP become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
}

// Reads the part after '=': a quoted string, dword:, hex: or hex(type):. It returns false for
// anything else and sets the type and the bytes as the registry holds them.
bool ParseData(const std::string& text, bool unicode, RegValue* value)
{
    if (!text.empty() && text[0] == '"') {
        size_t pos = 0;
        std::string content;
        // Anything but whitespace after the closing quote makes the data unreadable.
        if (!ReadQuoted(text, &pos, &content) || !Trim(text.substr(pos)).empty())
            return false;
        value->type = RegSz;
        value->quoted = true;
        // A version 5.00 string goes back to UTF-16LE. No terminating zero is added in either
        // branch.
        if (unicode) {
            AppendUtf16Le(content, &value->data);
        } else {
            value->data.assign(content.begin(), content.end());
        }
        return true;
    }
    // A lower-cased copy is used only to match the prefixes case-insensitively; the data itself is
    // taken from the original text.
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // compare() with a text shorter than the prefix compares what there is and fails rather than
    // throwing.
    if (lower.compare(0, 6, "dword:") == 0) {
        uint32_t number = 0;
        if (!ParseHexNumber(Trim(text.substr(6)), &number))
            return false;
        value->type = RegDword;
        value->data.resize(4);
        // Stored little-endian as the registry holds a REG_DWORD: dword:00000010 gives the bytes
        // 10 00 00 00.
        StoreLittleEndian32(value->data.data(), number);
        return true;
    }
    if (lower.compare(0, 4, "hex:") == 0) {
        value->type = RegBinary;
        return ParseHex(text.substr(4), &value->data, true);
    }
    if (lower.compare(0, 4, "hex(") == 0) {
        // The type is the hex number between "hex(" and "):": "hex(7):41,00" gives type 7,
        // REG_MULTI_SZ.
        size_t close = lower.find("):");
        if (close == std::string::npos)
            return false;
        return ParseHexNumber(lower.substr(4, close - 4), &value->type) &&
            ParseHex(text.substr(close + 2), &value->data, true);
    }
    return false;
}

}  // namespace

std::string Utf16LeToUtf8(const unsigned char* data, size_t length)
{
    std::string out;
    // Bytes are taken in pairs; a trailing odd byte is dropped.
    for (size_t p = 0; p + 1 < length; p += 2) {
        uint32_t unit = LoadLittleEndian16(data + p);
        // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && p + 3 < length) {
            uint32_t low = LoadLittleEndian16(data + p + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(&out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                p += 2;
                continue;
            }
        }
        // Any other unit, a lone surrogate included, goes to AppendUtf8 as it is.
        AppendUtf8(&out, unit);
    }
    return out;
}

// A linear search that ignores case; with duplicate names, the first wins.
const RegValue* RegKey::Find(const std::string& name) const
{
    for (const RegValue& value : values) {
        if (EqualsNoCase(value.name, name))
            return &value;
    }
    return nullptr;
}

// Both sides are normalized, so case, a trailing backslash and HKLM-style abbreviations do not
// matter. If a key appears in several [..] blocks, only its first block is found.
const RegKey* RegExport::FindKey(const std::string& path) const
{
    std::string wanted = NormalizeKeyPath(path);
    for (const RegKey& key : keys) {
        if (NormalizeKeyPath(key.path) == wanted)
            return &key;
    }
    return nullptr;
}

std::string RegValueText(const RegExport& file, const RegValue& value, unsigned codePage)
{
    std::string text;
    if (file.unicode) {
        // An odd trailing byte is dropped so the scan below stays on unit boundaries.
        size_t length = value.data.size() & ~static_cast<size_t>(1);
        // Cuts at the first 00 00 unit at an even offset, so a zero high byte within a character
        // does not end the text.
        for (size_t p = 0; p + 1 < length; p += 2) {
            if (value.data[p] == 0 && value.data[p + 1] == 0) {
                length = p;
                break;
            }
        }
        return Utf16LeToUtf8(value.data.data(), length);
    }
    // In a REGEDIT4 file the text ends at the first zero byte. It is then converted from the given
    // code page.
    text.assign(value.data.begin(), value.data.end());
    size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return CodePageToUtf8(text, codePage);
}

bool RegValueDword(const RegValue& value, uint32_t* number)
{
    // Both the type and the size must match, so a hex(4) value of the wrong length is refused.
    if (value.type != RegDword || value.data.size() != 4)
        return false;
    *number = LoadLittleEndian32(value.data.data());
    return true;
}

namespace {

// A line of the export after its continuations are joined, with the number of its first
// physical line.
struct LogicalLine {
    std::string text;
    // The 1-based number of the first physical line, used in error messages.
    size_t number;
};

// The export's text in UTF-8 (a UTF-16LE file is decoded), and whether the file is Unicode.
std::string DecodeExportText(const std::string& bytes, bool* unicode)
{
    *unicode = false;
    // A UTF-16LE byte order mark: the text after it is decoded.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        *unicode = true;
        return Utf16LeToUtf8(reinterpret_cast<const unsigned char*>(bytes.data()) + 2,
                             bytes.size() - 2);
    }
    // A UTF-8 byte order mark is stripped, and the file counts as Unicode too.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        *unicode = true;
        return bytes.substr(3);
    }
    // With no mark, the bytes are used as they are. ReadFormatLine later sets `unicode` from the
    // header in every case.
    return bytes;
}

// Physical lines, trimmed, joined into logical lines: a hex value goes on after a line ending
// in a backslash.
std::vector<LogicalLine> JoinLines(const std::string& text)
{
    std::vector<LogicalLine> lines;
    size_t pos = 0, number = 0;
    std::string pending;
    size_t pendingLine = 0;
    // The `<=` makes the piece after the last newline, even an empty one, count as a line; setting
    // pos to size()+1 ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        std::string line =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() + 1 : end + 1;
        ++number;
        // Takes the CR off CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A new logical line takes the number of its first physical line; continuation lines keep
        // it.
        if (pending.empty())
            pendingLine = number;
        std::string right = Trim(line);
        // Trimmed pieces are joined with nothing between them: "hex:01,02,\" then "  03" gives
        // "hex:01,02,03".
        if (!right.empty() && right.back() == '\\') {
            pending += right.substr(0, right.size() - 1);
            continue;
        }
        // Blank lines are kept, with empty text, so that numbering stays right.
        lines.push_back({pending + right, pendingLine});
        pending.clear();
    }
    // A file ending on a continuation still yields its pending line.
    if (!pending.empty())
        lines.push_back({pending, pendingLine});
    return lines;
}

// Says where and why a parse failed; returns false for the caller to return.
bool Fail(size_t number, const std::string& why, std::string* error, size_t* errorLine)
{
    *error = why;
    *errorLine = number;
    return false;
}

// The first non-blank line names the format; `first` is set to it. Sets `unicode` by it.
bool ReadFormatLine(const std::vector<LogicalLine>& lines, size_t* first, bool* unicode,
                    std::string* error, size_t* errorLine)
{
    size_t n = 0;
    // Leading blank lines are skipped before the header.
    while (n < lines.size() && Trim(lines[n].text).empty())
        ++n;
    if (n == lines.size())
        return Fail(0, "an empty file, not a registry export", error, errorLine);
    const std::string header = Trim(lines[n].text);
    // The header must match exactly after trimming. It decides `unicode` even against a byte order
    // mark.
    if (header == "Windows Registry Editor Version 5.00") {
        *unicode = true;
    } else if (header == "REGEDIT4") {
        *unicode = false;
    } else {
        return Fail(lines[n].number,
                    "not a registry export (it should begin with REGEDIT4 or Windows Registry "
                    "Editor Version 5.00)",
                    error, errorLine);
    }
    *first = n;
    return true;
}

// A value line: "name"=data or @=data; data "-" deletes the value (`deleted` is then set).
bool ReadValueLine(const LogicalLine& line, bool unicode, RegValue* value, bool* deleted,
                   std::string* error, size_t* errorLine)
{
    const std::string& text = line.text;
    value->line = line.number;
    *deleted = false;
    size_t p = 0;
    // The caller passes only non-empty lines, so text[0] exists. For '@' the name stays "", the
    // default value.
    if (text[0] == '@') {
        p = 1;
    } else if (text[0] == '"') {
        if (!ReadQuoted(text, &p, &value->name))
            return Fail(line.number, "an unterminated value name", error, errorLine);
    } else {
        return Fail(line.number, "not a key or value line", error, errorLine);
    }
    // Blanks between the name and '=' are allowed.
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    if (p >= text.size() || text[p] != '=')
        return Fail(line.number, "= missing after the value name", error, errorLine);
    const std::string data = Trim(text.substr(p + 1));
    // A deletion yields no data; the caller drops it.
    if (data == "-") {
        *deleted = true;
        return true;
    }
    if (!ParseData(data, unicode, value)) {
        return Fail(line.number, "cannot read the data of value \"" + value->name + "\"", error,
                    errorLine);
    }
    return true;
}

}  // namespace

bool ParseRegExport(const std::string& bytes, RegExport* out, std::string* error, size_t* errorLine)
{
    *out = RegExport();
    // `unicode` is first set from the byte order mark, then overwritten by the header.
    const std::vector<LogicalLine> lines = JoinLines(DecodeExportText(bytes, &out->unicode));
    size_t first = 0;
    if (!ReadFormatLine(lines, &first, &out->unicode, error, errorLine))
        return false;

    // `current` points into out->keys. It is re-taken from back() after every push_back, so a
    // reallocation never leaves it stale.
    RegKey* current = nullptr;
    bool skipping = false;
    for (size_t n = first + 1; n < lines.size(); ++n) {
        const LogicalLine& line = lines[n];
        // Blank lines and ';' comments are skipped.
        if (line.text.empty() || line.text[0] == ';')
            continue;
        if (line.text[0] == '[') {
            // rfind takes the last ']', so brackets inside the path stay part of it.
            size_t close = line.text.rfind(']');
            if (close == std::string::npos)
                return Fail(line.number, "a key line without ]", error, errorLine);
            std::string path = line.text.substr(1, close - 1);
            // The values under a deleted key are skipped until the next key line.
            skipping = !path.empty() && path[0] == '-';  // a key deletion, nothing to read
            current = nullptr;
            if (!skipping) {
                out->keys.push_back(RegKey());
                out->keys.back().path = path;
                out->keys.back().line = line.number;
                current = &out->keys.back();
            }
            continue;
        }
        if (skipping)
            continue;
        // A value line before any key line fails the parse.
        if (!current)
            return Fail(line.number, "a value before any key", error, errorLine);
        RegValue value;
        bool deleted = false;
        if (!ReadValueLine(line, out->unicode, &value, &deleted, error, errorLine))
            return false;
        // A "-" line adds nothing; any earlier value of that name stays in the key.
        if (!deleted)
            current->values.push_back(value);
    }
    return true;
}

}  // namespace preinst

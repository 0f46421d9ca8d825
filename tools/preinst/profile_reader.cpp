// PURPOSE: replay setup's settings reads over an IniFile, so that preinst reads an Install.ini
// exactly as setup will on the customer's machine.
#include "profile_reader.h"

#include <cstring>

#include "profile_struct.h"

namespace preinst {

namespace {

// Every byte up to the space character counts as white space here, control characters included,
// except the terminating zero.
bool IsLowSpace(char c)
{
    return static_cast<unsigned char>(c) <= ' ' && c != '\0';
}

// Letters run on past f, so 'g' gives 16, and any other character gives 99; the caller stops at
// the first value that is not below its base, whatever the base.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// GetPrivateProfileStringA(section, name, "", buffer, bufferSize): the value cut to
// bufferSize - 1 characters.
std::string ProfileString(const IniFile& ini, const std::string& section, const std::string& name,
                          uint32_t bufferSize)
{
    std::string value = ini.ReadString(section, name);
    // A zero-sized buffer takes nothing, and returning here also keeps bufferSize - 1 from
    // wrapping below zero.
    if (bufferSize == 0)
        return std::string();
    if (value.size() > bufferSize - 1)
        value.resize(bufferSize - 1);
    return value;
}

// Wording for the failures list; results with no case of their own, such as a bad argument, get
// the general phrase.
const char* DecodeProblem(int result)
{
    switch (result) {
    case ProfileStructBadLength:
        return "its length does not match";
    case ProfileStructBadDigit:
        return "it holds a character that is not a hexadecimal digit";
    case ProfileStructBadChecksum:
        return "its checksum does not match";
    default:
        return "it cannot be decoded";
    }
}

}  // namespace

// Example: "  0x1F" skips two blanks, sees the 0x prefix, reads 1 and F as 1 * 16 + 15 = 31.
// Because `clean` compares against the full text, a value longer than 29 characters never reads as
// clean.
int32_t ProfileIntValue(const std::string& text, bool* clean)
{
    // Windows converts with RtlCharToInteger in base 0; the profile reader hands it at most 29
    // characters of the value.
    std::string value = text.substr(0, 29);
    size_t p = 0;
    while (p < value.size() && IsLowSpace(value[p]))
        ++p;
    bool negative = false;
    if (p < value.size() && (value[p] == '-' || value[p] == '+'))
        negative = value[p++] == '-';
    int base = 10;
    // The prefix needs a character after the '0', so a lone "0" stays decimal; "0x" followed by
    // nothing switches to base 16 and then reads no digits, giving 0 and not clean.
    if (p + 1 < value.size() && value[p] == '0') {
        if (value[p + 1] == 'x')
            base = 16;
        else if (value[p + 1] == 'o')
            base = 8;
        else if (value[p + 1] == 'b')
            base = 2;
        if (base != 10)
            p += 2;
    }
    uint32_t total = 0;
    size_t digits = 0;
    for (; p < value.size(); ++p) {
        int digit = DigitValue(value[p]);
        if (digit >= base)
            break;
        // Overflow wraps modulo 2^32, and a minus sign then negates modulo 2^32: "-5" totals 5,
        // becomes 0xFFFFFFFB and casts to -5.
        total = total * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
        ++digits;
    }
    if (clean)
        *clean = digits > 0 && p == text.size();
    if (negative)
        total = 0u - total;
    return static_cast<int32_t>(total);
}

// Unlike ProfileIntValue, it skips only spaces and tabs, takes no base prefix and does not cut the
// text at 29 characters.
int32_t DecimalValue(const std::string& text, bool* clean)
{
    size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+'))
        negative = text[p++] == '-';
    uint32_t total = 0;
    size_t digits = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p, ++digits) {
        total = total * 10u + static_cast<uint32_t>(text[p] - '0');
    }
    if (clean)
        *clean = digits > 0 && p == text.size();
    if (negative)
        total = 0u - total;
    return static_cast<int32_t>(total);
}

int32_t ProfileInt(const IniFile& ini, const std::string& section, const std::string& name,
                   int32_t def)
{
    std::string value = ini.ReadString(section, name);
    // An empty value counts as missing, so it also yields `def`. A value that converts to `def`
    // cannot be told apart from a missing one.
    if (value.empty())
        return def;
    return ProfileIntValue(value);
}

bool ProfileStruct(const IniFile& ini, const std::string& section, const std::string& name,
                   void* data, uint32_t size, int* decodeResult)
{
    IniEntryRef ref;
    // A missing entry is reported as a length mismatch, as there is no text of the expected
    // length.
    if (!ini.FindEntry(section, name, &ref)) {
        if (decodeResult)
            *decodeResult = ProfileStructBadLength;
        return false;
    }
    // The structure reader takes the value as it stands, quotes and all.
    const std::string& value = ini.lines()[ref.line].value;
    int result = DecodeProfileStruct(value.data(), static_cast<uint32_t>(value.size()), data, size);
    if (decodeResult)
        *decodeResult = result;
    return result == ProfileStructOk;
}

std::string PayloadText(const std::vector<unsigned char>& payload)
{
    std::string text(payload.begin(), payload.end());
    size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    return text;
}

// The companion entry "_name" is read as a 36-byte header; only a header that decodes and has a
// nonzero `enciphered` makes the entry protected. The checks then run in the reader's order: size
// against capacity (8), data entry present (2), hexadecimal decode (13), and finally deciphering.
EntryInspection InspectEntry(const IniFile& ini, const std::string& section,
                             const std::string& name, uint32_t capacity)
{
    EntryInspection out;
    IniEntryRef ref;
    const std::string headerName = "_" + name;
    if (ini.FindEntry(section, name, &ref)) {
        out.dataPresent = true;
        out.dataLine = ref.line;
    }
    if (ini.FindEntry(section, headerName, &ref)) {
        out.headerPresent = true;
        out.headerLine = ref.line;
        ProfileStruct(ini, section, headerName, &out.header, sizeof out.header, &out.headerDecode);
    }
    const bool headerRead = out.headerPresent && out.headerDecode == ProfileStructOk;
    if (!headerRead || out.header.enciphered == 0) {
        out.form = out.dataPresent ? EntryInspection::Plain : EntryInspection::Missing;
        return out;
    }

    out.form = EntryInspection::Protected;
    const ProtectedEntryHeader& header = out.header;
    if (header.size > capacity) {
        // The settings reader refuses before reading the data entry.
        out.result = 8;
        out.failures.push_back("size: the header says " + std::to_string(header.size) +
                               " bytes; setup reads into " + std::to_string(capacity) + " bytes");
        return out;
    }
    if (!out.dataPresent) {
        out.result = 2;  // ERROR_FILE_NOT_FOUND: the structure read finds no entry
        out.failures.push_back("data: the entry \"" + name + "\" is missing beside its header");
        return out;
    }
    const std::string& value = ini.lines()[out.dataLine].value;
    // At least one byte, so data() points at real storage even when the header declares zero
    // bytes.
    std::vector<unsigned char> data(header.size ? header.size : 1);
    int decode = DecodeProfileStruct(value.data(), static_cast<uint32_t>(value.size()), data.data(),
                                     header.size);
    if (decode != ProfileStructOk) {
        out.result = 13;
        // For an even-length text, value.size() / 2 - 1 is the byte count it does encode: 10
        // characters are 4 bytes plus the checksum pair.
        if (decode == ProfileStructBadLength && value.size() >= 2 && value.size() % 2 == 0) {
            out.failures.push_back("size: the header says " + std::to_string(header.size) +
                                   " bytes, the data entry holds " +
                                   std::to_string(value.size() / 2 - 1));
        } else {
            out.failures.push_back(std::string("data: the entry does not decode, ") +
                                   DecodeProblem(decode));
        }
        return out;
    }

    // The copy cannot overrun because header.size <= capacity was checked above. The same buffer
    // is passed as input and output, and `size` goes in as the capacity and comes back as the
    // payload length.
    std::vector<unsigned char> buffer(capacity ? capacity : 1, 0);
    std::memcpy(buffer.data(), data.data(), header.size);
    uint32_t size = capacity;
    out.result =
        OpenProtectedEntry(buffer.data(), header.size, &header, buffer.data(), &size, nullptr);
    if (out.result == 0) {
        out.payload.assign(buffer.begin(), buffer.begin() + size);
        return out;
    }
    // Say which of the reader's checks failed, in the order it makes them.
    const uint32_t verdict = VerifyProtectedEntry(data.data(), header.size, &header);
    if (verdict & kCheckDigest)
        out.failures.push_back("digest: the MD5 of the data entry does not match the header");
    if (verdict & kCheckMagic)
        out.failures.push_back("magic: the header does not begin with QNRG");
    if (out.failures.empty()) {
        out.failures.push_back("the entry does not decipher (code " + std::to_string(out.result) +
                               ")");
    }
    return out;
}

bool ReadSettingText(const IniFile& ini, const std::string& section, const std::string& name,
                     std::string* text, uint32_t capacity)
{
    text->clear();
    EntryInspection entry = InspectEntry(ini, section, name, capacity);
    if (entry.form == EntryInspection::Protected) {
        if (entry.result != 0)
            return false;
        *text = PayloadText(entry.payload);
        // The payload is cut to capacity - 1 characters, like a string landing in a capacity-byte
        // buffer with its terminating zero.
        if (text->size() > capacity - 1)
            text->resize(capacity - 1);
        return true;
    }
    // A plain entry: its header, when one reads, limits the read to its size.
    uint32_t limit = capacity;
    // Example: a plain entry whose header decodes with size 5 is read through a 5-byte buffer, so
    // at most 4 characters come back.
    if (entry.headerPresent && entry.headerDecode == ProfileStructOk && entry.header.size < limit) {
        limit = entry.header.size;
    }
    *text = ProfileString(ini, section, name, limit);
    return !text->empty();
}

bool ReadSettingNumber(const IniFile& ini, const std::string& section, const std::string& name,
                       int32_t* value)
{
    *value = 0;
    // Numbers are read through a buffer of the standard slot size, and a protected payload is
    // converted in decimal only.
    EntryInspection entry = InspectEntry(ini, section, name, kSettingSlotSize);
    if (entry.form == EntryInspection::Protected) {
        if (entry.result != 0)
            return false;
        *value = DecimalValue(PayloadText(entry.payload));
        return true;
    }
    // With kAbsentNumber as the default, a missing or empty plain entry reads as absent.
    int32_t v = ProfileInt(ini, section, name, kAbsentNumber);
    if (v == kAbsentNumber)
        return false;
    *value = v;
    return true;
}

}  // namespace preinst

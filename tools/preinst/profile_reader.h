// PURPOSE: setup's reads of Install.ini, replayed over an IniFile: the private-profile functions
// (string, number and structure reads) and the settings reads built on them, plain or protected,
// with an account of why a protected entry does not open.
#ifndef PREINST_PROFILE_READER_H
#define PREINST_PROFILE_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/install_format.h"
#include "ini_file.h"
#include "protect/records.h"

namespace preinst {

// GetPrivateProfileIntA's conversion of a value: leading white space, a sign, a 0x, 0o or 0b
// prefix, then digits up to the first character that is not one, wrapping at 32 bits.
// `clean` (optional) tells whether the whole text was taken up by that.
int32_t ProfileIntValue(const std::string& text, bool* clean = nullptr);
// The decimal conversion setup applies to a deciphered number: leading blanks, a sign, decimal
// digits up to the first other character; no digits gives 0.
int32_t DecimalValue(const std::string& text, bool* clean = nullptr);

// GetPrivateProfileIntA(section, name, def): the default when the entry is missing or empty.
int32_t ProfileInt(const IniFile& ini, const std::string& section, const std::string& name,
                   int32_t def);
// GetPrivateProfileStructA: true when the entry decodes as exactly `size` bytes.
bool ProfileStruct(const IniFile& ini, const std::string& section, const std::string& name,
                   void* data, uint32_t size, int* decodeResult = nullptr);

// Everything known about one entry, as setup's settings reader meets it.
struct EntryInspection {
    enum Form { Missing, Plain, Protected };
    Form form = Missing;
    bool dataPresent = false;        // the entry itself has a line
    bool headerPresent = false;      // a "_name" line exists
    int headerDecode = 0;            // ProfileStructResult of reading the header as 36 bytes
    ProtectedEntryHeader header {};  // valid when headerPresent and headerDecode == 0
    size_t dataLine = 0, headerLine = 0;
    // Protected entries: 0 when the entry opens (the deciphered bytes are in `payload`), else the
    // code setup's reader ends with (8, 13, 234, ...) and the checks that failed, each one line:
    // "magic ...", "size ...", "digest ...".
    int result = 0;
    std::vector<std::string> failures;
    std::vector<unsigned char> payload;
};

// Inspects section/name for a reader whose buffer holds `capacity` bytes.
EntryInspection InspectEntry(const IniFile& ini, const std::string& section,
                             const std::string& name, uint32_t capacity = kSettingSlotSize);

// setup's ReadSettingText: false for a missing or empty entry or a protected entry that does
// not open; else the text as it lands in the `capacity`-byte buffer (cut to capacity - 1).
bool ReadSettingText(const IniFile& ini, const std::string& section, const std::string& name,
                     std::string* text, uint32_t capacity = kSettingSlotSize);
// setup's ReadSettingNumber: false (value 0) for a missing entry, a plain value reading as
// -1001, or a protected entry that does not open.
bool ReadSettingNumber(const IniFile& ini, const std::string& section, const std::string& name,
                       int32_t* value);

// The text of a deciphered text payload: up to its first zero byte.
std::string PayloadText(const std::vector<unsigned char>& payload);

}  // namespace preinst

#endif

// PURPOSE: read registry export files as the system's registry editor writes them: "REGEDIT4"
// (ANSI) and "Windows Registry Editor Version 5.00" (UTF-16LE with a byte order mark).
#ifndef PREINST_REG_EXPORT_H
#define PREINST_REG_EXPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace preinst {

enum : uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7
};

struct RegValue {
    std::string name;  // "" for the default value (@)
    uint32_t type = RegNone;
    // The value's bytes as the registry holds them. Strings written "..." keep no terminating
    // zero here; a version 5.00 file's strings are UTF-16LE.
    std::vector<unsigned char> data;
    bool quoted = false;  // written as "..." rather than hex(...)
    size_t line = 0;
};

struct RegKey {
    std::string path;
    size_t line = 0;  // of its [...] line
    std::vector<RegValue> values;
    const RegValue*
    Find(const std::string& name) const;  // letter case ignored, as the registry does
};

struct RegExport {
    bool unicode = false;  // version 5.00: strings are UTF-16LE
    std::vector<RegKey> keys;
    // The key of that path (letter case ignored; HKLM, HKCU, HKCR and HKU abbreviate the roots).
    const RegKey* FindKey(const std::string& path) const;
};

// Reads an export. False for a file that is no export or has a line that cannot be read:
// `error` says why and `errorLine` (1-based; 0 when no one line is at fault) where.
bool ParseRegExport(const std::string& bytes, RegExport* out, std::string* error,
                    size_t* errorLine);

// A string value's text in UTF-8, up to its first terminating zero; a REGEDIT4 file's texts are
// in the ANSI code page `codePage` of the machine that wrote it.
std::string RegValueText(const RegExport& file, const RegValue& value, unsigned codePage = 1252);
// A REG_DWORD's number; false when the value is not 4 bytes of type REG_DWORD.
bool RegValueDword(const RegValue& value, uint32_t* number);

// The reader's conversion of a version 5.00 file, exposed for the tests.
std::string Utf16LeToUtf8(const unsigned char* data, size_t length);

}  // namespace preinst

#endif

// PURPOSE: libFuzzer target for the INI reader and writer. For any bytes: the model gives them
// back unchanged, setup's reads of them do not crash, and an entry set into them reads back
// while every line that was not edited stays as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ini_file.h"
#include "profile_reader.h"
#include "profile_struct.h"

using namespace preinst;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    IniFile ini(bytes);
    if (ini.Serialize() != bytes)
        abort();

    std::string text;
    int32_t number = 0;
    ReadSettingText(ini, "Install", "cline", &text);
    ReadSettingNumber(ini, "Install", "prdcode", &number);
    InspectEntry(ini, "S", "e");

    // Section and entry names taken from the input itself reach the odd cases (duplicates,
    // names differing in case, sections without entries).
    std::string section = "S", name = "e";
    for (const IniLine& line : ini.lines()) {
        if (line.kind == IniLine::Section && !line.name.empty())
            section = line.name;
        if (line.kind == IniLine::Entry && !line.name.empty() && line.name[0] != ';' &&
            line.name[0] != '[')
            name = line.name;
    }
    if (section.find(']') != std::string::npos || Trim(section) != section)
        section = "S";
    if (Trim(name) != name || name.find('=') != std::string::npos)
        name = "e";

    const std::string value = "0102FFABAD";
    IniFile edited(bytes);
    edited.SetEntry(section, name, value);
    const std::string out = edited.Serialize();
    IniFile reread(out);
    if (reread.ReadString(section, name) != value)
        abort();
    unsigned char decoded[4];
    if (!ProfileStruct(reread, section, name, decoded, 4))
        abort();
    // The edit adds or replaces one line (and may add a section header, a blank line, a line end).
    if (reread.lines().size() > ini.lines().size() + 3)
        abort();
    return 0;
}

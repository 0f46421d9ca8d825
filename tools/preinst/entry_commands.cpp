// PURPOSE: the commands on single INI entries: seal (write a protected entry) and open (read an
// entry as setup reads it).
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "file_io.h"
#include "ini_file.h"
#include "profile_reader.h"
#include "protect/profile_struct.h"
#include "protect/records.h"

namespace preinst {

namespace {

// Value types of protected entries, as the settings reader knows them.
constexpr uint32_t kTypeText = 1;
constexpr uint32_t kTypeBytes = 3;
constexpr uint32_t kTypeNumber = 4;

bool ValidName(const std::string& name, bool isSection, std::string* problem) {
  if (name.empty()) {
    *problem = "is empty";
    return false;
  }
  if (Trim(name) != name) {
    *problem = "begins or ends with white space, which the profile functions drop";
    return false;
  }
  if (name.find_first_of("\r\n") != std::string::npos) {
    *problem = "holds a line break";
    return false;
  }
  if (isSection && name.find(']') != std::string::npos) {
    *problem = "holds ], which ends a section name";
    return false;
  }
  if (!isSection && (name.find('=') != std::string::npos || name[0] == ';' || name[0] == '[')) {
    *problem = "holds = or begins with ; or [, so it would not read back as this entry";
    return false;
  }
  return true;
}

// A signed 32-bit decimal number, as setup's decimal conversion reads it back.
bool ParseNumber(const std::string& text, int32_t* number) {
  if (text.empty() || Trim(text) != text) return false;
  size_t p = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (p == text.size()) return false;
  for (size_t n = p; n < text.size(); ++n) {
    if (text[n] < '0' || text[n] > '9') return false;
  }
  errno = 0;
  long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

std::string Describe(const EntryInspection& entry) {
  std::string text;
  switch (entry.header.valueType) {
    case kTypeText:
      return "protected text: " + PayloadText(entry.payload);
    case kTypeNumber:
      return "protected number: " + std::to_string(DecimalValue(PayloadText(entry.payload)));
    default:
      return "protected bytes (type " + std::to_string(entry.header.valueType) + ", " +
             std::to_string(entry.payload.size()) + " bytes): " + HexText(entry.payload.data(), entry.payload.size());
  }
}

}  // namespace

int RunSeal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  uint32_t valueType = kTypeText;
  int typeOptions = 0;
  std::string bytesHex;
  for (size_t n = 0; n < args.size(); ++n) {
    if (args[n] == "--text") {
      valueType = kTypeText;
      ++typeOptions;
    } else if (args[n] == "--number") {
      valueType = kTypeNumber;
      ++typeOptions;
    } else if (args[n] == "--bytes") {
      if (n + 1 >= args.size()) {
        err << "preinst seal: --bytes needs the bytes in hexadecimal\n";
        return ExitCannotRun;
      }
      valueType = kTypeBytes;
      bytesHex = args[++n];
      ++typeOptions;
    } else {
      positional.push_back(args[n]);
    }
  }
  const size_t wanted = valueType == kTypeBytes ? 3 : 4;
  if (typeOptions > 1 || positional.size() != wanted) {
    err << "preinst seal: expected INI SECTION ENTRY VALUE [--text | --number] or INI SECTION ENTRY --bytes HEX;"
           " see preinst seal --help\n";
    return ExitCannotRun;
  }
  const std::string& path = positional[0];
  const std::string& section = positional[1];
  const std::string& name = positional[2];
  std::string problem;
  if (!ValidName(section, true, &problem)) {
    err << "preinst seal: the section name " << problem << "\n";
    return ExitCannotRun;
  }
  if (!ValidName(name, false, &problem)) {
    err << "preinst seal: the entry name " << problem << "\n";
    return ExitCannotRun;
  }

  // The payload. A text keeps its terminating zero, so that it reads back terminated whatever
  // the reader's buffer held before; setup reads it into a 260-byte buffer, so at most 259
  // characters fit. A number is stored as its decimal text, which is what setup converts.
  std::vector<unsigned char> payload;
  if (valueType == kTypeBytes) {
    if (!ParseHex(bytesHex, &payload)) {
      err << "preinst seal: \"" << bytesHex << "\" is not a sequence of hexadecimal byte pairs\n";
      return ExitCannotRun;
    }
    if (payload.empty() || payload.size() > kSettingCapacity) {
      err << "preinst seal: " << payload.size() << " bytes; setup reads 1 to " << kSettingCapacity << " bytes\n";
      return ExitCannotRun;
    }
  } else {
    const std::string& value = positional[3];
    if (value.empty()) {
      err << "preinst seal: the value is empty; setup reads an empty entry as a missing one\n";
      return ExitCannotRun;
    }
    std::string text = value;
    if (valueType == kTypeNumber) {
      int32_t number = 0;
      if (!ParseNumber(value, &number)) {
        err << "preinst seal: \"" << value << "\" is not a decimal number from -2147483648 to 2147483647\n";
        return ExitCannotRun;
      }
      text = std::to_string(number);
    } else if (value.size() >= kSettingCapacity) {
      err << "preinst seal: the text is " << value.size() << " bytes; setup reads at most "
          << kSettingCapacity - 1 << " bytes of text\n";
      return ExitCannotRun;
    } else if (value.find('\0') != std::string::npos) {
      err << "preinst seal: the text holds a zero byte\n";
      return ExitCannotRun;
    }
    payload.assign(text.begin(), text.end());
    payload.push_back(0);
  }

  std::string bytes, error;
  bool missing = false;
  if (!ReadWholeFile(path, &bytes, &error, &missing)) {
    if (!missing) {
      err << "preinst seal: " << error << "\n";
      return ExitCannotRun;
    }
    bytes.clear();
  }

  ProtectedEntryHeader header;
  std::vector<unsigned char> data(payload.size());
  if (SealProtectedEntry(payload.data(), static_cast<uint32_t>(payload.size()), valueType, &header, data.data()) != 0) {
    err << "preinst seal: the entry could not be enciphered\n";
    return ExitCannotRun;
  }
  std::string headerText(ProfileStructTextLength(sizeof header) + 1, '\0');
  std::string dataText(ProfileStructTextLength(static_cast<uint32_t>(data.size())) + 1, '\0');
  EncodeProfileStruct(&header, sizeof header, &headerText[0], static_cast<uint32_t>(headerText.size()));
  EncodeProfileStruct(data.data(), static_cast<uint32_t>(data.size()), &dataText[0],
                      static_cast<uint32_t>(dataText.size()));
  headerText.pop_back();
  dataText.pop_back();

  IniFile ini(bytes);
  ini.SetEntry(section, "_" + name, headerText, name);
  ini.SetEntry(section, name, dataText);
  std::string updated = ini.Serialize();

  // Read the result back the way setup will before the old file is given up.
  IniFile check(updated);
  EntryInspection entry = InspectEntry(check, section, name);
  if (entry.form != EntryInspection::Protected || entry.result != 0 || entry.payload != payload) {
    err << "preinst seal: the entry would not read back as written; " << path << " is unchanged\n";
    return ExitCannotRun;
  }
  if (!ReplaceFileAtomically(path, updated, &error)) {
    err << "preinst seal: " << error << "\n";
    return ExitCannotRun;
  }
  out << "[" << section << "] " << name << ": " << Describe(entry) << "\n";
  return ExitOk;
}

int RunOpen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 3) {
    err << "preinst open: expected INI SECTION ENTRY; see preinst open --help\n";
    return ExitCannotRun;
  }
  const std::string& section = args[1];
  const std::string& name = args[2];
  std::string bytes, error;
  if (!ReadWholeFile(args[0], &bytes, &error)) {
    err << "preinst open: " << error << "\n";
    return ExitCannotRun;
  }
  IniFile ini(bytes);
  EntryInspection entry = InspectEntry(ini, section, name);
  const std::string where = "[" + section + "] " + name;
  if (entry.headerPresent && entry.headerDecode != ProfileStructOk) {
    err << "preinst open: " << where << ": the header entry \"_" << name
        << "\" is not a 36-byte structure, so setup reads the entry as plain text\n";
  }
  switch (entry.form) {
    case EntryInspection::Missing:
      err << "preinst open: " << where << ": no such entry\n";
      return ExitFound;
    case EntryInspection::Plain: {
      std::string text;
      if (!ReadSettingText(ini, section, name, &text)) {
        err << "preinst open: " << where << ": the entry is empty; setup reads it as missing\n";
        return ExitFound;
      }
      if (StripQuotes(ini.lines()[entry.dataLine].value).size() > text.size()) {
        err << "preinst open: " << where << ": the value is longer than setup reads; it is cut to "
            << text.size() << " characters\n";
      }
      out << "plain text: " << text << "\n";
      return entry.headerPresent && entry.headerDecode != ProfileStructOk ? ExitFound : ExitOk;
    }
    case EntryInspection::Protected:
      break;
  }
  if (entry.result != 0) {
    err << "preinst open: " << where << ": the protected entry fails its checks (code " << entry.result << "):\n";
    for (const std::string& failure : entry.failures) err << "  " << failure << "\n";
    return ExitFound;
  }
  out << Describe(entry) << "\n";
  return ExitOk;
}

}  // namespace preinst

// PURPOSE: parse registry export files into keys and values, with the text conversions of both
// export formats.
#include "reg_export.h"

#include <cctype>

#include "ini_file.h"

namespace preinst {

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string NormalizeKeyPath(const std::string& path) {
  static const char* const kRoots[][2] = {{"HKLM", "HKEY_LOCAL_MACHINE"},
                                          {"HKCU", "HKEY_CURRENT_USER"},
                                          {"HKCR", "HKEY_CLASSES_ROOT"},
                                          {"HKU", "HKEY_USERS"}};
  std::string upper = Upper(path);
  while (!upper.empty() && upper.back() == '\\') upper.pop_back();
  size_t slash = upper.find('\\');
  std::string root = upper.substr(0, slash);
  for (const auto& pair : kRoots) {
    if (root == pair[0]) return pair[1] + (slash == std::string::npos ? std::string() : upper.substr(slash));
  }
  return upper;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(const std::string& text, size_t* pos, std::string* out) {
  out->clear();
  size_t p = *pos + 1;
  while (p < text.size()) {
    char c = text[p++];
    if (c == '"') {
      *pos = p;
      return true;
    }
    if (c == '\\' && p < text.size()) {
      char e = text[p++];
      // Wine's editor also writes line breaks and zeros as escapes.
      if (e == 'n') c = '\n';
      else if (e == 'r') c = '\r';
      else if (e == '0') c = '\0';
      else c = e;
    }
    *out += c;
  }
  return false;
}

bool ReadHexBytes(const std::string& text, std::vector<unsigned char>* out) {
  out->clear();
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == ',')) ++p;
    if (p >= text.size()) break;
    if (p + 1 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[p])) ||
        !std::isxdigit(static_cast<unsigned char>(text[p + 1]))) {
      return false;
    }
    out->push_back(static_cast<unsigned char>(std::stoi(text.substr(p, 2), nullptr, 16)));
    p += 2;
    if (p < text.size() && text[p] != ',' && text[p] != ' ' && text[p] != '\t') return false;
  }
  return true;
}

bool ParseData(const std::string& text, bool unicode, RegValue* value) {
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    std::string content;
    if (!ReadQuoted(text, &pos, &content) || !Trim(text.substr(pos)).empty()) return false;
    value->type = RegSz;
    value->quoted = true;
    if (unicode) {
      // Back to the UTF-16LE the registry holds: the file's text was decoded to UTF-8 on loading.
      size_t p = 0;
      while (p < content.size()) {
        unsigned char c = static_cast<unsigned char>(content[p]);
        uint32_t cp = c;
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
        for (size_t n = 1; n <= extra && p + n < content.size(); ++n) {
          cp = (cp << 6) | (static_cast<unsigned char>(content[p + n]) & 0x3F);
        }
        p += extra + 1;
        if (cp >= 0x10000) {
          cp -= 0x10000;
          uint32_t high = 0xD800 + (cp >> 10), low = 0xDC00 + (cp & 0x3FF);
          value->data.insert(value->data.end(), {static_cast<unsigned char>(high & 0xFF),
                                                 static_cast<unsigned char>(high >> 8),
                                                 static_cast<unsigned char>(low & 0xFF),
                                                 static_cast<unsigned char>(low >> 8)});
        } else {
          value->data.push_back(static_cast<unsigned char>(cp & 0xFF));
          value->data.push_back(static_cast<unsigned char>(cp >> 8));
        }
      }
    } else {
      value->data.assign(content.begin(), content.end());
    }
    return true;
  }
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.compare(0, 6, "dword:") == 0) {
    std::string digits = Trim(text.substr(6));
    if (digits.empty() || digits.size() > 8) return false;
    for (char c : digits) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    uint32_t number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    value->type = RegDword;
    for (int n = 0; n < 4; ++n) value->data.push_back(static_cast<unsigned char>(number >> (8 * n)));
    return true;
  }
  if (lower.compare(0, 4, "hex:") == 0) {
    value->type = RegBinary;
    return ReadHexBytes(text.substr(4), &value->data);
  }
  if (lower.compare(0, 4, "hex(") == 0) {
    size_t close = lower.find("):");
    if (close == std::string::npos || close == 4) return false;
    std::string type = lower.substr(4, close - 4);
    for (char c : type) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    value->type = static_cast<uint32_t>(std::stoul(type, nullptr, 16));
    return ReadHexBytes(text.substr(close + 2), &value->data);
  }
  return false;
}

}  // namespace

std::string Utf16LeToUtf8(const unsigned char* data, size_t length) {
  std::string out;
  for (size_t p = 0; p + 1 < length; p += 2) {
    uint32_t unit = data[p] | (data[p + 1] << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && p + 3 < length) {
      uint32_t low = data[p + 2] | (data[p + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        p += 2;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::string AnsiToUtf8(const std::string& text) {
  // 0x80-0x9F of Windows-1252; 0 marks the five unassigned positions, kept as they are.
  static const uint16_t kHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                     0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::string out;
  for (unsigned char c : text) {
    uint32_t cp = c;
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80]) cp = kHigh[c - 0x80];
    AppendUtf8(out, cp);
  }
  return out;
}

const RegValue* RegKey::Find(const std::string& name) const {
  for (const RegValue& value : values) {
    if (EqualsNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

const RegKey* RegExport::FindKey(const std::string& path) const {
  std::string wanted = NormalizeKeyPath(path);
  for (const RegKey& key : keys) {
    if (NormalizeKeyPath(key.path) == wanted) return &key;
  }
  return nullptr;
}

std::string RegValueText(const RegExport& file, const RegValue& value) {
  std::string text;
  if (file.unicode) {
    size_t length = value.data.size() & ~static_cast<size_t>(1);
    for (size_t p = 0; p + 1 < length; p += 2) {
      if (value.data[p] == 0 && value.data[p + 1] == 0) {
        length = p;
        break;
      }
    }
    return Utf16LeToUtf8(value.data.data(), length);
  }
  text.assign(value.data.begin(), value.data.end());
  size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return AnsiToUtf8(text);
}

bool RegValueDword(const RegValue& value, uint32_t* number) {
  if (value.type != RegDword || value.data.size() != 4) return false;
  *number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | (static_cast<uint32_t>(value.data[3]) << 24);
  return true;
}

bool ParseRegExport(const std::string& bytes, RegExport* out, std::string* error) {
  *out = RegExport();
  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    out->unicode = true;
    text = Utf16LeToUtf8(reinterpret_cast<const unsigned char*>(bytes.data()) + 2, bytes.size() - 2);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    out->unicode = true;
    text = bytes.substr(3);
  } else {
    text = bytes;
  }

  // Physical lines, then logical lines: a hex value goes on after a line ending in a backslash.
  std::vector<std::pair<std::string, size_t>> lines;
  size_t pos = 0, number = 0;
  std::string pending;
  size_t pendingLine = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? text.size() + 1 : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (pending.empty()) pendingLine = number;
    std::string right = Trim(line);
    if (!right.empty() && right.back() == '\\') {
      pending += right.substr(0, right.size() - 1);
      continue;
    }
    lines.emplace_back(pending + right, pendingLine);
    pending.clear();
  }
  if (!pending.empty()) lines.emplace_back(pending, pendingLine);

  size_t first = 0;
  while (first < lines.size() && Trim(lines[first].first).empty()) ++first;
  if (first == lines.size()) {
    *error = "empty file, not a registry export";
    return false;
  }
  std::string header = Trim(lines[first].first);
  if (header == "Windows Registry Editor Version 5.00") {
    out->unicode = true;
  } else if (header == "REGEDIT4") {
    out->unicode = false;
  } else {
    *error = "line " + std::to_string(lines[first].second) +
             ": not a registry export (it should begin with REGEDIT4 or Windows Registry Editor Version 5.00)";
    return false;
  }

  RegKey* current = nullptr;
  bool skipping = false;
  for (size_t n = first + 1; n < lines.size(); ++n) {
    std::string line = Trim(lines[n].first);
    size_t at = lines[n].second;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      if (close == std::string::npos) {
        *error = "line " + std::to_string(at) + ": a key line without ]";
        return false;
      }
      std::string path = line.substr(1, close - 1);
      skipping = !path.empty() && path[0] == '-';  // a key deletion, nothing to read
      current = nullptr;
      if (!skipping) {
        out->keys.push_back(RegKey());
        out->keys.back().path = path;
        current = &out->keys.back();
      }
      continue;
    }
    if (skipping) continue;
    if (!current) {
      *error = "line " + std::to_string(at) + ": a value before any key";
      return false;
    }
    RegValue value;
    value.line = at;
    size_t p = 0;
    if (line[0] == '@') {
      p = 1;
    } else if (line[0] == '"') {
      if (!ReadQuoted(line, &p, &value.name)) {
        *error = "line " + std::to_string(at) + ": unterminated value name";
        return false;
      }
    } else {
      *error = "line " + std::to_string(at) + ": not a key or value line";
      return false;
    }
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (p >= line.size() || line[p] != '=') {
      *error = "line " + std::to_string(at) + ": = missing after the value name";
      return false;
    }
    std::string data = Trim(line.substr(p + 1));
    if (data == "-") continue;  // a value deletion
    if (!ParseData(data, out->unicode, &value)) {
      *error = "line " + std::to_string(at) + ": cannot read the data of value \"" + value.name + "\"";
      return false;
    }
    current->values.push_back(value);
  }
  return true;
}

}  // namespace preinst

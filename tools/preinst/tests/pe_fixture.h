// PURPOSE: small PE files for the tests: headers, one section ".rsrc" and a resource tree
// with one resource, with the offsets of every part so that a test can break exactly one.
#ifndef PREINST_PE_FIXTURE_H
#define PREINST_PE_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace preinst_test {

struct PeFixture {
  std::string bytes;
  size_t peHeader;           // "PE\0\0"
  size_t optionalHeader;     // its magic
  size_t resourceDataDir;    // the optional header's directory entry 2: address, size
  size_t sectionHeader;      // the one section's 40 bytes
  size_t rootDirectory;      // the resource tree: root, type and name directories (16 bytes each)
  size_t typeDirectory;
  size_t nameDirectory;
  size_t typeEntry;          // the entries (8 bytes: name or id, offset) of the three levels
  size_t nameEntry;
  size_t languageEntry;
  size_t leaf;               // 16 bytes: data address, size, code page, reserved
  size_t resourceName;       // the name: its length, then its UTF-16 characters
  size_t data;               // the resource's bytes
};

// A PE32 (or PE32+) file with the resource (`type`, `name`, language 1033) holding `data`.
PeFixture MakePe(uint16_t type, const std::string& name, const std::string& data, bool pe32plus = false);

// A stand-in for setup.exe that carries the key fingerprint `hex` (64 hexadecimal digits).
std::string SetupWithFingerprint(const std::string& hex);

void Put16(std::string* bytes, size_t at, uint16_t value);
void Put32(std::string* bytes, size_t at, uint32_t value);

}  // namespace preinst_test

#endif

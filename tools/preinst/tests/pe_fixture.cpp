// PURPOSE: the PE files of the tests, laid out as a linker lays out a small program's
// resources: the headers in the first 512 bytes, the resource section after them.
#include "pe_fixture.h"

#include "hex.h"

#include "commands.h"
#include "key_fingerprint.h"

#include <vector>

namespace preinst_test {

namespace {

// The leaf's data address is an RVA based on this. A reader must map it through the section header
// back to file offset 0x200, where the raw data follows 512 bytes of headers.
const uint32_t kSectionAddress = 0x1000;
const size_t kSectionOffset = 0x200;

// Rounds up to a multiple of to, which must not be zero. Align(0x6E, 8) is 0x70, and 0x70 stays
// 0x70.
size_t Align(size_t value, size_t to) { return (value + to - 1) / to * to; }

}  // namespace

// Writes little-endian, low byte first. at + 1 must lie inside the string, since operator[] does
// not check.
void Put16(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string* bytes, size_t at, uint32_t value) {
  Put16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
  Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

PeFixture MakePe(uint16_t type, const std::string& name, const std::string& data, bool pe32plus) {
  PeFixture pe;
  // The field at 0x3C points here. The optional header follows the four-byte signature and the
  // 20-byte file header.
  pe.peHeader = 0x40;
  pe.optionalHeader = pe.peHeader + 24;
  // The fixed fields take 96 or 112 bytes, plus 16 directories of 8 bytes each: 224 for PE32, 240
  // for PE32+.
  const uint16_t optionalSize = pe32plus ? 240 : 224;
  const size_t directories = pe.optionalHeader + (pe32plus ? 112 : 96);
  pe.resourceDataDir = directories + 2 * 8;
  // For PE32 this is 0x58 + 224 = 0x138. The 40-byte header then ends at 0x160, inside the first
  // 0x200 bytes.
  pe.sectionHeader = pe.optionalHeader + optionalSize;

  // The resource section, offsets from its start: root, its entry, the type directory, its
  // entry, the name directory, its entry, the leaf, the name, the data.
  const size_t root = 0, typeEntry = 0x10, typeDir = 0x18, nameEntry = 0x28, nameDir = 0x30,
               languageEntry = 0x40, leaf = 0x48, nameString = 0x58;
  // The name is a 16-bit length plus two bytes per character. A 10-character name ends at 0x58 + 2
  // + 20 = 0x6E, so the data starts at 0x70.
  const size_t dataAt = Align(nameString + 2 + 2 * name.size(), 8);
  const size_t resourceSize = dataAt + data.size();
  // The raw size is padded to the 0x200 file alignment; the virtual size written below stays
  // resourceSize.
  const size_t rawSize = Align(resourceSize, 0x200);

  std::string& b = pe.bytes;
  // Every field not written below stays zero, including the other directories and each level's
  // unused entry count.
  b.assign(kSectionOffset + rawSize, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(&b, 0x3C, static_cast<uint32_t>(pe.peHeader));
  b.replace(pe.peHeader, 4, std::string("PE\0\0", 4));
  Put16(&b, pe.peHeader + 4, pe32plus ? 0x8664 : 0x14C);
  Put16(&b, pe.peHeader + 6, 1);  // one section
  Put16(&b, pe.peHeader + 20, optionalSize);
  Put16(&b, pe.peHeader + 22, 0x0102);  // executable, 32-bit words
  Put16(&b, pe.optionalHeader, pe32plus ? 0x20B : 0x10B);
  Put32(&b, directories - 4, 16);  // NumberOfRvaAndSizes
  Put32(&b, pe.resourceDataDir, kSectionAddress);
  Put32(&b, pe.resourceDataDir + 4, static_cast<uint32_t>(resourceSize));
  b.replace(pe.sectionHeader, 5, ".rsrc");
  Put32(&b, pe.sectionHeader + 8, static_cast<uint32_t>(resourceSize));
  Put32(&b, pe.sectionHeader + 12, kSectionAddress);
  Put32(&b, pe.sectionHeader + 16, static_cast<uint32_t>(rawSize));
  Put32(&b, pe.sectionHeader + 20, static_cast<uint32_t>(kSectionOffset));
  Put32(&b, pe.sectionHeader + 36, 0x40000040);  // initialized data, readable

  const size_t s = kSectionOffset;
  // Each directory is 16 bytes, with the count of named entries at 12 and of id entries at 14.
  Put16(&b, s + root + 14, 1);  // one id entry
  Put32(&b, s + typeEntry, type);
  // The high bit marks an entry's offset as a subdirectory. The language entry has no high bit, so
  // it points at the leaf.
  Put32(&b, s + typeEntry + 4, 0x80000000u | typeDir);
  Put16(&b, s + typeDir + 12, 1);  // one named entry
  Put32(&b, s + nameEntry, 0x80000000u | nameString);
  Put32(&b, s + nameEntry + 4, 0x80000000u | nameDir);
  Put16(&b, s + nameDir + 14, 1);
  Put32(&b, s + languageEntry, 1033);
  Put32(&b, s + languageEntry + 4, leaf);
  // Unlike the tree's offsets, the leaf holds an RVA, which is why kSectionAddress is added.
  Put32(&b, s + leaf, static_cast<uint32_t>(kSectionAddress + dataAt));
  Put32(&b, s + leaf + 4, static_cast<uint32_t>(data.size()));
  Put16(&b, s + nameString, static_cast<uint16_t>(name.size()));
  // Each byte becomes one UTF-16 unit of the same value. The cast to unsigned char keeps bytes
  // above 0x7F from sign-extending.
  for (size_t n = 0; n < name.size(); ++n) Put16(&b, s + nameString + 2 + 2 * n, static_cast<unsigned char>(name[n]));
  b.replace(s + dataAt, data.size(), data);

  pe.rootDirectory = s + root;
  pe.typeDirectory = s + typeDir;
  pe.nameDirectory = s + nameDir;
  pe.typeEntry = s + typeEntry;
  pe.nameEntry = s + nameEntry;
  pe.languageEntry = s + languageEntry;
  pe.leaf = s + leaf;
  pe.resourceName = s + nameString;
  pe.data = s + dataAt;
  return pe;
}

// The digits become the digest bytes, stored as the data of a resource of type 10 named
// kKeyFingerprintResource.
std::string SetupWithFingerprint(const std::string& hex) {
  std::vector<unsigned char> digest;
  preinst::ParseHex(hex, &digest);
  return MakePe(10, preinst::kKeyFingerprintResource, std::string(digest.begin(), digest.end())).bytes;
}

}  // namespace preinst_test

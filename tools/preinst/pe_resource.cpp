// PURPOSE: the PE resource walk: DOS header, PE header, section table, then the resource
// directory's three levels, every read bounded by the image.
//
// Layout read (all numbers little-endian):
//   0x00  "MZ"; at 0x3C the file offset of the PE header
//   PE    "PE\0\0", file header (20 bytes: section count at +2, optional header size at +16),
//         optional header (magic 0x10B PE32 or 0x20B PE32+; directory count and the data
//         directories at +92/+96 or +108/+112; the resource directory is entry 2), then the
//         section table, 40 bytes a section (virtual size +8, address +12, raw size +16,
//         raw offset +20)
//   resource directory: 16 bytes (named-entry count at +12, id-entry count at +14), then
//         8-byte entries: name or id (high bit: offset of a counted UTF-16 name), offset
//         (high bit: a subdirectory); offsets count from the start of the resource directory.
//         A leaf is 16 bytes: the data's address (an RVA, not an offset) and size.
#include "pe_resource.h"

#include "protect/byte_order.h"

#include <cctype>

namespace preinst {

namespace {

const uint32_t kHighBit = 0x80000000u;

class PeWalker {
 public:
  PeWalker(const std::string& image, uint16_t type, const std::string& name)
      : image_(image), type_(type), name_(name) {}

  PeResource Find();

 private:
  struct Entry {
    uint32_t nameOrId;
    uint32_t offset;
  };

  PeResource NotPe(const std::string& detail) const { return {PeResourceStatus::NotPe, detail, 0, 0}; }
  PeResource NotFound(const std::string& detail) const { return {PeResourceStatus::NotFound, detail, 0, 0}; }

  bool Has(uint64_t at, uint64_t length) const { return at <= image_.size() && length <= image_.size() - at; }
  uint16_t U16(uint64_t at) const {  // callers have checked Has(at, 2)
    return LoadLittleEndian16(Bytes(at));
  }
  uint32_t U32(uint64_t at) const {  // callers have checked Has(at, 4)
    return LoadLittleEndian32(Bytes(at));
  }
  const unsigned char* Bytes(uint64_t at) const {
    return reinterpret_cast<const unsigned char*>(image_.data()) + static_cast<size_t>(at);
  }

  bool ReadHeaders(std::string* problem);
  bool Map(uint64_t rva, uint64_t length, uint64_t* offset) const;
  bool MapResource(uint32_t relative, uint64_t length, uint64_t* offset) const;
  // Looks through the directory at `relative` for the entry that `matches`; false with
  // `problem` set when the directory is broken; `found` tells whether the entry is there.
  template <typename Match>
  bool Search(uint32_t relative, const Match& matches, Entry* entry, bool* found, std::string* problem) const;
  bool NameIs(uint32_t nameOrId) const;
  bool EnterDirectory(const Entry& entry, const char* level, uint32_t* relative, std::string* problem);

  const std::string& image_;
  const uint16_t type_;
  const std::string& name_;
  uint64_t sectionTable_ = 0;
  uint16_t sections_ = 0;
  uint32_t resourceRva_ = 0;
  uint32_t resourceSize_ = 0;
  uint32_t visited_[3] = {0, 0, 0};
  int depth_ = 0;
};

bool PeWalker::ReadHeaders(std::string* problem) {
  if (!Has(0, 0x40) || image_.compare(0, 2, "MZ") != 0) {
    *problem = "no MZ header";
    return false;
  }
  const uint64_t pe = U32(0x3C);
  if (!Has(pe, 24) || image_.compare(static_cast<size_t>(pe), 4, std::string("PE\0\0", 4)) != 0) {
    *problem = "no PE header";
    return false;
  }
  sections_ = U16(pe + 6);
  const uint16_t optionalSize = U16(pe + 20);
  const uint64_t optional = pe + 24;
  if (!Has(optional, optionalSize) || optionalSize < 2) {
    *problem = "the optional header lies outside the file";
    return false;
  }
  uint64_t countAt = 0;
  const uint16_t magic = U16(optional);
  if (magic == 0x10B) {
    countAt = 92;
  } else if (magic == 0x20B) {
    countAt = 108;
  } else {
    *problem = "the optional header is neither PE32 nor PE32+";
    return false;
  }
  sectionTable_ = optional + optionalSize;
  if (!Has(sectionTable_, 40ull * sections_)) {
    *problem = "the section table lies outside the file";
    return false;
  }
  // Directory entry 2 is the resource directory; a header too short to hold it has none.
  if (optionalSize < countAt + 4 + 3 * 8 || U32(optional + countAt) < 3) return true;
  resourceRva_ = U32(optional + countAt + 4 + 2 * 8);
  resourceSize_ = U32(optional + countAt + 4 + 2 * 8 + 4);
  return true;
}

// The file offset of `length` bytes at address `rva`, when they lie in one section's bytes
// in the file.
bool PeWalker::Map(uint64_t rva, uint64_t length, uint64_t* offset) const {
  for (uint16_t n = 0; n < sections_; ++n) {
    const uint64_t at = sectionTable_ + 40ull * n;
    const uint64_t virtualSize = U32(at + 8);
    const uint64_t address = U32(at + 12);
    const uint64_t rawSize = U32(at + 16);
    const uint64_t raw = U32(at + 20);
    // The loader maps the file's bytes up to the smaller of the two sizes; the rest is zeros.
    const uint64_t size = virtualSize && virtualSize < rawSize ? virtualSize : rawSize;
    if (rva < address || rva - address >= size || length > size - (rva - address)) continue;
    if (!Has(raw + (rva - address), length)) return false;
    *offset = raw + (rva - address);
    return true;
  }
  return false;
}

bool PeWalker::MapResource(uint32_t relative, uint64_t length, uint64_t* offset) const {
  return relative < resourceSize_ && length <= resourceSize_ - relative &&
         Map(static_cast<uint64_t>(resourceRva_) + relative, length, offset);
}

template <typename Match>
bool PeWalker::Search(uint32_t relative, const Match& matches, Entry* entry, bool* found,
                      std::string* problem) const {
  *found = false;
  uint64_t at = 0;
  if (!MapResource(relative, 16, &at)) {
    *problem = "a resource directory lies outside the resource section";
    return false;
  }
  const uint32_t count = static_cast<uint32_t>(U16(at + 12)) + U16(at + 14);
  uint64_t entries = 0;
  if (!MapResource(relative + 16, 8ull * count, &entries)) {
    *problem = "the entries of a resource directory run outside the resource section";
    return false;
  }
  for (uint32_t n = 0; n < count; ++n) {
    Entry candidate = {U32(entries + 8ull * n), U32(entries + 8ull * n + 4)};
    if (matches(candidate.nameOrId)) {
      *entry = candidate;
      *found = true;
      return true;
    }
  }
  return true;
}

bool PeWalker::NameIs(uint32_t nameOrId) const {
  if (!(nameOrId & kHighBit)) return false;
  uint64_t at = 0;
  if (!MapResource(nameOrId & ~kHighBit, 2, &at)) return false;
  const uint16_t length = U16(at);
  if (length != name_.size() || !MapResource(nameOrId & ~kHighBit, 2 + 2ull * length, &at)) return false;
  for (uint16_t n = 0; n < length; ++n) {
    const uint16_t c = U16(at + 2 + 2ull * n);
    if (c > 0x7F || std::toupper(c) != std::toupper(static_cast<unsigned char>(name_[n]))) return false;
  }
  return true;
}

bool PeWalker::EnterDirectory(const Entry& entry, const char* level, uint32_t* relative, std::string* problem) {
  if (!(entry.offset & kHighBit)) {
    *problem = std::string("the ") + level + " entry is a leaf where a directory belongs";
    return false;
  }
  *relative = entry.offset & ~kHighBit;
  for (int n = 0; n < depth_; ++n) {
    if (visited_[n] == *relative) {
      *problem = "the resource tree loops back to a directory above";
      return false;
    }
  }
  visited_[depth_++] = *relative;
  return true;
}

PeResource PeWalker::Find() {
  std::string problem;
  if (!ReadHeaders(&problem)) return NotPe(problem);
  if (resourceRva_ == 0 || resourceSize_ == 0) return NotFound("no resources at all");
  visited_[depth_++] = 0;

  Entry entry;
  bool found = false;
  uint32_t directory = 0;
  const uint32_t type = type_;
  if (!Search(0, [type](uint32_t id) { return id == type; }, &entry, &found, &problem)) return NotPe(problem);
  if (!found) return NotFound("no resource of type " + std::to_string(type_));
  if (!EnterDirectory(entry, "type", &directory, &problem)) return NotPe(problem);

  if (!Search(directory, [this](uint32_t id) { return NameIs(id); }, &entry, &found, &problem)) {
    return NotPe(problem);
  }
  if (!found) return NotFound("no resource named " + name_);
  if (!EnterDirectory(entry, "name", &directory, &problem)) return NotPe(problem);

  if (!Search(directory, [](uint32_t) { return true; }, &entry, &found, &problem)) return NotPe(problem);
  if (!found) return NotFound("the resource " + name_ + " has no language");
  if (entry.offset & kHighBit) return NotPe("the resource tree is deeper than type, name and language");

  uint64_t leaf = 0;
  if (!MapResource(entry.offset, 16, &leaf)) return NotPe("a resource leaf lies outside the resource section");
  const uint32_t dataRva = U32(leaf);
  const uint32_t size = U32(leaf + 4);
  uint64_t data = 0;
  if (!Map(dataRva, size, &data)) return NotPe("the data of the resource " + name_ + " lies outside the file");
  return {PeResourceStatus::Found, std::string(), static_cast<size_t>(data), size};
}

}  // namespace

PeResource FindPeResource(const std::string& image, uint16_t type, const std::string& name) {
  return PeWalker(image, type, name).Find();
}

}  // namespace preinst

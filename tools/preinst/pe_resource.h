// PURPOSE: finding one resource in the bytes of a Windows program (a PE32 or PE32+ file) by
// walking its resource directory, safely for any bytes at all.
#ifndef PREINST_PE_RESOURCE_H
#define PREINST_PE_RESOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace preinst {

enum class PeResourceStatus {
  Found,     // the resource is there: `offset` and `size` locate its bytes
  NotFound,  // a well-formed program without that resource
  NotPe,     // not a PE file, or one whose headers or resource tree are broken
};

struct PeResource {
  PeResourceStatus status = PeResourceStatus::NotPe;
  std::string detail;  // why, when the status is not Found
  size_t offset = 0;   // Found: where the resource's bytes begin in the image
  size_t size = 0;     // Found: how many bytes it has, all inside the image
};

// Finds the resource of numeric type `type` (10 for RCDATA) and name `name` (compared without
// regard to ASCII letter case, as the system's FindResource does), in its first language.
// Every offset is checked against `image` and the walk goes exactly three levels deep (type,
// name, language), rejecting a tree that loops back, so malformed bytes give NotPe, never a
// read outside `image`.
PeResource FindPeResource(const std::string& image, uint16_t type, const std::string& name);

}  // namespace preinst

#endif

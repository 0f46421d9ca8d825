// PURPOSE: libFuzzer target of the PE resource walk: any bytes give a result, and a resource
// that is found lies wholly inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "key_fingerprint.h"
#include "pe_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string image(reinterpret_cast<const char*>(data), size);
  for (uint16_t type : {10, 16}) {
    preinst::PeResource found = preinst::FindPeResource(image, type, "KEYFINGERPRINT");
    if (found.status == preinst::PeResourceStatus::Found && (found.offset > size || found.size > size - found.offset)) {
      abort();
    }
    if (found.status != preinst::PeResourceStatus::Found && found.detail.empty()) abort();
  }
  preinst::PeFingerprint fingerprint = preinst::ReadPeFingerprint(image);
  if (fingerprint.status == preinst::FingerprintStatus::Found && fingerprint.fingerprint.size() != 64) abort();
  return 0;
}

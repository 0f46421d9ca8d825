// PURPOSE: the fingerprint of the two cipher keys: this preinst's own, the one a setup.exe
// carries, and the check of a CD's setup.exe against this preinst.
#ifndef PREINST_KEY_FINGERPRINT_H
#define PREINST_KEY_FINGERPRINT_H

#include <ostream>
#include <string>

namespace preinst {

// The resource that carries the fingerprint in setup.exe: type RCDATA, this name, 32 bytes.
extern const char kKeyFingerprintResource[];
const size_t kKeyFingerprintSize = 32;

// The fingerprint of the keys this preinst was built with (SHA-256 over a label and both keys,
// computed by the build in cmake/keys.cmake): 64 lowercase hexadecimal digits.
std::string OwnKeyFingerprint();

enum class FingerprintStatus {
  Found,          // `fingerprint` holds it
  NoFingerprint,  // a Windows program without the fingerprint resource (or with one of another size)
  NotPe,          // not a Windows program, or a broken one
};

struct PeFingerprint {
  FingerprintStatus status = FingerprintStatus::NotPe;
  std::string fingerprint;  // Found: 64 lowercase hexadecimal digits
  std::string detail;       // otherwise: why
};

// The fingerprint in the bytes of a PE file.
PeFingerprint ReadPeFingerprint(const std::string& image);

// The check of the setup.exe in the root folder of a CD (found in any letter case) against
// this preinst's keys.
struct KeyCheck {
  enum Level { Match, Warning, Error };
  Level level = Error;
  std::string file;  // the program's name as it is on the CD ("setup.exe" when there is none)
  std::string text;  // what to tell the release engineer; empty for a match
};
KeyCheck CheckCdKeys(const std::string& cdRoot);

// The check as a diagnostic, unless the keys match: the program named beside `shownSettings` (the
// CD's Install.ini as the user named it), "CD/setup.exe: error: TEXT". Returns the check.
KeyCheck ReportCdKeys(const std::string& cdRoot, const std::string& shownSettings, std::ostream& out);

}  // namespace preinst

#endif

// Protected Install.ini entries written the way the release tool writes them: the 36-byte
// header entry and the enciphered data entry, both with WritePrivateProfileStructA, with the
// INI entry key of the build.
#ifndef SETUP_TESTS_SUPPORT_PROTECTED_INI_H
#define SETUP_TESTS_SUPPORT_PROTECTED_INI_H

#include <string>

#include "protect/records.h"

namespace testsupport {

// Seals payload (its bytes exactly; add the terminating zero to the string if wanted).
void WriteProtectedEntry(const std::string& file, const std::string& section,
                         const std::string& name, const std::string& payload,
                         unsigned valueType = 1);
// Writes a header entry as given, and the data entry's bytes as given.
void WriteRawEntry(const std::string& file, const std::string& section, const std::string& name,
                   const ProtectedEntryHeader& header, const std::string& data);
// The header and enciphered bytes SealProtectedEntry makes of payload.
void SealEntry(const std::string& payload, unsigned valueType, ProtectedEntryHeader* header,
               std::string* data);

}  // namespace testsupport

#endif

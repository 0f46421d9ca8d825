/*
 * Seals a payload with SealProtectedEntry and writes the result to an INI file as two struct
 * entries. The header goes under the name prefixed with an underscore, and the enciphered bytes go
 * under the name itself. WriteProtectedEntry does both steps, while SealEntry and WriteRawEntry
 * can also be called on their own, so a test can alter the header or the bytes in between.
 */
#include "support/protected_ini.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {

void SealEntry(const std::string& payload, unsigned valueType, ProtectedEntryHeader* header,
               std::string* data)
{
    std::vector<unsigned char> bytes(payload.size());
    // The output buffer has the payload's size. A nonzero result fails the test and returns before
    // data is assigned.
    ASSERT_EQ(SealProtectedEntry(payload.data(), static_cast<uint32_t>(payload.size()), valueType,
                                 header, bytes.data()),
              0);
    data->assign(bytes.begin(), bytes.end());
}

void WriteRawEntry(const std::string& file, const std::string& section, const std::string& name,
                   const ProtectedEntryHeader& header, const std::string& data)
{
    std::string headerName = "_" + name;
    ASSERT_TRUE(WritePrivateProfileStructA(section.c_str(), headerName.c_str(),
                                           const_cast<ProtectedEntryHeader*>(&header),
                                           sizeof(header), file.c_str()));
    // The header entry is written first; a failure there returns before the data entry is written.
    ASSERT_TRUE(WritePrivateProfileStructA(section.c_str(), name.c_str(),
                                           const_cast<char*>(data.data()),
                                           static_cast<UINT>(data.size()), file.c_str()));
}

void WriteProtectedEntry(const std::string& file, const std::string& section,
                         const std::string& name, const std::string& payload, unsigned valueType)
{
    ProtectedEntryHeader header;
    std::string data;
    SealEntry(payload, valueType, &header, &data);
    WriteRawEntry(file, section, name, header, data);
}

}  // namespace testsupport

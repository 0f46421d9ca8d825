// PURPOSE: sealing and opening the protected registry record and the protected INI entry.
// Every record gets a cipher of its own, set up afresh, so each key stream starts from the
// beginning and no state is carried from one record to the next.
#include "protect/records.h"

#include "protect/byte_order.h"
#include "protect/cipher.h"
#include "protect/digest.h"
#include "protect_keys.h"

namespace {

// The key bytes are the 38 characters of the registry GUID form, braces and hyphens
// included, without the terminating zero.
const int32_t kKeyLength = 38;
static_assert(sizeof(SETUP_INI_ENTRY_KEY) - 1 == kKeyLength, "INI entry key is 38 characters");
static_assert(sizeof(SETUP_REGISTRY_RECORD_KEY) - 1 == kKeyLength,
              "registry record key is 38 characters");

const unsigned char* IniEntryKey()
{
    return reinterpret_cast<const unsigned char*>(SETUP_INI_ENTRY_KEY);
}

const unsigned char* RegistryRecordKey()
{
    return reinterpret_cast<const unsigned char*>(SETUP_REGISTRY_RECORD_KEY);
}

// The capacity check and the deciphering shared by both Open operations, after their own
// checks have passed.
int DecipherPayload(const unsigned char* key, const void* payload, uint32_t length,
                    uint32_t valueType, void* destination, uint32_t* size, uint32_t* valueTypeOut)
{
    if (valueTypeOut)
        *valueTypeOut = valueType;
    if (!size)
        return 0;
    const uint32_t capacity = *size;
    *size = length;
    if (!destination)
        return 0;
    if (capacity < length)
        return kErrorMoreData;
    ProtectCipher cipher(key, kKeyLength, 1);
    if (!cipher.Decrypt(payload, destination, length))
        return kErrorDecryptionFailed;
    return 0;
}

}  // namespace

int SealRegistryRecord(const void* payload, uint32_t length, uint32_t valueType,
                       unsigned char* record)
{
    if (!record || length > 0xFFFFFFFFu - kRecordHeaderSize)
        return kErrorEncryptionFailed;
    ProtectCipher cipher(RegistryRecordKey(), kKeyLength, 1);
    if (!cipher.Encrypt(payload, record + kRecordHeaderSize, length))
        return kErrorEncryptionFailed;

    StoreLittleEndian32(record + 0, kProtectedMagic);
    StoreLittleEndian32(record + 4, kProtectedVersion);
    StoreLittleEndian32(record + 8, length);
    StoreLittleEndian32(record + 12, valueType);
    unsigned char* digestField = record + 16;
    for (uint32_t n = 0; n < kDigestSize; ++n)
        digestField[n] = 0;

    unsigned char digest[kDigestSize];
    if (ComputeDigest(record, length + kRecordHeaderSize, digest, kDigestSize) != 0)
        return kErrorEncryptionFailed;
    for (uint32_t n = 0; n < kDigestSize; ++n)
        digestField[n] = digest[n];
    return 0;
}

uint32_t VerifyRegistryRecord(const unsigned char* record, uint32_t length)
{
    if (!record || length < kRecordHeaderSize)
        return kCheckTooShort;
    uint32_t failed = 0;
    if (LoadLittleEndian32(record + 0) != kProtectedMagic)
        failed |= kCheckMagic;
    if (LoadLittleEndian32(record + 8) != length - kRecordHeaderSize)
        failed |= kCheckSize;

    // The digest was taken while its own field held zeros: feed zeros in its place rather
    // than change the caller's record.
    static const unsigned char zeros[kDigestSize] = {};
    DigestContext context;
    BeginDigest(&context);
    UpdateDigest(&context, record, 16);
    UpdateDigest(&context, zeros, kDigestSize);
    UpdateDigest(&context, record + kRecordHeaderSize, length - kRecordHeaderSize);
    unsigned char digest[kDigestSize];
    FinishDigest(&context, digest);

    unsigned char difference = 0;
    for (uint32_t n = 0; n < kDigestSize; ++n)
        difference |= static_cast<unsigned char>(digest[n] ^ record[16 + n]);
    if (difference)
        failed |= kCheckDigest;
    return failed;
}

uint32_t VerifyProtectedEntry(const void* data, uint32_t dataLength,
                              const ProtectedEntryHeader* header)
{
    if (!header)
        return kCheckNoHeader;
    uint32_t failed = 0;
    if (VerifyDigest(data, dataLength, header->digest, kDigestSize) != 0)
        failed |= kCheckDigest;
    if (dataLength != header->size)
        failed |= kCheckSize;
    if (header->magic != kProtectedMagic)
        failed |= kCheckMagic;
    return failed;
}

int CheckRegistryRecord(const unsigned char* record, uint32_t length)
{
    return VerifyRegistryRecord(record, length) ? kErrorInvalidData : 0;
}

int OpenRegistryRecord(const unsigned char* record, uint32_t recordLength, void* destination,
                       uint32_t* size, uint32_t* valueType)
{
    if (destination && !size)
        return kErrorInvalidParameter;
    if (CheckRegistryRecord(record, recordLength) != 0)
        return kErrorInvalidData;
    return DecipherPayload(RegistryRecordKey(), record + kRecordHeaderSize,
                           recordLength - kRecordHeaderSize, LoadLittleEndian32(record + 12),
                           destination, size, valueType);
}

int OpenProtectedEntry(const void* data, uint32_t dataLength, const ProtectedEntryHeader* header,
                       void* destination, uint32_t* size, uint32_t* valueType)
{
    // Without a capacity there is no telling how much the destination can take.
    if (destination && !size)
        return kErrorInvalidParameter;
    if (VerifyProtectedEntry(data, dataLength, header) != 0)
        return kErrorInvalidData;
    return DecipherPayload(IniEntryKey(), data, header->size, header->valueType, destination, size,
                           valueType);
}

int SealProtectedEntry(const void* payload, uint32_t length, uint32_t valueType,
                       ProtectedEntryHeader* header, unsigned char* data)
{
    if (!header)
        return kErrorEncryptionFailed;
    ProtectCipher cipher(IniEntryKey(), kKeyLength, 1);
    if (!cipher.Encrypt(payload, data, length))
        return kErrorEncryptionFailed;

    ProtectedEntryHeader sealed;
    sealed.magic = kProtectedMagic;
    sealed.version = kProtectedVersion;
    sealed.size = length;
    sealed.valueType = valueType;
    sealed.enciphered = 1;
    if (ComputeDigest(data, length, sealed.digest, kDigestSize) != 0)
        return kErrorEncryptionFailed;
    *header = sealed;
    return 0;
}

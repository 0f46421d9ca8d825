// PURPOSE: libFuzzer target for OpenProtectedEntry on arbitrary header and data bytes.
//
// Input: a flags byte, a capacity byte, the 36 header bytes, then the data entry's bytes.
// Random bytes almost never carry a matching MD5, so flags can make the header consistent
// (digest, magic, size) to reach the capacity check and the deciphering behind the digest.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "protect/digest.h"
#include "protect/records.h"

namespace {

enum : uint8_t {
    kFixDigest = 1 << 0,
    kFixMagic = 1 << 1,
    kFixSize = 1 << 2,
    kNoDestination = 1 << 3,
    kInPlace = 1 << 4,
    kNoSize = 1 << 5,
    kWantType = 1 << 6,
};

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize)
{
    const size_t kPrefix = 2 + sizeof(ProtectedEntryHeader);
    if (inputSize < kPrefix)
        return 0;
    const uint8_t flags = input[0];
    const int8_t slack = static_cast<int8_t>(input[1]);
    ProtectedEntryHeader header;
    memcpy(&header, input + 2, sizeof header);
    const uint32_t dataLength = static_cast<uint32_t>(inputSize - kPrefix);

    // The data lives in a buffer of exactly its size so that any overrun is caught.
    unsigned char* data = static_cast<unsigned char*>(malloc(dataLength));
    memcpy(data, input + kPrefix, dataLength);
    if (flags & kFixMagic)
        header.magic = kProtectedMagic;
    if (flags & kFixSize)
        header.size = dataLength;
    if ((flags & kFixDigest) && dataLength)
        ComputeDigest(data, dataLength, header.digest, 16);

    const int64_t wanted = static_cast<int64_t>(dataLength) + slack;
    const uint32_t capacity = wanted < 0 ? 0 : static_cast<uint32_t>(wanted);
    unsigned char* separate = static_cast<unsigned char*>(malloc(capacity));
    memset(separate, 0xEE, capacity);

    unsigned char* destination = nullptr;
    if (!(flags & kNoDestination))
        destination = (flags & kInPlace) && capacity <= dataLength ? data : separate;
    uint32_t size = capacity;
    uint32_t valueType = 0xFFFFFFFF;

    unsigned char* dataBefore = static_cast<unsigned char*>(malloc(dataLength));
    memcpy(dataBefore, data, dataLength);

    const int result = OpenProtectedEntry(data, dataLength, &header, destination,
                                          (flags & kNoSize) ? nullptr : &size,
                                          (flags & kWantType) ? &valueType : nullptr);

    const bool sound = dataLength != 0 &&
        VerifyDigest(dataBefore, dataLength, header.digest, 16) == 0 && header.size == dataLength &&
        header.magic == kProtectedMagic;
    if (result != 0) {
        // Nothing written on any failure, in place or not.
        Require(memcmp(data, dataBefore, dataLength) == 0);
        for (uint32_t n = 0; n < capacity; ++n)
            Require(separate[n] == 0xEE);
    }
    switch (result) {
    case 0:
        Require(sound);
        Require((flags & kNoSize) || size == dataLength);
        Require(!(flags & kWantType) || valueType == header.valueType);
        if (destination) {
            // Sealing what came out gives back the stored bytes and their digest.
            ProtectedEntryHeader resealed;
            unsigned char* again = static_cast<unsigned char*>(malloc(dataLength));
            Require(SealProtectedEntry(destination, dataLength, header.valueType, &resealed,
                                       again) == 0);
            Require(memcmp(again, dataBefore, dataLength) == 0);
            Require(memcmp(resealed.digest, header.digest, 16) == 0);
            free(again);
        }
        break;
    case 13:
        Require(!sound);
        break;
    case 234:
        Require(sound && destination && capacity < dataLength && size == dataLength);
        break;
    case 87:
        Require(destination && (flags & kNoSize));
        break;
    default:
        Require(false);
    }

    free(dataBefore);
    free(separate);
    free(data);
    return 0;
}

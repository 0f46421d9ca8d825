// PURPOSE: little-endian loads and stores for the stored forms, whose numbers are
// little-endian whatever the host. Assembled byte by byte so that neither byte order nor
// alignment matters; GCC and Clang make single loads and stores of them on x86.
#ifndef SETUP_PROTECT_BYTE_ORDER_H
#define SETUP_PROTECT_BYTE_ORDER_H

#include <stdint.h>

inline uint16_t LoadLittleEndian16(const unsigned char* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t LoadLittleEndian32(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

inline void StoreLittleEndian32(unsigned char* bytes, uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    bytes[2] = static_cast<unsigned char>(value >> 16);
    bytes[3] = static_cast<unsigned char>(value >> 24);
}

#endif

// PURPOSE: encode and decode the hexadecimal structure form of INI entries (see profile_struct.h).
#include "profile_struct.h"

#include "hex.h"

using preinst::HexDigit;
using preinst::HexDigitValue;

uint32_t ProfileStructTextLength(uint32_t size)
{
    // The caller must bound `size` first; above 0x7FFFFFFE / 2 this sum would wrap.
    return size * 2 + 2;
}

int EncodeProfileStruct(const void* data, uint32_t size, char* text, uint32_t capacity)
{
    // The size test runs before ProfileStructTextLength, so that length is computed only when it
    // cannot wrap.
    if ((data == 0 && size != 0) || text == 0)
        return ProfileStructBadArgument;
    // Beyond this size the text length would not fit 32 bits.
    if (size > 0x7FFFFFFEu / 2 || capacity < ProfileStructTextLength(size) + 1) {
        return ProfileStructBadArgument;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned char checksum = 0;
    uint32_t out = 0;
    for (uint32_t n = 0; n < size; ++n) {
        text[out++] = HexDigit(bytes[n] >> 4);
        text[out++] = HexDigit(bytes[n]);
        // The checksum wraps modulo 256 through the unsigned char: 01 + 02 + FF gives 02.
        checksum = static_cast<unsigned char>(checksum + bytes[n]);
    }
    text[out++] = HexDigit(checksum >> 4);
    text[out++] = HexDigit(checksum);
    text[out] = '\0';
    return ProfileStructOk;
}

int DecodeProfileStruct(const char* text, uint32_t textLength, void* data, uint32_t size)
{
    if (text == 0 || (data == 0 && size != 0))
        return ProfileStructBadArgument;
    // The size is bounded before the length is computed; then the length must match exactly, so a
    // 36-byte header needs 74 characters.
    if (size > 0x7FFFFFFEu / 2 || textLength != ProfileStructTextLength(size)) {
        return ProfileStructBadLength;
    }
    // Every character is checked before any byte is stored, so a bad digit leaves `data`
    // unwritten.
    for (uint32_t n = 0; n < textLength; ++n) {
        if (HexDigitValue(text[n]) < 0)
            return ProfileStructBadDigit;
    }
    unsigned char* bytes = static_cast<unsigned char*>(data);
    unsigned char checksum = 0;
    for (uint32_t n = 0; n < size; ++n) {
        unsigned char b = static_cast<unsigned char>(HexDigitValue(text[2 * n]) * 16 +
                                                     HexDigitValue(text[2 * n + 1]));
        bytes[n] = b;
        checksum = static_cast<unsigned char>(checksum + b);
    }
    // The checksum pair sits right after the 2 * size data digits.
    int stored = HexDigitValue(text[2 * size]) * 16 + HexDigitValue(text[2 * size + 1]);
    return stored == checksum ? ProfileStructOk : ProfileStructBadChecksum;
}

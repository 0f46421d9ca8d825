// PURPOSE: the INI structure encoding against known texts and each way a text fails to decode.
#include <gtest/gtest.h>

#include <string>

#include "profile_struct.h"

namespace {

TEST(ProfileStruct, EncodesUppercaseHexAndChecksum)
{
    const unsigned char bytes[] = {0x01, 0x02, 0xFF, 0xab};
    char text[11];
    ASSERT_EQ(ProfileStructOk, EncodeProfileStruct(bytes, 4, text, sizeof text));
    // 01 + 02 + FF + AB = 0x1AD, so the checksum byte is AD.
    EXPECT_STREQ("0102FFABAD", text);
    EXPECT_EQ(10u, ProfileStructTextLength(4));
}

TEST(ProfileStruct, RefusesTooSmallBuffer)
{
    const unsigned char bytes[] = {0x10, 0x20};
    char text[6] = "xxxxx";  // needs 6 characters plus the terminating zero
    EXPECT_EQ(ProfileStructBadArgument, EncodeProfileStruct(bytes, 2, text, sizeof text));
    EXPECT_STREQ("xxxxx", text);
}

TEST(ProfileStruct, DecodesWhatItEncodes)
{
    unsigned char bytes[256];
    for (int n = 0; n < 256; ++n)
        bytes[n] = static_cast<unsigned char>(n * 7 + 3);
    char text[515];
    ASSERT_EQ(ProfileStructOk, EncodeProfileStruct(bytes, 256, text, sizeof text));
    unsigned char back[256] = {};
    ASSERT_EQ(ProfileStructOk, DecodeProfileStruct(text, 514, back, 256));
    EXPECT_EQ(0, memcmp(bytes, back, 256));
}

TEST(ProfileStruct, DecodeFailures)
{
    struct Case {
        const char* text;
        uint32_t size;
        int expected;
    } cases[] = {
        {"0102FFABAD", 4, ProfileStructOk},
        {"0102ffabad", 4, ProfileStructOk},  // the system's reader takes lowercase digits too
        {"0102FFABAD", 3, ProfileStructBadLength},  // one structure size too small
        {"0102FFABAD", 5, ProfileStructBadLength},
        {"0102FFAB", 4, ProfileStructBadLength},  // checksum missing
        {"0102FGABAD", 4, ProfileStructBadDigit},
        {"0102 FABAD", 4, ProfileStructBadDigit},
        {"0102FFABAE", 4, ProfileStructBadChecksum},
        {"00", 0, ProfileStructOk},  // an empty structure has the checksum 00
    };
    for (const Case& c : cases) {
        unsigned char out[8];
        EXPECT_EQ(c.expected,
                  DecodeProfileStruct(c.text, static_cast<uint32_t>(strlen(c.text)), out, c.size))
            << c.text;
    }
}

}  // namespace

// PURPOSE: the replay of setup's reads: number parsing of GetPrivateProfileIntA and of protected
// numbers, plain and protected settings, and the reasons a protected entry does not open.
#include <gtest/gtest.h>

#include <cstring>

#include "commands.h"
#include "profile_reader.h"
#include "profile_struct.h"
#include "protect/records.h"

namespace {

using namespace preinst;

// ProfileStructTextLength counts characters without the terminating zero, so the buffer gets one
// extra byte for it and pop_back removes it. Four bytes give 10 characters.
std::string Encode(const void* data, uint32_t size)
{
    std::string text(ProfileStructTextLength(size) + 1, '\0');
    EXPECT_EQ(ProfileStructOk,
              EncodeProfileStruct(data, size, &text[0], static_cast<uint32_t>(text.size())));
    text.pop_back();
    return text;
}

// A protected entry pair for `payload`, with the header passed through `edit` before encoding.
IniFile Sealed(const std::string& payload, uint32_t type,
               void (*edit)(ProtectedEntryHeader*) = nullptr)
{
    // The data buffer has the payload's length; header and data are sealed together.
    ProtectedEntryHeader header;
    std::vector<unsigned char> data(payload.size());
    EXPECT_EQ(0,
              SealProtectedEntry(payload.data(), static_cast<uint32_t>(payload.size()), type,
                                 &header, data.data()));
    // The edit comes after sealing, so the header no longer matches its data. NamesEachFailedCheck
    // relies on this.
    if (edit)
        edit(&header);
    // The header goes under "_e" and the data under "e", both in section S, each encoded as a
    // profile struct.
    return IniFile("[S]\r\n_e=" + Encode(&header, sizeof header) +
                   "\r\ne=" + Encode(data.data(), static_cast<uint32_t>(data.size())) + "\r\n");
}

// clean turns false when the text has trailing characters or no digits. The value read up to that
// point is still returned, as with "12abc" giving 12.
TEST(ProfileReader, ProfileIntParsing)
{
    struct Case {
        const char* text;
        int32_t value;
        bool clean;
    } cases[] = {
        {"42", 42, true},         {"-7", -7, true},       {"+5", 5, true},
        {"0x1F", 31, true},       {"0o17", 15, true},     {"0b101", 5, true},
        {"0X1F", 0, false},  // only a lowercase prefix counts; the digits stop at X
        {"yes", 0, false},        {"1 ; wait", 1, false}, {"12abc", 12, false},
        {"4294967295", -1, true},  // wraps at 32 bits
        {"-", 0, false},
    };
    for (const Case& c : cases) {
        // clean starts as the opposite of the expected result, so each case proves that
        // ProfileIntValue writes it.
        bool clean = !c.clean;
        EXPECT_EQ(c.value, ProfileIntValue(c.text, &clean)) << c.text;
        EXPECT_EQ(c.clean, clean) << c.text;
    }
}

// Leading spaces are skipped. A prefix stops the conversion at its letter, so "0x10" reads as 0
// and is not clean.
TEST(ProfileReader, DecimalParsingOfProtectedNumbers)
{
    bool clean = false;
    EXPECT_EQ(12, DecimalValue("12", &clean));
    EXPECT_TRUE(clean);
    EXPECT_EQ(-3, DecimalValue("  -3", &clean));
    EXPECT_EQ(0, DecimalValue("0x10", &clean));  // no prefixes in this conversion
    EXPECT_FALSE(clean);
}

TEST(ProfileReader, PlainSettings)
{
    IniFile ini(
        "[Install]\r\nprdcode=2\r\nrunmode=\r\nabsent=-1001\r\ncline=\"qnappins.exe a.ini\"\r\n"
        "long=" +
        std::string(300, 'x') + "\r\n_short=" +
        [] {
            ProtectedEntryHeader header = {kProtectedMagic, 1, 5, 1, 0, {}};
            return Encode(&header, sizeof header);
        }() +
        "\r\nshort=abcdefgh\r\n");
    // number starts at 99 so the test shows that the failed read below still writes 0.
    int32_t number = 99;
    // Section and value names match regardless of case: "install" and "PRDCODE" find [Install] and
    // prdcode.
    EXPECT_TRUE(ReadSettingNumber(ini, "install", "PRDCODE", &number));
    EXPECT_EQ(2, number);
    EXPECT_FALSE(ReadSettingNumber(ini, "Install", "runmode", &number));  // empty reads as missing
    EXPECT_EQ(0, number);
    EXPECT_FALSE(
        ReadSettingNumber(ini, "Install", "absent", &number));  // -1001 is the "missing" default
    std::string text;
    // The quotes around the value are removed.
    EXPECT_TRUE(ReadSettingText(ini, "Install", "cline", &text));
    EXPECT_EQ("qnappins.exe a.ini", text);
    // A 300-character plain value is not refused; it is cut to its first 259 characters.
    EXPECT_TRUE(ReadSettingText(ini, "Install", "long", &text));
    EXPECT_EQ(std::string(259, 'x'), text);
    EXPECT_TRUE(
        ReadSettingText(ini, "Install", "short", &text));  // a plain header of size 5: 4 characters
    EXPECT_EQ("abcd", text);
    EXPECT_FALSE(ReadSettingText(ini, "Install", "missing", &text));
}

// The payloads carry their terminating zero, 6 bytes for "Hello" and 4 for "-12". The reader
// returns the values without it.
TEST(ProfileReader, ProtectedSettings)
{
    std::string text;
    IniFile textEntry = Sealed(std::string("Hello", 6), 1);
    ASSERT_TRUE(ReadSettingText(textEntry, "S", "e", &text));
    EXPECT_EQ("Hello", text);

    int32_t number = 0;
    IniFile numberEntry = Sealed(std::string("-12", 4), 4);
    ASSERT_TRUE(ReadSettingNumber(numberEntry, "S", "e", &number));
    EXPECT_EQ(-12, number);

    // 261 bytes are refused, where the 6 and 4 bytes above were read. InspectEntry reports the
    // refusal in result.
    IniFile tooBig = Sealed(std::string(261, 'a'), 1);
    EXPECT_FALSE(ReadSettingText(tooBig, "S", "e", &text));
    EntryInspection entry = InspectEntry(tooBig, "S", "e");
    EXPECT_EQ(8, entry.result);
}

// Each case changes one header field after sealing. The entry still inspects as protected, with a
// nonzero result and exactly one failure whose message begins with the check's name, and reading
// it fails.
TEST(ProfileReader, NamesEachFailedCheck)
{
    struct Case {
        const char* name;
        IniFile ini;
        const char* failure;
    } cases[] = {
        {"magic", Sealed("abc", 1, [](ProtectedEntryHeader* h) { h->magic = 0x4752'4E52; }),
         "magic"},
        {"digest", Sealed("abc", 1, [](ProtectedEntryHeader* h) { h->digest[3] ^= 1; }), "digest"},
        {"size", Sealed("abc", 1, [](ProtectedEntryHeader* h) { h->size = 4; }), "size"},
    };
    for (Case& c : cases) {
        EntryInspection entry = InspectEntry(c.ini, "S", "e");
        EXPECT_EQ(EntryInspection::Protected, entry.form) << c.name;
        EXPECT_NE(0, entry.result) << c.name;
        ASSERT_EQ(1u, entry.failures.size()) << c.name;
        // rfind from position 0 returns 0 only when the message starts with the expected word.
        EXPECT_EQ(0u, entry.failures[0].rfind(c.failure, 0)) << entry.failures[0];
        std::string text;
        EXPECT_FALSE(ReadSettingText(c.ini, "S", "e", &text)) << c.name;
    }
}

// "0011" is too short to be a header, so decoding it reports BadLength. The entry then counts as
// plain, and e's text is returned as it stands.
TEST(ProfileReader, UnreadableHeaderMakesAPlainEntry)
{
    IniFile ini("[S]\r\n_e=0011\r\ne=plain value\r\n");
    EntryInspection entry = InspectEntry(ini, "S", "e");
    EXPECT_TRUE(entry.headerPresent);
    EXPECT_EQ(ProfileStructBadLength, entry.headerDecode);
    EXPECT_EQ(EntryInspection::Plain, entry.form);
    std::string text;
    EXPECT_TRUE(ReadSettingText(ini, "S", "e", &text));
    EXPECT_EQ("plain value", text);
}

}  // namespace

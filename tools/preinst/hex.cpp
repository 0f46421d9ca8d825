// PURPOSE: the hexadecimal codec (see hex.h).
#include "hex.h"

namespace preinst {

namespace {

// Blanks, tabs and commas may stand between byte pairs; ParseHex skips any run of them, leading
// and trailing ones included.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

}  // namespace

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

char HexDigit(unsigned value)
{
    // Only the low four bits count, which is what lets AppendHexByte pass the whole byte for its
    // second digit: for 0xA7, 0xA7 >> 4 gives 'A' and 0xA7 & 0x0F gives '7'.
    return "0123456789ABCDEF"[value & 0x0F];
}

void AppendHexByte(std::string* text, unsigned char byte)
{
    *text += HexDigit(byte >> 4);
    *text += HexDigit(byte);
}

std::string HexText(const unsigned char* data, size_t length)
{
    std::string text;
    text.reserve(2 * length);
    for (size_t n = 0; n < length; ++n)
        AppendHexByte(&text, data[n]);
    return text;
}

bool ParseHex(const std::string& text, std::vector<unsigned char>* bytes, bool separated)
{
    bytes->clear();
    size_t p = 0;
    while (p < text.size()) {
        if (IsSeparator(text[p])) {
            ++p;
            continue;
        }
        // A digit without a partner fails, as the 3 in "0F 3" does.
        if (p + 1 >= text.size())
            return false;
        const int high = HexDigitValue(text[p]);
        const int low = HexDigitValue(text[p + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes->push_back(static_cast<unsigned char>(high * 16 + low));
        p += 2;
        // With `separated`, "00ff" fails here after "00", because 'f' follows it directly.
        if (separated && p < text.size() && !IsSeparator(text[p]))
            return false;
    }
    return true;
}

bool ParseHexNumber(const std::string& text, uint32_t* number)
{
    // Eight digits hold at most 0xFFFFFFFF, so capping the length keeps the loop below from
    // overflowing 32 bits.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    *number = value;
    return true;
}

}  // namespace preinst

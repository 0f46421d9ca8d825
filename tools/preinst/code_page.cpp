// PURPOSE: code page conversion and file name comparison (see code_page.h). Windows-1252 is
// built in; other code pages come from the system (MultiByteToWideChar on Windows, iconv
// elsewhere).
#include "code_page.h"

#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace preinst {

// Encodes by size: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four. For
// example, 0xE9 gives C3 A9.
void AppendUtf8(std::string* out, uint32_t cp)
{
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

std::string Windows1252ToUtf8(const std::string& text)
{
    // 0x80-0x9F of Windows-1252; 0 marks the five unassigned positions, kept as they are.
    static const uint16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    for (unsigned char c : text) {
        uint32_t cp = c;
        // Only 0x80-0x9F go through the table; every other byte, and each entry marked 0, keeps
        // its own value as its code point.
        if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80])
            cp = kHigh[c - 0x80];
        AppendUtf8(&out, cp);
    }
    return out;
}

// Decodes one code point of UTF-8 at text[*p]; a malformed byte reads as itself.
uint32_t NextCodePoint(const std::string& text, size_t* p)
{
    const unsigned char c = static_cast<unsigned char>(text[*p]);
    const size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // A sequence that would run past the end reads as its lead byte alone, and p advances one
    // byte.
    if (extra == 0 || *p + extra >= text.size()) {
        ++*p;
        return c;
    }
    uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
    // Example: for C3 A9 the lead gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, and p moves two
    // bytes.
    for (size_t n = 1; n <= extra; ++n) {
        const unsigned char next = static_cast<unsigned char>(text[*p + n]);
        // A byte that is not a continuation ends the sequence: the lead byte is returned alone,
        // and the bad byte is read next as a code point of its own.
        if ((next & 0xC0) != 0x80) {
            ++*p;
            return c;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    *p += extra + 1;
    return cp;
}

uint32_t FoldCase(uint32_t cp)
{
    if (cp >= 'A' && cp <= 'Z')
        return cp + 0x20;
    // Latin-1 capitals: 0xC9 folds to 0xE9.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 0x20;
    if (cp == 0x178)
        return 0xFF;
    // Latin Extended-A pairs its letters upper then lower, from an even or an odd start.
    if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) ||
        (cp >= 0x14A && cp <= 0x177))
        return cp | 1;
    // Here the capitals sit at odd positions: 0x139 folds to 0x13A, and 0x13A stays as it is.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
        return cp + (cp & 1);
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2)
        return cp + 0x20;
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    return cp;
}

#ifdef _WIN32
bool SystemConvert(const std::string& text, unsigned codePage, std::string* out)
{
    if (text.empty()) {
        out->clear();
        // Empty text converts to nothing, but the code page is still checked, so an unusable one
        // fails.
        return IsValidCodePage(codePage) != 0;
    }
    // Two passes: the first gets the number of UTF-16 units, the second fills a buffer of that
    // size; a count of 0 means the code page or the text failed.
    int length =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    out->clear();
    for (size_t p = 0; p < wide.size(); ++p) {
        uint32_t unit = static_cast<uint16_t>(wide[p]);
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is encoded as it stands.
        if (unit >= 0xD800 && unit < 0xDC00 && p + 1 < wide.size()) {
            uint32_t low = static_cast<uint16_t>(wide[p + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++p;
            }
        }
        AppendUtf8(out, unit);
    }
    return true;
}
#else
bool SystemConvert(const std::string& text, unsigned codePage, std::string* out)
{
    // The code page is opened by the name CP followed by its number, for example CP1250.
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    out->clear();
    std::vector<char> input(text.begin(), text.end());
    char* in = input.data();
    size_t inLeft = input.size();
    // The buffer allows four bytes of UTF-8 per input byte plus slack. E2BIG only means another
    // round, because each round appends what it wrote and resumes where iconv stopped.
    std::vector<char> buffer(4 * text.size() + 16);
    while (inLeft > 0) {
        char* to = buffer.data();
        size_t toLeft = buffer.size();
        size_t result = iconv(converter, &in, &inLeft, &to, &toLeft);
        out->append(buffer.data(), buffer.size() - toLeft);
        // Any other failure writes U+FFFD and skips one input byte, so the loop moves on past it.
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte the code page does not assign, or a lead byte without its trail byte.
            AppendUtf8(out, 0xFFFD);
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return true;
}
#endif

}  // namespace

bool ParseCodePage(const std::string& text, unsigned* codePage)
{
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // At most five digits, so stoul cannot overflow.
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    std::string ignored;
    // 1252 is built in; any other number is accepted only when a one-letter text converts from it.
    if (value != kDefaultCodePage && !SystemConvert("A", value, &ignored))
        return false;
    *codePage = value;
    return true;
}

std::string CodePageToUtf8(const std::string& text, unsigned codePage)
{
    std::string out;
    // A failed system conversion falls back to Windows-1252.
    if (codePage != kDefaultCodePage && SystemConvert(text, codePage, &out))
        return out;
    return Windows1252ToUtf8(text);
}

bool SameFileName(const std::string& a, const std::string& b)
{
    size_t p = 0, q = 0;
    while (p < a.size() && q < b.size()) {
        // Compares code point by code point after folding, so "SETUP.EXE" and "setup.exe" match.
        // Both names must be used up at the same time, so "a" and "ab" differ.
        if (FoldCase(NextCodePoint(a, &p)) != FoldCase(NextCodePoint(b, &q)))
            return false;
    }
    return p == a.size() && q == b.size();
}

}  // namespace preinst

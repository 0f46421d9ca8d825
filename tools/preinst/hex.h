// PURPOSE: the one hexadecimal codec of preinst: digits, byte pairs and numbers, as the
// structure encoding, the registry exports and the command line write them.
#ifndef PREINST_HEX_H
#define PREINST_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace preinst {

// The value of a hexadecimal digit of either letter case, or -1 for any other character.
int HexDigitValue(char c);

// The uppercase digit of a value from 0 to 15.
char HexDigit(unsigned value);

// The two uppercase digits of a byte, appended to `text`.
void AppendHexByte(std::string* text, unsigned char byte);

// Uppercase hexadecimal text of bytes, no separators.
std::string HexText(const unsigned char* data, size_t length);

// Byte pairs with blanks, tabs or commas around them. With `separated`, a pair must be followed
// by a separator or the end ("00,ff", as registry exports write them); without, pairs may also
// follow each other ("00FF"). False for anything else, a lone digit included.
bool ParseHex(const std::string& text, std::vector<unsigned char>* bytes, bool separated = false);

// 1 to 8 hexadecimal digits as a 32-bit number; false for anything else.
bool ParseHexNumber(const std::string& text, uint32_t* number);

}  // namespace preinst

#endif

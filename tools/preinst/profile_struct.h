// PURPOSE: the structure encoding of the private-profile functions, as WritePrivateProfileStructA
// writes a binary structure into an INI entry and GetPrivateProfileStructA reads it back.
//
// Text layout for a structure of N bytes (2 * N + 2 characters, no blanks):
//
//   offset   size   content
//   0        2 * N  each byte of the structure as two uppercase hexadecimal digits, in order
//   2 * N    2      the checksum: the sum of the N bytes modulo 256, as two uppercase digits
//
// Example: the bytes 01 02 FF are written "0102FF02".
//
// preinst's replay of the system's functions: setup itself calls GetPrivateProfileStructA, and
// the Windows tests WritePrivateProfileStructA; preinst writes and reads the same text with this,
// and the round trips under Wine check that both agree.
#ifndef PREINST_PROFILE_STRUCT_H
#define PREINST_PROFILE_STRUCT_H

#include <stdint.h>

// Results of DecodeProfileStruct. GetPrivateProfileStructA folds all of them into FALSE;
// they are told apart here so that a tool can say why an entry does not read.
enum ProfileStructResult {
    ProfileStructOk = 0,
    ProfileStructBadLength = 1,    // the text is not 2 * size + 2 characters long
    ProfileStructBadDigit = 2,     // a character is not a hexadecimal digit
    ProfileStructBadChecksum = 3,  // the last two digits are not the sum of the bytes
    ProfileStructBadArgument = 4   // a pointer is missing or the output buffer is too small
};

// Number of characters of the encoding of a structure of `size` bytes, without a terminating zero.
uint32_t ProfileStructTextLength(uint32_t size);

// Writes the encoding of the `size` bytes at `data` into `text`, followed by a terminating zero;
// `capacity` must be at least ProfileStructTextLength(size) + 1. Returns ProfileStructOk, or
// ProfileStructBadArgument (then nothing was written).
int EncodeProfileStruct(const void* data, uint32_t size, char* text, uint32_t capacity);

// Reads the `textLength` characters at `text` as the encoding of a structure of exactly `size`
// bytes into `data`. Digits of either letter case are accepted, as the system's reader accepts
// them. Returns a ProfileStructResult; on failure the content of `data` is undefined.
int DecodeProfileStruct(const char* text, uint32_t textLength, void* data, uint32_t size);

#endif

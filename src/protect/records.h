// PURPOSE: the two stored forms of a protected value, each enciphered by ProtectCipher at
// depth 1 and guarded by MD5. All numbers are 32-bit unsigned little-endian.
//
// Protected registry record: the data of one REG_BINARY value, 32 + N bytes for N payload bytes.
//
//   offset size field      content
//   ------ ---- ---------- ------------------------------------------------------------------
//        0    4 magic      "QNRG" (the byte at offset 0 is 'Q')
//        4    4 version    1
//        8    4 length     N, the payload length in bytes
//       12    4 valueType  the registry type the value would have stored plain (REG_DWORD = 4)
//       16   16 digest     MD5 of all 32 + N bytes, taken while this field holds 16 zero bytes
//       32    N payload    the value's bytes enciphered with the registry record key
//
// Protected INI entry: two entries of one section, both in the hexadecimal structure
// encoding of WritePrivateProfileStructA. "_<name>" holds this 36-byte header; "<name>"
// holds the N data bytes, enciphered with the INI entry key when `enciphered` is nonzero.
//
//   offset size field      content
//   ------ ---- ---------- ------------------------------------------------------------------
//        0    4 magic      "QNRG"
//        4    4 version    1 when written; not tested when read
//        8    4 size       N, the number of bytes of the data entry
//       12    4 valueType  1 text, 4 number (stored as its decimal text), other: raw bytes
//       16    4 enciphered nonzero when the data entry is enciphered
//       20   16 digest     MD5 of the N data bytes as stored (enciphered); the header is not
//                          covered
//
// Portable: no <windows.h>, no runtime library.
#ifndef SETUP_PROTECT_RECORDS_H
#define SETUP_PROTECT_RECORDS_H

#include <stddef.h>
#include <stdint.h>

// The layouts below are the stored bytes only on a little-endian host; every target of this
// program (x86 and x86-64 Windows, the x86-64 build hosts) is one.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stored forms are little-endian");

const uint32_t kProtectedMagic = 0x47524E51;  // "QNRG" read as a little-endian number
const uint32_t kProtectedVersion = 1;
const uint32_t kRecordHeaderSize = 32;
const uint32_t kEntryHeaderSize = 36;

// Win32 codes of the record operations, named here because these files stay free of
// <windows.h>.
const int kErrorInvalidParameter = 87;    // ERROR_INVALID_PARAMETER
const int kErrorInvalidData = 13;         // ERROR_INVALID_DATA
const int kErrorMoreData = 234;           // ERROR_MORE_DATA
const int kErrorEncryptionFailed = 6000;  // ERROR_ENCRYPTION_FAILED
const int kErrorDecryptionFailed = 6001;  // ERROR_DECRYPTION_FAILED

struct ProtectedRecordHeader {
    uint32_t magic;            // "QNRG"
    uint32_t version;          // 1
    uint32_t length;           // payload bytes after the header
    uint32_t valueType;        // registry type of the plain value
    unsigned char digest[16];  // MD5 of the whole record with this field zeroed
};

struct ProtectedEntryHeader {
    uint32_t magic;            // "QNRG"
    uint32_t version;          // 1; any value is accepted when read
    uint32_t size;             // bytes of the data entry
    uint32_t valueType;        // 1 text, 4 number, other raw bytes
    uint32_t enciphered;       // nonzero: the data entry is enciphered
    unsigned char digest[16];  // MD5 of the data entry's bytes as stored
};

static_assert(sizeof(ProtectedRecordHeader) == 32, "registry record header is 32 bytes");
static_assert(offsetof(ProtectedRecordHeader, magic) == 0, "record magic at 0");
static_assert(offsetof(ProtectedRecordHeader, version) == 4, "record version at 4");
static_assert(offsetof(ProtectedRecordHeader, length) == 8, "record length at 8");
static_assert(offsetof(ProtectedRecordHeader, valueType) == 12, "record valueType at 12");
static_assert(offsetof(ProtectedRecordHeader, digest) == 16, "record digest at 16");

static_assert(sizeof(ProtectedEntryHeader) == 36, "INI entry header is 36 bytes");
static_assert(offsetof(ProtectedEntryHeader, magic) == 0, "entry magic at 0");
static_assert(offsetof(ProtectedEntryHeader, version) == 4, "entry version at 4");
static_assert(offsetof(ProtectedEntryHeader, size) == 8, "entry size at 8");
static_assert(offsetof(ProtectedEntryHeader, valueType) == 12, "entry valueType at 12");
static_assert(offsetof(ProtectedEntryHeader, enciphered) == 16, "entry enciphered at 16");
static_assert(offsetof(ProtectedEntryHeader, digest) == 20, "entry digest at 20");

// Fills record, a buffer of length + 32 bytes, with the protected registry record of the
// payload. 0, or 6000 when the payload is missing or empty, record is missing or length + 32
// does not fit in 32 bits.
int SealRegistryRecord(const void* payload, uint32_t length, uint32_t valueType,
                       unsigned char* record);

// The verdict of the checks on a protected form: 0 when every check passed, else the flags of
// the checks that failed. Every check is made, so that a tool can name all that failed; the
// operations below only ask whether the verdict is 0.
enum ProtectedCheck {
    kCheckTooShort = 1,  // record: fewer than its 32 header bytes (no other check is made)
    kCheckMagic = 2,     // the magic is not "QNRG"
    kCheckSize = 4,      // record: length field + 32 is not the total; entry: the data
                         // entry's length is not the header's size
    kCheckDigest = 8,    // the MD5 does not match the stored one
    kCheckNoHeader = 16  // entry: no header given (no other check is made)
};

// The verdict on the length bytes at record as a registry record: at least 32 bytes, magic
// "QNRG", length field + 32 equal to the total, and the digest matching. The version and
// valueType fields are not looked at.
uint32_t VerifyRegistryRecord(const unsigned char* record, uint32_t length);

// The verdict on the data entry's dataLength bytes against its header: the digest of the bytes,
// dataLength equal to the header's size, and the magic.
uint32_t VerifyProtectedEntry(const void* data, uint32_t dataLength,
                              const ProtectedEntryHeader* header);

// 0 when VerifyRegistryRecord finds the record well-formed, 13 otherwise.
int CheckRegistryRecord(const unsigned char* record, uint32_t length);

// Checks a registry record like CheckRegistryRecord and deciphers its payload. size is in/out:
// in, the capacity of destination; out, the payload length. valueType (optional) receives the
// record's valueType. Without destination it only checks and reports. Returns 0; 13 for a
// record that is not well-formed; 234 when the capacity is too small (size then holds the
// needed count); 87 for a destination without size; 6001 when deciphering fails.
// On any failure destination is untouched.
int OpenRegistryRecord(const unsigned char* record, uint32_t recordLength, void* destination,
                       uint32_t* size, uint32_t* valueType);

// Checks the data entry's dataLength bytes against its header and deciphers them into
// destination (which may be data itself). size and valueType are optional; size is in/out as
// for OpenRegistryRecord, and destination is written only when size gives its capacity.
// Returns 0; 13 when VerifyProtectedEntry finds a fault (a digest mismatch, also for
// dataLength 0, a dataLength other than the header's size, a magic other than "QNRG" or a
// missing header); 234 when the capacity is too
// small (size holds the needed count); 87 for a destination without size; 6001 when
// deciphering fails. On any failure destination is untouched.
int OpenProtectedEntry(const void* data, uint32_t dataLength, const ProtectedEntryHeader* header,
                       void* destination, uint32_t* size, uint32_t* valueType);

// The reverse of OpenProtectedEntry, for the release tool and the tests (setup itself never
// writes INI entries): fills *header (magic "QNRG", version 1, size = length, valueType,
// enciphered 1, digest of the enciphered bytes) and writes the length enciphered bytes to
// data. Returns 0, or 6000 for a missing or empty payload or a missing header or data, with
// *header untouched.
int SealProtectedEntry(const void* payload, uint32_t length, uint32_t valueType,
                       ProtectedEntryHeader* header, unsigned char* data);

#endif

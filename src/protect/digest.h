// PURPOSE: the MD5 digest (RFC 1321) that guards protected records and entries. Written here
// because setup.exe links no library that would provide one.
//
// Portable: no <windows.h>, no runtime library.
#ifndef SETUP_PROTECT_DIGEST_H
#define SETUP_PROTECT_DIGEST_H

#include <stdint.h>

const uint32_t kDigestSize = 16;

// Writes the MD5 of length bytes of data to digest, in the standard byte order.
// 0 on success; -1, with digest untouched, when data or digest is missing, length is 0 or
// digestSize is not 16.
int ComputeDigest(const void* data, uint32_t length, unsigned char* digest, uint32_t digestSize);

// 0 when the MD5 of length bytes of data equals the 16 bytes at expected; -1 when it differs
// or for the arguments ComputeDigest refuses.
int VerifyDigest(const void* data, uint32_t length, const unsigned char* expected,
                 uint32_t expectedSize);

// A digest over pieces, for a record whose digest field must count as zeros without the
// record being changed. Begin, Update any number of times, then Finish.
struct DigestContext {
    uint32_t state[4];
    uint64_t byteCount;
    unsigned char pending[64];  // the bytes of an unfinished 64-byte block
    uint32_t pendingLength;
};

void BeginDigest(DigestContext* context);
void UpdateDigest(DigestContext* context, const void* data, uint32_t length);
void FinishDigest(DigestContext* context, unsigned char* digest);  // writes 16 bytes

#endif

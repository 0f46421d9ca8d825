// PURPOSE: independent references for the native tests, built on OpenSSL's RC4 and MD5,
// and a model of the cipher's layering written from its description over that key stream.
#ifndef SETUP_TESTS_NATIVE_OPENSSL_REFERENCE_H
#define SETUP_TESTS_NATIVE_OPENSSL_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The first count bytes of RC4's key stream for key.
Bytes Rc4KeyStream(const Bytes& key, size_t count);

// MD5 of data by OpenSSL.
Bytes OpenSslMd5(const unsigned char* data, size_t length);
inline Bytes OpenSslMd5(const Bytes& data)
{
    return OpenSslMd5(data.data(), data.size());
}

// What ProtectCipher::Encrypt must produce on a fresh cipher: the first RC4 byte seeds the
// feedback; each plain byte is xored into the feedback, then each of depth layers draws
// (a, b) and maps c to (c ^ a) + b.
Bytes ReferenceEncrypt(const Bytes& key, const Bytes& plain, int depth);

// The 38 key bytes of a key macro of protect_keys.h, without the terminating zero.
Bytes KeyBytes(const char* keyText);

// Random bytes from a seeded generator, so a failure can be repeated.
Bytes RandomBytes(size_t count, uint32_t seed);

std::string Hex(const Bytes& bytes);

#endif

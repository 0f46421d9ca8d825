// PURPOSE: OpenSSL-based references for the native tests. RC4 is only reachable through
// OpenSSL 3's deprecated low-level API; its deprecation warnings are silenced for this file.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "openssl_reference.h"

#include <openssl/md5.h>
#include <openssl/rc4.h>

#include <cstring>
#include <random>

// RC4 xors its key stream into the input, so enciphering count zero bytes yields the bare key
// stream.
Bytes Rc4KeyStream(const Bytes& key, size_t count)
{
    RC4_KEY state;
    RC4_set_key(&state, static_cast<int>(key.size()), key.data());
    Bytes zeros(count, 0);
    Bytes stream(count, 0);
    RC4(&state, count, zeros.data(), stream.data());
    return stream;
}

Bytes OpenSslMd5(const unsigned char* data, size_t length)
{
    Bytes digest(MD5_DIGEST_LENGTH);
    MD5(data, length, digest.data());
    return digest;
}

Bytes ReferenceEncrypt(const Bytes& key, const Bytes& plain, int depth)
{
    // One seed byte, plus an (a, b) pair per layer per plain byte. For example, depth 1 over 4
    // bytes draws 1 + 2·1·4 = 9 stream bytes.
    const Bytes stream = Rc4KeyStream(key, 1 + 2 * static_cast<size_t>(depth) * plain.size());
    unsigned char feedback = stream[0];
    size_t next = 1;
    Bytes out;
    for (unsigned char p : plain) {
        // The feedback chains on plain bytes only: it starts at the first stream byte and
        // accumulates the xor of every plain byte so far. The layered output c is never fed back.
        feedback ^= p;
        unsigned char c = feedback;
        for (int r = 0; r < depth; ++r) {
            const unsigned char a = stream[next++];
            const unsigned char b = stream[next++];
            // The sum is truncated to a byte, so the addition wraps modulo 256.
            c = static_cast<unsigned char>((c ^ a) + b);
        }
        out.push_back(c);
    }
    return out;
}

Bytes KeyBytes(const char* keyText)
{
    return Bytes(keyText, keyText + std::strlen(keyText));
}

// The same count and seed always give the same bytes.
Bytes RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(count);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(byte(generator));
    return bytes;
}

std::string Hex(const Bytes& bytes)
{
    // Lowercase digits, two per byte, high nibble first.
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

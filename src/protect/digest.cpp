// PURPOSE: MD5 as RFC 1321 defines it: 64-byte blocks, four rounds of sixteen steps, the
// message padded with 0x80, zeros and its length in bits.
#include "protect/digest.h"

#include "protect/byte_order.h"

namespace {

inline uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// The four auxiliary functions of RFC 1321, each arranged so that the term without b, the
// newest state word, can start before b is known: this shortens the dependency chain from
// one step to the next, which bounds MD5's speed. F and I take the equivalent forms with one
// operation fewer; G's two halves have no bit in common, so they can be added one by one.
#define MD5_STEP_F(a, b, c, d, word, constant, shift)                                              \
    (a) += (word) + (constant) + ((d) ^ ((b) & ((c) ^ (d))));                                      \
    (a) = RotateLeft((a), (shift)) + (b)
#define MD5_STEP_G(a, b, c, d, word, constant, shift)                                              \
    (a) += (word) + (constant) + ((c) & ~(d));                                                     \
    (a) += (b) & (d);                                                                              \
    (a) = RotateLeft((a), (shift)) + (b)
#define MD5_STEP_H(a, b, c, d, word, constant, shift)                                              \
    (a) += (word) + (constant) + ((b) ^ ((c) ^ (d)));                                              \
    (a) = RotateLeft((a), (shift)) + (b)
#define MD5_STEP_I(a, b, c, d, word, constant, shift)                                              \
    (a) += (word) + (constant) + ((c) ^ ((b) | ~(d)));                                             \
    (a) = RotateLeft((a), (shift)) + (b)

// The message words are read where they lie in the block, without a copy to a local array.
#define WORD(n) LoadLittleEndian32(blocks + 4 * (n))

// Processes blockCount consecutive 64-byte blocks; the state stays in registers between them.
void TransformBlocks(uint32_t* state, const unsigned char* blocks, uint32_t blockCount)
{
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    for (; blockCount; --blockCount, blocks += 64) {
        const uint32_t startA = a;
        const uint32_t startB = b;
        const uint32_t startC = c;
        const uint32_t startD = d;

        MD5_STEP_F(a, b, c, d, WORD(0), 0xd76aa478, 7);
        MD5_STEP_F(d, a, b, c, WORD(1), 0xe8c7b756, 12);
        MD5_STEP_F(c, d, a, b, WORD(2), 0x242070db, 17);
        MD5_STEP_F(b, c, d, a, WORD(3), 0xc1bdceee, 22);
        MD5_STEP_F(a, b, c, d, WORD(4), 0xf57c0faf, 7);
        MD5_STEP_F(d, a, b, c, WORD(5), 0x4787c62a, 12);
        MD5_STEP_F(c, d, a, b, WORD(6), 0xa8304613, 17);
        MD5_STEP_F(b, c, d, a, WORD(7), 0xfd469501, 22);
        MD5_STEP_F(a, b, c, d, WORD(8), 0x698098d8, 7);
        MD5_STEP_F(d, a, b, c, WORD(9), 0x8b44f7af, 12);
        MD5_STEP_F(c, d, a, b, WORD(10), 0xffff5bb1, 17);
        MD5_STEP_F(b, c, d, a, WORD(11), 0x895cd7be, 22);
        MD5_STEP_F(a, b, c, d, WORD(12), 0x6b901122, 7);
        MD5_STEP_F(d, a, b, c, WORD(13), 0xfd987193, 12);
        MD5_STEP_F(c, d, a, b, WORD(14), 0xa679438e, 17);
        MD5_STEP_F(b, c, d, a, WORD(15), 0x49b40821, 22);

        MD5_STEP_G(a, b, c, d, WORD(1), 0xf61e2562, 5);
        MD5_STEP_G(d, a, b, c, WORD(6), 0xc040b340, 9);
        MD5_STEP_G(c, d, a, b, WORD(11), 0x265e5a51, 14);
        MD5_STEP_G(b, c, d, a, WORD(0), 0xe9b6c7aa, 20);
        MD5_STEP_G(a, b, c, d, WORD(5), 0xd62f105d, 5);
        MD5_STEP_G(d, a, b, c, WORD(10), 0x02441453, 9);
        MD5_STEP_G(c, d, a, b, WORD(15), 0xd8a1e681, 14);
        MD5_STEP_G(b, c, d, a, WORD(4), 0xe7d3fbc8, 20);
        MD5_STEP_G(a, b, c, d, WORD(9), 0x21e1cde6, 5);
        MD5_STEP_G(d, a, b, c, WORD(14), 0xc33707d6, 9);
        MD5_STEP_G(c, d, a, b, WORD(3), 0xf4d50d87, 14);
        MD5_STEP_G(b, c, d, a, WORD(8), 0x455a14ed, 20);
        MD5_STEP_G(a, b, c, d, WORD(13), 0xa9e3e905, 5);
        MD5_STEP_G(d, a, b, c, WORD(2), 0xfcefa3f8, 9);
        MD5_STEP_G(c, d, a, b, WORD(7), 0x676f02d9, 14);
        MD5_STEP_G(b, c, d, a, WORD(12), 0x8d2a4c8a, 20);

        MD5_STEP_H(a, b, c, d, WORD(5), 0xfffa3942, 4);
        MD5_STEP_H(d, a, b, c, WORD(8), 0x8771f681, 11);
        MD5_STEP_H(c, d, a, b, WORD(11), 0x6d9d6122, 16);
        MD5_STEP_H(b, c, d, a, WORD(14), 0xfde5380c, 23);
        MD5_STEP_H(a, b, c, d, WORD(1), 0xa4beea44, 4);
        MD5_STEP_H(d, a, b, c, WORD(4), 0x4bdecfa9, 11);
        MD5_STEP_H(c, d, a, b, WORD(7), 0xf6bb4b60, 16);
        MD5_STEP_H(b, c, d, a, WORD(10), 0xbebfbc70, 23);
        MD5_STEP_H(a, b, c, d, WORD(13), 0x289b7ec6, 4);
        MD5_STEP_H(d, a, b, c, WORD(0), 0xeaa127fa, 11);
        MD5_STEP_H(c, d, a, b, WORD(3), 0xd4ef3085, 16);
        MD5_STEP_H(b, c, d, a, WORD(6), 0x04881d05, 23);
        MD5_STEP_H(a, b, c, d, WORD(9), 0xd9d4d039, 4);
        MD5_STEP_H(d, a, b, c, WORD(12), 0xe6db99e5, 11);
        MD5_STEP_H(c, d, a, b, WORD(15), 0x1fa27cf8, 16);
        MD5_STEP_H(b, c, d, a, WORD(2), 0xc4ac5665, 23);

        MD5_STEP_I(a, b, c, d, WORD(0), 0xf4292244, 6);
        MD5_STEP_I(d, a, b, c, WORD(7), 0x432aff97, 10);
        MD5_STEP_I(c, d, a, b, WORD(14), 0xab9423a7, 15);
        MD5_STEP_I(b, c, d, a, WORD(5), 0xfc93a039, 21);
        MD5_STEP_I(a, b, c, d, WORD(12), 0x655b59c3, 6);
        MD5_STEP_I(d, a, b, c, WORD(3), 0x8f0ccc92, 10);
        MD5_STEP_I(c, d, a, b, WORD(10), 0xffeff47d, 15);
        MD5_STEP_I(b, c, d, a, WORD(1), 0x85845dd1, 21);
        MD5_STEP_I(a, b, c, d, WORD(8), 0x6fa87e4f, 6);
        MD5_STEP_I(d, a, b, c, WORD(15), 0xfe2ce6e0, 10);
        MD5_STEP_I(c, d, a, b, WORD(6), 0xa3014314, 15);
        MD5_STEP_I(b, c, d, a, WORD(13), 0x4e0811a1, 21);
        MD5_STEP_I(a, b, c, d, WORD(4), 0xf7537e82, 6);
        MD5_STEP_I(d, a, b, c, WORD(11), 0xbd3af235, 10);
        MD5_STEP_I(c, d, a, b, WORD(2), 0x2ad7d2bb, 15);
        MD5_STEP_I(b, c, d, a, WORD(9), 0xeb86d391, 21);

        a += startA;
        b += startB;
        c += startC;
        d += startD;
    }

    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef WORD
#undef MD5_STEP_F
#undef MD5_STEP_G
#undef MD5_STEP_H
#undef MD5_STEP_I

}  // namespace

void BeginDigest(DigestContext* context)
{
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->byteCount = 0;
    context->pendingLength = 0;
}

void UpdateDigest(DigestContext* context, const void* data, uint32_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    context->byteCount += length;

    if (context->pendingLength) {
        while (length && context->pendingLength < 64) {
            context->pending[context->pendingLength++] = *bytes++;
            --length;
        }
        if (context->pendingLength < 64)
            return;
        TransformBlocks(context->state, context->pending, 1);
        context->pendingLength = 0;
    }

    // Whole blocks straight from the caller's buffer, without a copy.
    const uint32_t wholeBlocks = length / 64;
    if (wholeBlocks) {
        TransformBlocks(context->state, bytes, wholeBlocks);
        bytes += wholeBlocks * 64;
        length -= wholeBlocks * 64;
    }
    while (length--)
        context->pending[context->pendingLength++] = *bytes++;
}

void FinishDigest(DigestContext* context, unsigned char* digest)
{
    const uint64_t bitCount = context->byteCount * 8;
    unsigned char* pending = context->pending;
    uint32_t used = context->pendingLength;

    pending[used++] = 0x80;
    if (used > 56) {
        while (used < 64)
            pending[used++] = 0;
        TransformBlocks(context->state, pending, 1);
        used = 0;
    }
    while (used < 56)
        pending[used++] = 0;
    StoreLittleEndian32(pending + 56, static_cast<uint32_t>(bitCount));
    StoreLittleEndian32(pending + 60, static_cast<uint32_t>(bitCount >> 32));
    TransformBlocks(context->state, pending, 1);

    for (int n = 0; n < 4; ++n)
        StoreLittleEndian32(digest + 4 * n, context->state[n]);
    context->pendingLength = 0;
}

int ComputeDigest(const void* data, uint32_t length, unsigned char* digest, uint32_t digestSize)
{
    if (!data || !digest || length == 0 || digestSize != kDigestSize)
        return -1;
    DigestContext context;
    BeginDigest(&context);
    UpdateDigest(&context, data, length);
    FinishDigest(&context, digest);
    return 0;
}

int VerifyDigest(const void* data, uint32_t length, const unsigned char* expected,
                 uint32_t expectedSize)
{
    if (!expected)
        return -1;
    unsigned char actual[kDigestSize];
    if (ComputeDigest(data, length, actual, expectedSize) != 0)
        return -1;
    unsigned char difference = 0;
    for (uint32_t n = 0; n < kDigestSize; ++n)
        difference |= static_cast<unsigned char>(actual[n] ^ expected[n]);
    return difference ? -1 : 0;
}

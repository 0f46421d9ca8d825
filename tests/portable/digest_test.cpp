// PURPOSE: the MD5 digest against the RFC 1321 test suite and OpenSSL, and its refusals.
#include "protect/digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "openssl_reference.h"

namespace {

// Fills a zeroed 16-byte buffer through ComputeDigest. A refused call is only recorded by
// EXPECT_EQ, so the zeros come back and the caller's comparison fails as well. The length is
// narrowed to uint32_t, and every length used here is at most 10000.
Bytes Digest(const unsigned char* data, size_t length)
{
    Bytes digest(16, 0);
    EXPECT_EQ(ComputeDigest(data, static_cast<uint32_t>(length), digest.data(), 16), 0);
    return digest;
}

Bytes Digest(const Bytes& data)
{
    return Digest(data.data(), data.size());
}

// Each message is hashed without its terminating zero (strlen). Hex prints lowercase, as the
// expected digests are written.
TEST(Digest, MatchesTheRfc1321TestSuite)
{
    // The empty message of the suite is left out: a length of 0 is refused (see below).
    const struct {
        const char* message;
        const char* digest;
    } suite[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& entry : suite) {
        // Labels any failure with the message, so the failing suite entry is named.
        SCOPED_TRACE(entry.message);
        EXPECT_EQ(Hex(Digest(reinterpret_cast<const unsigned char*>(entry.message),
                             std::strlen(entry.message))),
                  entry.digest);
    }
}

TEST(Digest, MatchesOpenSslForEveryLengthAroundTheBlockEdges)
{
    // Padding changes shape at 55/56 bytes (the length no longer fits the block) and at
    // multiples of 64; these lengths cover one, two and many blocks.
    const Bytes data = RandomBytes(10000, 99);
    // Each base (0, 64, 4096 = 64 blocks, 9856 = 154 blocks) gets tails 50..72. These straddle
    // both the 55/56 and the 64 edge. The largest length, 9856 + 72 = 9928, stays inside the 10000
    // random bytes.
    std::vector<size_t> lengths;
    for (size_t blocks : {size_t {0}, size_t {64}, size_t {4096}, size_t {9856}}) {
        for (size_t tail = 50; tail <= 72; ++tail)
            lengths.push_back(blocks + tail);
    }
    // Short lengths and the two ends of the buffer. Length 0 is absent because ComputeDigest
    // refuses it.
    lengths.insert(lengths.end(), {1, 2, 3, 4, 5, 8, 9999, 10000});
    for (size_t length : lengths) {
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(Hex(Digest(data.data(), length)), Hex(OpenSslMd5(data.data(), length)));
    }
}

TEST(Digest, MatchesOpenSslForRandomLengthsUpToTenThousand)
{
    // A fixed seed repeats the same 300 lengths on every run. The range starts at 1 because a zero
    // length is refused.
    std::mt19937 generator(2024);
    std::uniform_int_distribution<size_t> lengthOf(1, 10000);
    for (int round = 0; round < 300; ++round) {
        const size_t length = lengthOf(generator);
        // Each round seeds its data with the round number, so a failing length can be rebuilt
        // alone.
        const Bytes data = RandomBytes(length, static_cast<uint32_t>(round));
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(Hex(Digest(data)), Hex(OpenSslMd5(data)));
    }
}

// A digest fed in pieces (how a record is checked with its digest field counted as zeros)
// equals the digest of the whole, wherever the cuts fall against the 64-byte blocks.
TEST(Digest, PiecesGiveTheDigestOfTheWhole)
{
    // The cut positions reach at most 200 + 99 = 299. The third update therefore always gets at
    // least 1 of the 300 bytes, and its length never wraps.
    const Bytes data = RandomBytes(300, 17);
    for (size_t first : {size_t {0}, size_t {1}, size_t {16}, size_t {63}, size_t {64}, size_t {65},
                         size_t {200}}) {
        // first and second include 0, so empty updates are mixed in and must leave the running
        // digest unchanged. Cuts at 63, 64 and 65 land just before, on and just after a block
        // edge.
        for (size_t second : {size_t {0}, size_t {1}, size_t {47}, size_t {64}, size_t {99}}) {
            SCOPED_TRACE("cuts at " + std::to_string(first) + " and " +
                         std::to_string(first + second));
            DigestContext context;
            // Begin, the three updates and Finish run in that order on one context; the result
            // must equal one-shot OpenSSL MD5 of all 300 bytes.
            BeginDigest(&context);
            UpdateDigest(&context, data.data(), static_cast<uint32_t>(first));
            UpdateDigest(&context, data.data() + first, static_cast<uint32_t>(second));
            UpdateDigest(&context, data.data() + first + second,
                         static_cast<uint32_t>(data.size() - first - second));
            Bytes digest(16);
            FinishDigest(&context, digest.data());
            EXPECT_EQ(Hex(digest), Hex(OpenSslMd5(data)));
        }
    }
}

TEST(Digest, RefusesMissingBuffersEmptyDataAndWrongDigestSizes)
{
    const Bytes data = RandomBytes(10, 1);
    // 32 bytes of 0xEE: room for the oversized request below, and any stray write to any byte
    // shows up at the end.
    Bytes digest(32, 0xEE);
    EXPECT_EQ(ComputeDigest(nullptr, 10, digest.data(), 16), -1);
    EXPECT_EQ(ComputeDigest(data.data(), 10, nullptr, 16), -1);
    // A zero length is refused even though both buffers are valid.
    EXPECT_EQ(ComputeDigest(data.data(), 0, digest.data(), 16), -1);
    // Only a digest size of exactly 16 is accepted: 15 and 32 are both refused.
    EXPECT_EQ(ComputeDigest(data.data(), 10, digest.data(), 15), -1);
    EXPECT_EQ(ComputeDigest(data.data(), 10, digest.data(), 32), -1);
    EXPECT_EQ(Hex(digest), Hex(Bytes(32, 0xEE))) << "a refused call wrote the digest";
}

TEST(Digest, VerifyAcceptsOnlyTheMatchingDigest)
{
    const Bytes data = RandomBytes(100, 2);
    const Bytes good = OpenSslMd5(data);
    EXPECT_EQ(VerifyDigest(data.data(), 100, good.data(), 16), 0);
    // Flips the lowest bit of each of the 16 digest bytes in turn; every single change must be
    // refused.
    for (size_t n = 0; n < 16; ++n) {
        Bytes bad = good;
        bad[n] ^= 0x01;
        EXPECT_EQ(VerifyDigest(data.data(), 100, bad.data(), 16), -1)
            << "digest byte " << n << " changed";
    }
    // 99 bytes hash to a different digest, so the good digest no longer matches.
    EXPECT_EQ(VerifyDigest(data.data(), 99, good.data(), 16), -1);
    // Verify refuses a zero length just as ComputeDigest does.
    EXPECT_EQ(VerifyDigest(data.data(), 0, good.data(), 16), -1);
    EXPECT_EQ(VerifyDigest(nullptr, 100, good.data(), 16), -1);
    EXPECT_EQ(VerifyDigest(data.data(), 100, nullptr, 16), -1);
    EXPECT_EQ(VerifyDigest(data.data(), 100, good.data(), 15), -1);
}

}  // namespace

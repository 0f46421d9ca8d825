// PURPOSE: ProtectCipher against RC4's published vectors and OpenSSL's RC4, against a model of
// its layering, and its round trips, feedback and refusals.
#include "protect/cipher.h"

#include <gtest/gtest.h>

#include "openssl_reference.h"
#include "protect_keys.h"

namespace {

Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t n = 0; n + 1 < hex.size(); n += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(n, 2), nullptr, 16)));
    return bytes;
}

// Draws the key stream from position 1 on (position 0 went into the feedback seed) up to and
// including position last.
Bytes DrawThrough(ProtectCipher& cipher, size_t last)
{
    Bytes stream(1, 0);  // placeholder for position 0
    while (stream.size() <= last)
        stream.push_back(cipher.NextKeyByte());
    return stream;
}

Bytes Encrypted(const Bytes& key, const Bytes& plain, int32_t depth)
{
    ProtectCipher cipher(key.data(), static_cast<int32_t>(key.size()), depth);
    Bytes out(plain.size());
    EXPECT_TRUE(cipher.Encrypt(plain.data(), out.data(), static_cast<uint32_t>(plain.size())));
    return out;
}

Bytes Decrypted(const Bytes& key, const Bytes& enciphered, int32_t depth)
{
    ProtectCipher cipher(key.data(), static_cast<int32_t>(key.size()), depth);
    Bytes out(enciphered.size());
    EXPECT_TRUE(
        cipher.Decrypt(enciphered.data(), out.data(), static_cast<uint32_t>(enciphered.size())));
    return out;
}

// RFC 6229, section 2: 16 key stream bytes at a given offset, for the two key families at
// every key length of the document.
struct Rfc6229Row {
    const char* key;
    size_t offset;
    const char* stream;
};

const Rfc6229Row kRfc6229[] = {
    {"0102030405", 0x0000, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 0x0010, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 0x00f0, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 0x0ff0, "068326a2118416d21f9d04b2cd1ca050"},
    {"0102030405", 0x1000, "ff25b58995996707e51fbdf08b34d875"},
    {"01020304050607", 0x0000, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 0x1000, "e74b0b9731227fd37c0ec08a47ddd8b8"},
    {"0102030405060708", 0x0000, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708", 0x1000, "3fb46e2c8f0f068edce8cdcd7dfc5862"},
    {"0102030405060708090a", 0x0000, "ede3b04643e586cc907dc21851709902"},
    {"0102030405060708090a", 0x1000, "08b6be45124a43e2eb77953f84dc8553"},
    {"0102030405060708090a0b0c0d0e0f10", 0x0000, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 0x0010, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 0x0400, "bdf0324e6083dcc6d3cedd3ca8c53c16"},
    {"0102030405060708090a0b0c0d0e0f10", 0x1000, "a36a4c301ae8ac13610ccbc12256cacc"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0x0000,
     "0595e57fe5f0bb3c706edac8a4b2db11"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718", 0x1000,
     "3cb0f3b5020a98b82af9fe154484a168"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x0000,
     "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x0ff0,
     "a13a7c79c7e119b5ab0296ab28c300b9"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0x1000,
     "f3e4c0a2e02d1d01f7f0a74618af2b48"},
    {"833222772a", 0x0000, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 0x0010, "20f060c2f2e5126501d3d4fea10d5fc0"},
    {"1910833222772a", 0x0000, "bc9222dbd3274d8fc66d14ccbda6690b"},
    {"641910833222772a", 0x0000, "bbf609de9413172d07660cb680716926"},
    {"641910833222772a", 0x1000, "8170cc3ccd92a698621b939dd38fe7b9"},
    {"8b37641910833222772a", 0x0000, "ab65c26eddb287600db2fda10d1e605c"},
    {"ebb46227c6cc8b37641910833222772a", 0x0000, "720c94b63edf44e131d950ca211a5a30"},
    {"ebb46227c6cc8b37641910833222772a", 0x1000, "5bbeb4787d59e5373fdbea6c6f75c29b"},
    {"c109163908ebe51debb46227c6cc8b37641910833222772a", 0x0000,
     "54b64e6b5a20b5e2ec84593dc7989da7"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 0x0000,
     "dd5bcb0018e922d494759d7c395d02d3"},
    {"1ada31d5cf688221c109163908ebe51debb46227c6cc8b37641910833222772a", 0x1000,
     "370b1c1fe655916d97fd0d47ca1d72b8"},
};

TEST(ProtectCipherKeyStream, MatchesRfc6229FromTheSecondByteOn)
{
    for (const Rfc6229Row& row : kRfc6229) {
        SCOPED_TRACE(std::string("key ") + row.key + " offset " + std::to_string(row.offset));
        const Bytes key = FromHex(row.key);
        const Bytes expected = FromHex(row.stream);
        ProtectCipher cipher(key.data(), static_cast<int32_t>(key.size()));
        const Bytes stream = DrawThrough(cipher, row.offset + 15);
        // Position 0 seeded the feedback and cannot be drawn; compare what can.
        const size_t first = row.offset == 0 ? 1 : 0;
        for (size_t n = first; n < 16; ++n)
            EXPECT_EQ(stream[row.offset + n], expected[n]) << "stream position " << row.offset + n;
    }
}

TEST(ProtectCipherKeyStream, MatchesOpenSslRc4ForTheRealAndRandomKeys)
{
    std::vector<Bytes> keys = {KeyBytes(SETUP_INI_ENTRY_KEY), KeyBytes(SETUP_REGISTRY_RECORD_KEY)};
    // Lengths 1 and 256 are the extremes of the key index wrap; 255 and 257 step past them.
    const size_t lengths[] = {1, 2, 5, 16, 38, 255, 256, 257, 1000};
    uint32_t seed = 1;
    for (size_t length : lengths)
        keys.push_back(RandomBytes(length, seed++));

    for (const Bytes& key : keys) {
        SCOPED_TRACE("key " + Hex(key));
        const Bytes expected = Rc4KeyStream(key, 3000);
        ProtectCipher cipher(key.data(), static_cast<int32_t>(key.size()));
        const Bytes stream = DrawThrough(cipher, expected.size() - 1);
        EXPECT_EQ(Hex(Bytes(stream.begin() + 1, stream.end())),
                  Hex(Bytes(expected.begin() + 1, expected.end())));
    }
}

TEST(ProtectCipherKeyStream, TwoCiphersWithTheSameKeyDrawTheSameStream)
{
    const Bytes key = KeyBytes(SETUP_REGISTRY_RECORD_KEY);
    ProtectCipher first(key.data(), 38, 3);
    ProtectCipher second(key.data(), 38, 3);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(first.NextKeyByte(), second.NextKeyByte()) << "byte " << n;
}

// Encrypt is checked byte for byte against the model over OpenSSL's stream, so the seed, the
// order of the draws and the layering are all pinned, not only the round trip.
TEST(ProtectCipherLayers, EncryptMatchesTheModelForDepthsOneToTen)
{
    const Bytes key = KeyBytes(SETUP_INI_ENTRY_KEY);
    const Bytes plain = RandomBytes(300, 42);
    for (int32_t depth = 1; depth <= 10; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        EXPECT_EQ(Hex(Encrypted(key, plain, depth)), Hex(ReferenceEncrypt(key, plain, depth)));
    }
}

TEST(ProtectCipherLayers, DepthZeroAndNegativeDepthsActAsDepthOne)
{
    const Bytes key = KeyBytes(SETUP_REGISTRY_RECORD_KEY);
    const Bytes plain = RandomBytes(64, 7);
    const Bytes depthOne = Encrypted(key, plain, 1);
    for (int32_t depth : {0, -1, -5, INT32_MIN}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        EXPECT_EQ(Hex(Encrypted(key, plain, depth)), Hex(depthOne));
        EXPECT_EQ(Hex(Decrypted(key, depthOne, depth)), Hex(plain));
    }
}

TEST(ProtectCipherRoundTrip, DecryptRestoresThePlainBytesForDepthsOneToTen)
{
    const Bytes key = KeyBytes(SETUP_INI_ENTRY_KEY);
    for (int32_t depth = 1; depth <= 10; ++depth) {
        for (size_t length : {size_t {1}, size_t {2}, size_t {255}, size_t {4097}}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + " length " + std::to_string(length));
            const Bytes plain = RandomBytes(length, static_cast<uint32_t>(depth * 10000 + length));
            const Bytes enciphered = Encrypted(key, plain, depth);
            EXPECT_EQ(Hex(Decrypted(key, enciphered, depth)), Hex(plain));

            // The same, with source and destination one buffer.
            Bytes buffer = plain;
            ProtectCipher sealer(key.data(), 38, depth);
            ASSERT_TRUE(
                sealer.Encrypt(buffer.data(), buffer.data(), static_cast<uint32_t>(buffer.size())));
            EXPECT_EQ(Hex(buffer), Hex(enciphered));
            ProtectCipher opener(key.data(), 38, depth);
            ASSERT_TRUE(
                opener.Decrypt(buffer.data(), buffer.data(), static_cast<uint32_t>(buffer.size())));
            EXPECT_EQ(Hex(buffer), Hex(plain));
        }
    }
}

TEST(ProtectCipherRoundTrip, TheKeyStreamRunsOnAcrossCalls)
{
    const Bytes key = KeyBytes(SETUP_INI_ENTRY_KEY);
    const Bytes plain = RandomBytes(100, 3);
    for (int32_t depth : {1, 6}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        ProtectCipher sealer(key.data(), 38, depth);
        Bytes pieces(plain.size());
        ASSERT_TRUE(sealer.Encrypt(plain.data(), pieces.data(), 37));
        ASSERT_TRUE(sealer.Encrypt(plain.data() + 37, pieces.data() + 37, 63));
        EXPECT_EQ(Hex(pieces), Hex(Encrypted(key, plain, depth)));

        ProtectCipher opener(key.data(), 38, depth);
        Bytes opened(plain.size());
        ASSERT_TRUE(opener.Decrypt(pieces.data(), opened.data(), 50));
        ASSERT_TRUE(opener.Decrypt(pieces.data() + 50, opened.data() + 50, 50));
        EXPECT_EQ(Hex(opened), Hex(plain));
    }
}

// The feedback carries a changed plain byte into every enciphered byte after it, at every
// depth, while the bytes before it stay as they were.
TEST(ProtectCipherFeedback, OneChangedPlainByteChangesItselfAndEverythingAfter)
{
    const Bytes key = KeyBytes(SETUP_INI_ENTRY_KEY);
    const Bytes plain = RandomBytes(64, 11);
    for (int32_t depth : {1, 2, 5, 6, 10}) {
        const Bytes original = Encrypted(key, plain, depth);
        for (size_t changed : {size_t {0}, size_t {1}, size_t {31}, size_t {63}}) {
            for (unsigned delta : {0x01u, 0x80u, 0xFFu}) {
                SCOPED_TRACE("depth " + std::to_string(depth) + " byte " + std::to_string(changed) +
                             " xor " + std::to_string(delta));
                Bytes altered = plain;
                altered[changed] ^= static_cast<unsigned char>(delta);
                const Bytes enciphered = Encrypted(key, altered, depth);
                for (size_t n = 0; n < plain.size(); ++n) {
                    if (n < changed)
                        EXPECT_EQ(enciphered[n], original[n])
                            << "byte " << n << " before the change";
                    else
                        EXPECT_NE(enciphered[n], original[n])
                            << "byte " << n << " from the change on";
                }
            }
        }
    }
}

// A refused call writes nothing and draws nothing from the key stream: the next call gives
// what a fresh cipher would.
TEST(ProtectCipherRefusals, RefusedCallsWriteNothingAndConsumeNoKeyStream)
{
    const Bytes key = KeyBytes(SETUP_REGISTRY_RECORD_KEY);
    const Bytes plain = RandomBytes(16, 5);
    for (int32_t depth : {1, 7}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        ProtectCipher cipher(key.data(), 38, depth);
        Bytes out(16, 0xA5);
        EXPECT_FALSE(cipher.Encrypt(plain.data(), out.data(), 0));
        EXPECT_FALSE(cipher.Decrypt(plain.data(), out.data(), 0));
        EXPECT_FALSE(cipher.Encrypt(nullptr, out.data(), 16));
        EXPECT_FALSE(cipher.Encrypt(plain.data(), nullptr, 16));
        EXPECT_FALSE(cipher.Decrypt(nullptr, out.data(), 16));
        EXPECT_FALSE(cipher.Decrypt(plain.data(), nullptr, 16));
        EXPECT_EQ(Hex(out), Hex(Bytes(16, 0xA5)));

        ASSERT_TRUE(cipher.Encrypt(plain.data(), out.data(), 16));
        EXPECT_EQ(Hex(out), Hex(Encrypted(key, plain, depth)));
    }
}

TEST(ProtectCipherRefusals, AMissingOrEmptyKeyLeavesTheCipherUnusable)
{
    const Bytes key = KeyBytes(SETUP_REGISTRY_RECORD_KEY);
    const Bytes plain = RandomBytes(8, 9);
    struct Case {
        const unsigned char* key;
        int32_t length;
    } cases[] = {{nullptr, 38}, {key.data(), 0}, {key.data(), -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key length " + std::to_string(c.length));
        ProtectCipher cipher(c.key, c.length);
        EXPECT_EQ(cipher.NextKeyByte(), 0);
        Bytes out(8, 0x5A);
        EXPECT_FALSE(cipher.Encrypt(plain.data(), out.data(), 8));
        EXPECT_FALSE(cipher.Decrypt(plain.data(), out.data(), 8));
        EXPECT_EQ(Hex(out), Hex(Bytes(8, 0x5A)));
    }
}

}  // namespace

// PURPOSE: the protected registry record and INI entry: their bytes against independent
// references, well-formedness, and every result code of the Open operations.
#include "protect/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "openssl_reference.h"
#include "protect/byte_order.h"
#include "protect_keys.h"

namespace {

const uint32_t kRegDword = 4;

// Reads a 32-bit little-endian field at a byte offset, so header fields are checked against the
// byte map rather than the host's struct layout.
uint32_t ReadLe32(const Bytes& bytes, size_t offset)
{
    return LoadLittleEndian32(bytes.data() + offset);
}

// The buffer is the payload plus 32 header bytes, so a 4-byte DWORD gives 36 bytes. It is
// pre-filled with 0xCC so that any byte the seal leaves unwritten shows. A failed seal is recorded
// but the buffer is still returned.
Bytes Sealed(const Bytes& payload, uint32_t valueType)
{
    Bytes record(payload.size() + 32, 0xCC);
    EXPECT_EQ(SealRegistryRecord(payload.data(), static_cast<uint32_t>(payload.size()), valueType,
                                 record.data()),
              0);
    return record;
}

// ---- registry record ----------------------------------------------------------------------

// The record is rebuilt here from its byte map, with OpenSSL's MD5 and the model of the
// cipher, and must come out identical.
TEST(RegistryRecord, SealedDwordIsThe36BytesOfTheFormat)
{
    const Bytes value = {0x78, 0x56, 0x34, 0x12};
    const Bytes record = Sealed(value, kRegDword);
    ASSERT_EQ(record.size(), 36u);

    // Byte map checked here: magic at 0, version 1 at 4, length at 8, value type at 12, digest at
    // 16..31 and ciphertext from 32.
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "QNRG");
    EXPECT_EQ(ReadLe32(record, 4), 1u);
    EXPECT_EQ(ReadLe32(record, 8), 4u);
    EXPECT_EQ(ReadLe32(record, 12), kRegDword);
    // The ciphertext must equal the model at depth 1 under the registry record key, as if
    // enciphered by a fresh cipher.
    EXPECT_EQ(Hex(Bytes(record.begin() + 32, record.end())),
              Hex(ReferenceEncrypt(KeyBytes(SETUP_REGISTRY_RECORD_KEY), value, 1)));
    // The digest covers the whole record with its own 16-byte field counted as zeros.
    Bytes zeroedDigest = record;
    std::fill(zeroedDigest.begin() + 16, zeroedDigest.begin() + 32, 0);
    EXPECT_EQ(Hex(Bytes(record.begin() + 16, record.begin() + 32)), Hex(OpenSslMd5(zeroedDigest)));

    // The in-memory header maps the same bytes.
    ProtectedRecordHeader header;
    // memcpy avoids reading the header through a cast of an unaligned byte pointer.
    std::memcpy(&header, record.data(), sizeof header);
    EXPECT_EQ(header.magic, kProtectedMagic);
    EXPECT_EQ(header.version, 1u);
    EXPECT_EQ(header.length, 4u);
    EXPECT_EQ(header.valueType, kRegDword);

    EXPECT_EQ(CheckRegistryRecord(record.data(), 36), 0);
    Bytes opened(4);
    uint32_t size = 4;
    uint32_t valueType = 0;
    // The capacity is exactly the payload size, 4. On success size holds the payload length and
    // valueType the sealed type.
    EXPECT_EQ(OpenRegistryRecord(record.data(), 36, opened.data(), &size, &valueType), 0);
    EXPECT_EQ(Hex(opened), Hex(value));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(valueType, kRegDword);
}

TEST(RegistryRecord, EverySingleByteChangeBreaksWellFormedness)
{
    // 36 offsets × 255 other values = 9180 changed records. A change anywhere, the digest field
    // included, must break the digest match. ASSERT stops at the first change that passes.
    const Bytes record = Sealed({0, 0, 0, 0}, kRegDword);
    for (size_t offset = 0; offset < record.size(); ++offset) {
        for (int value = 0; value < 256; ++value) {
            if (value == record[offset])
                continue;
            Bytes changed = record;
            changed[offset] = static_cast<unsigned char>(value);
            ASSERT_EQ(CheckRegistryRecord(changed.data(), 36), 13)
                << "byte " << offset << " set to " << value;
        }
    }
}

// A changed header field with its digest made to match again: magic and length are tested on
// their own, version and valueType take no part in well-formedness.
TEST(RegistryRecord, HeaderFieldsAreJudgedBehindAMatchingDigest)
{
    const struct {
        const char* name;
        size_t offset;
        uint32_t value;
        int expected;
    } cases[] = {
        {"magic QNRH", 0, 0x48524E51, 13},
        {"magic zero", 0, 0, 13},
        {"length one more", 8, 5, 13},
        {"length one less", 8, 3, 13},
        {"length huge", 8, 0xFFFFFFFF, 13},
        {"version 2", 4, 2, 0},
        {"version 0", 4, 0, 0},
        {"valueType REG_SZ", 12, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh seal, so only its own change is present.
        Bytes record = Sealed({1, 2, 3, 4}, kRegDword);
        // Writes the case value little-endian, one byte at a time.
        for (int n = 0; n < 4; ++n)
            record[c.offset + n] = static_cast<unsigned char>(c.value >> (8 * n));
        // Zeroing the digest field before hashing reproduces how the seal computed it. The stored
        // digest then matches, and only the changed field is judged.
        std::fill(record.begin() + 16, record.begin() + 32, 0);
        const Bytes digest = OpenSslMd5(record);
        std::copy(digest.begin(), digest.end(), record.begin() + 16);
        EXPECT_EQ(CheckRegistryRecord(record.data(), 36), c.expected);
    }
}

// The verdict names every check that fails, each on its own and together; the digest is made
// to match again where a case is about a header field alone.
TEST(RegistryRecord, VerdictNamesEveryFailedCheck)
{
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
        bool refreshDigest;
        uint32_t length;  // 0: the record's own
        uint32_t expected;
    } cases[] = {
        {"sound", [](Bytes&) {}, false, 0, 0},
        {"magic", [](Bytes& r) { r[0] = 'X'; }, true, 0, kCheckMagic},
        {"magic, digest not refreshed", [](Bytes& r) { r[0] = 'X'; }, false, 0,
         kCheckMagic | kCheckDigest},
        {"length field", [](Bytes& r) { r[8] += 1; }, true, 0, kCheckSize},
        {"payload byte", [](Bytes& r) { r[33] ^= 1; }, false, 0, kCheckDigest},
        {"magic, length and payload", [](Bytes& r) { r[1] = 0, r[9] = 1, r[34] ^= 1; }, false, 0,
         kCheckMagic | kCheckSize | kCheckDigest},
        {"31 bytes", [](Bytes&) {}, false, 31, kCheckTooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes record = Sealed({1, 2, 3, 4}, kRegDword);
        c.spoil(record);
        if (c.refreshDigest) {
            std::fill(record.begin() + 16, record.begin() + 32, 0);
            const Bytes digest = OpenSslMd5(record);
            std::copy(digest.begin(), digest.end(), record.begin() + 16);
        }
        const uint32_t length = c.length ? c.length : static_cast<uint32_t>(record.size());
        // Verify returns a bit mask of every failed check, while Check folds any nonzero mask into
        // 13. A 31-byte record is shorter than the 32-byte header and reports kCheckTooShort
        // alone.
        EXPECT_EQ(VerifyRegistryRecord(record.data(), length), c.expected);
        EXPECT_EQ(CheckRegistryRecord(record.data(), length), c.expected ? 13 : 0);
    }
    // A null record reports kCheckTooShort, the same as one too short to hold a header.
    EXPECT_EQ(VerifyRegistryRecord(nullptr, 36), static_cast<uint32_t>(kCheckTooShort));
}

TEST(RegistryRecord, WrongLengthsAreNotWellFormed)
{
    // 40 payload bytes plus the 32-byte header give a 72-byte record.
    Bytes record = Sealed(RandomBytes(40, 4), 3);
    EXPECT_EQ(CheckRegistryRecord(record.data(), 72), 0);
    // One byte short, or one trailing byte more, fails: the length must match the record exactly,
    // with no slack either way.
    EXPECT_EQ(CheckRegistryRecord(record.data(), 71), 13);
    record.push_back(0);
    EXPECT_EQ(CheckRegistryRecord(record.data(), 73), 13);
    EXPECT_EQ(CheckRegistryRecord(record.data(), 31), 13);
    EXPECT_EQ(CheckRegistryRecord(record.data(), 0), 13);
    EXPECT_EQ(CheckRegistryRecord(nullptr, 72), 13);
}

TEST(RegistryRecord, SealAndOpenRoundTripAtSizesAroundTheWriterStackBuffer)
{
    // The lengths are a single byte, a DWORD, the 468/469 pair on either side of the edge the test
    // name refers to, and a payload past 65535 bytes.
    for (size_t length : {size_t {1}, size_t {4}, size_t {468}, size_t {469}, size_t {70000}}) {
        SCOPED_TRACE("length " + std::to_string(length));
        const Bytes payload = RandomBytes(length, static_cast<uint32_t>(length));
        const Bytes record = Sealed(payload, 3);
        ASSERT_EQ(CheckRegistryRecord(record.data(), static_cast<uint32_t>(record.size())), 0);
        Bytes opened(length);
        // The capacity is exact. valueType may be null when the caller does not want it.
        uint32_t size = static_cast<uint32_t>(length);
        ASSERT_EQ(OpenRegistryRecord(record.data(), static_cast<uint32_t>(record.size()),
                                     opened.data(), &size, nullptr),
                  0);
        EXPECT_EQ(Hex(opened), Hex(payload));
    }
}

TEST(RegistryRecord, OpenReportsTheNeededCountAndLeavesTheDestinationAlone)
{
    // 10 payload bytes make a 42-byte record, but the capacity offered is 9.
    const Bytes record = Sealed(RandomBytes(10, 8), 1);
    Bytes destination(9, 0xEE);
    uint32_t size = 9;
    // Result 234 reports the needed count, 10, through size and leaves every destination byte as
    // it was.
    EXPECT_EQ(OpenRegistryRecord(record.data(), 42, destination.data(), &size, nullptr), 234);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(Hex(destination), Hex(Bytes(9, 0xEE)));

    Bytes broken = record;
    // Byte 40 lies in the ciphertext (32..41), so the digest no longer matches. Result 13 leaves
    // both size and the destination untouched.
    broken[40] ^= 1;
    size = 10;
    Bytes large(10, 0xEE);
    EXPECT_EQ(OpenRegistryRecord(broken.data(), 42, large.data(), &size, nullptr), 13);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(Hex(large), Hex(Bytes(10, 0xEE)));
}

TEST(RegistryRecord, SealRefusesWhatItCannotSeal)
{
    const Bytes payload = RandomBytes(8, 6);
    Bytes record(40, 0xEE);
    // Each missing buffer and the zero length gives 6000.
    EXPECT_EQ(SealRegistryRecord(nullptr, 8, 4, record.data()), 6000);
    // The same 6000 for a zero length, with both buffers present.
    EXPECT_EQ(SealRegistryRecord(payload.data(), 0, 4, record.data()), 6000);
    EXPECT_EQ(SealRegistryRecord(payload.data(), 8, 4, nullptr), 6000);
    // A length whose record would not fit in 32 bits must be refused before anything is
    // written: the 40-byte buffer would otherwise be overrun (AddressSanitizer watches).
    EXPECT_EQ(SealRegistryRecord(payload.data(), 0xFFFFFFFFu - 31, 4, record.data()), 6000);
    // Checks that none of the four refused seals wrote any byte of the buffer.
    EXPECT_EQ(Hex(record), Hex(Bytes(40, 0xEE)));
}

// ---- INI entry ----------------------------------------------------------------------------

struct SealedEntry {
    // Unlike a registry record, an entry keeps its 36-byte header apart from its data, which is
    // exactly as long as the payload.
    ProtectedEntryHeader header;
    Bytes data;
};

// The data buffer is sized to the payload. The seal writes the ciphertext there and fills the
// separate header.
SealedEntry SealEntry(const Bytes& payload, uint32_t valueType)
{
    SealedEntry entry;
    entry.data.assign(payload.size(), 0);
    EXPECT_EQ(SealProtectedEntry(payload.data(), static_cast<uint32_t>(payload.size()), valueType,
                                 &entry.header, entry.data.data()),
              0);
    return entry;
}

TEST(ProtectedEntry, SealedEntryIsTheFormat)
{
    const std::string text = "D:\\setup\\Install.exe /s";
    const Bytes payload(text.begin(), text.end());
    const SealedEntry entry = SealEntry(payload, 1);

    // The header is copied out as its 36 raw bytes, so the field offsets below are checked byte
    // for byte.
    unsigned char raw[36];
    std::memcpy(raw, &entry.header, 36);
    const Bytes header(raw, raw + 36);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "QNRG");
    EXPECT_EQ(ReadLe32(header, 4), 1u);
    EXPECT_EQ(ReadLe32(header, 8), payload.size());
    // For this seal, with value type 1, the words at 12 and 16 both read 1.
    EXPECT_EQ(ReadLe32(header, 12), 1u);
    EXPECT_EQ(ReadLe32(header, 16), 1u);
    // Here the digest at 20..35 is the MD5 of the enciphered data alone, not of any header bytes.
    // The data is the model's output under the INI entry key.
    EXPECT_EQ(Hex(Bytes(header.begin() + 20, header.end())), Hex(OpenSslMd5(entry.data)));
    EXPECT_EQ(Hex(entry.data), Hex(ReferenceEncrypt(KeyBytes(SETUP_INI_ENTRY_KEY), payload, 1)));
}

TEST(ProtectedEntry, SealThenOpenGivesThePayloadBackAlsoInPlace)
{
    for (size_t length : {size_t {1}, size_t {3}, size_t {259}, size_t {260}, size_t {5120}}) {
        SCOPED_TRACE("length " + std::to_string(length));
        const Bytes payload = RandomBytes(length, static_cast<uint32_t>(length + 1));
        const SealedEntry entry = SealEntry(payload, 3);

        // Five spare zero bytes follow the payload to catch any write past it. size goes in as the
        // capacity and comes back as the payload length.
        Bytes opened(length + 5, 0);
        uint32_t size = static_cast<uint32_t>(opened.size());
        uint32_t valueType = 0;
        ASSERT_EQ(OpenProtectedEntry(entry.data.data(), static_cast<uint32_t>(length),
                                     &entry.header, opened.data(), &size, &valueType),
                  0);
        EXPECT_EQ(size, length);
        EXPECT_EQ(valueType, 3u);
        EXPECT_EQ(Hex(Bytes(opened.begin(), opened.begin() + length)), Hex(payload));
        EXPECT_EQ(Hex(Bytes(opened.begin() + length, opened.end())), Hex(Bytes(5, 0)))
            << "wrote past the payload";

        // How the settings reader calls it: the data entry's buffer is also the destination.
        Bytes buffer = entry.data;
        size = static_cast<uint32_t>(length);
        ASSERT_EQ(OpenProtectedEntry(buffer.data(), static_cast<uint32_t>(length), &entry.header,
                                     buffer.data(), &size, nullptr),
                  0);
        EXPECT_EQ(Hex(buffer), Hex(payload));
    }
}

TEST(ProtectedEntry, WithoutDestinationOnlyChecksAndReports)
{
    const SealedEntry entry = SealEntry(RandomBytes(12, 12), 4);
    // With no destination, size is not a capacity, so 0 is accepted. Size and type still come back
    // filled.
    uint32_t size = 0;
    uint32_t valueType = 0;
    EXPECT_EQ(OpenProtectedEntry(entry.data.data(), 12, &entry.header, nullptr, &size, &valueType),
              0);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(valueType, 4u);
    // Null size and type pointers are accepted when there is no destination.
    EXPECT_EQ(OpenProtectedEntry(entry.data.data(), 12, &entry.header, nullptr, nullptr, nullptr),
              0);
}

// Every refused open, with the result it must give and what size must hold afterwards. The
// destination must be untouched in all of them, in place or not.
TEST(ProtectedEntry, RefusedOpensGiveTheirCodeAndWriteNothing)
{
    const Bytes payload = RandomBytes(20, 20);
    // Sentinel meaning "size must still hold the capacity that was passed in".
    const uint32_t untouched = 0xDEADBEEF;
    struct Case {
        const char* name;
        std::function<void(ProtectedEntryHeader&, Bytes&, uint32_t& dataLength)> spoil;
        uint32_t capacity;
        int expected;
        uint32_t sizeAfter;
    } cases[] = {
        {"size above the data length",
         [](ProtectedEntryHeader& h, Bytes&, uint32_t&) { h.size += 1; }, 100, 13, untouched},
        {"size below the data length",
         [](ProtectedEntryHeader& h, Bytes&, uint32_t&) { h.size -= 1; }, 100, 13, untouched},
        {"magic QNRH", [](ProtectedEntryHeader& h, Bytes&, uint32_t&) { h.magic ^= 0x01000000; },
         100, 13, untouched},
        {"magic GRNQ (bytes reversed)",
         [](ProtectedEntryHeader& h, Bytes&, uint32_t&) { h.magic = 0x514E5247; }, 100, 13,
         untouched},
        {"one data byte changed", [](ProtectedEntryHeader&, Bytes& d, uint32_t&) { d[7] ^= 0x40; },
         100, 13, untouched},
        {"one digest byte changed",
         [](ProtectedEntryHeader& h, Bytes&, uint32_t&) { h.digest[15] ^= 0x01; }, 100, 13,
         untouched},
        {"data length 0", [](ProtectedEntryHeader& h, Bytes&, uint32_t& n) { n = 0, h.size = 0; },
         100, 13, untouched},
        {"data length shorter than the data",
         [](ProtectedEntryHeader&, Bytes&, uint32_t& n) { n = 19; }, 100, 13, untouched},
        {"destination one byte too small", [](ProtectedEntryHeader&, Bytes&, uint32_t&) {}, 19, 234,
         20},
        {"destination empty", [](ProtectedEntryHeader&, Bytes&, uint32_t&) {}, 0, 234, 20},
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", separate destination"));
            // Every case runs twice: once into the separate 100-byte buffer, and once in place
            // over the entry's own data. In the in-place run the separate buffer must still stay
            // 0xEE.
            SealedEntry entry = SealEntry(payload, 1);
            uint32_t dataLength = 20;
            // The case may change the header, the data bytes, or only the data length passed to
            // the open.
            c.spoil(entry.header, entry.data, dataLength);
            const Bytes dataBefore = entry.data;

            Bytes separate(100, 0xEE);
            void* destination = inPlace ? static_cast<void*>(entry.data.data()) : separate.data();
            uint32_t size = c.capacity;
            EXPECT_EQ(OpenProtectedEntry(entry.data.data(), dataLength, &entry.header, destination,
                                         &size, nullptr),
                      c.expected);
            EXPECT_EQ(size, c.sizeAfter == untouched ? c.capacity : c.sizeAfter);
            EXPECT_EQ(Hex(entry.data), Hex(dataBefore));
            EXPECT_EQ(Hex(separate), Hex(Bytes(100, 0xEE)));
        }
    }
}

TEST(ProtectedEntry, VerdictNamesEveryFailedCheck)
{
    struct Case {
        const char* name;
        std::function<void(ProtectedEntryHeader&, Bytes&, uint32_t& dataLength)> spoil;
        uint32_t expected;
    } cases[] = {
        {"sound", [](ProtectedEntryHeader&, Bytes&, uint32_t&) {}, 0},
        {"size", [](ProtectedEntryHeader& h, Bytes&, uint32_t&) { h.size += 1; }, kCheckSize},
        {"magic", [](ProtectedEntryHeader& h, Bytes&, uint32_t&) { h.magic = 0; }, kCheckMagic},
        {"data byte", [](ProtectedEntryHeader&, Bytes& d, uint32_t&) { d[3] ^= 1; }, kCheckDigest},
        {"data length short", [](ProtectedEntryHeader&, Bytes&, uint32_t& n) { n -= 1; },
         kCheckSize | kCheckDigest},
        {"all three",
         [](ProtectedEntryHeader& h, Bytes& d, uint32_t&) { h.size = 1, h.magic = 0, d[0] ^= 1; },
         kCheckSize | kCheckMagic | kCheckDigest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SealedEntry entry = SealEntry(RandomBytes(12, 12), 1);
        uint32_t dataLength = 12;
        c.spoil(entry.header, entry.data, dataLength);
        // A data length one short both disagrees with the header size and hashes only 11 of the 12
        // bytes, so two bits are set.
        EXPECT_EQ(VerifyProtectedEntry(entry.data.data(), dataLength, &entry.header), c.expected);
    }
    const Bytes data(4, 0);
    // A null header reports kCheckNoHeader alone.
    EXPECT_EQ(VerifyProtectedEntry(data.data(), 4, nullptr), static_cast<uint32_t>(kCheckNoHeader));
}

TEST(ProtectedEntry, VersionIsNotTested)
{
    const Bytes payload = {'1', '2'};
    for (uint32_t version : {0u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE("version " + std::to_string(version));
        SealedEntry entry = SealEntry(payload, 4);
        // Version is changed after sealing, without touching the digest, since the digest covers
        // only the data. Opens with versions 0, 2 and the maximum must all still succeed.
        entry.header.version = version;
        Bytes opened(2);
        uint32_t size = 2;
        EXPECT_EQ(
            OpenProtectedEntry(entry.data.data(), 2, &entry.header, opened.data(), &size, nullptr),
            0);
        EXPECT_EQ(Hex(opened), Hex(payload));
    }
}

TEST(ProtectedEntry, MissingArgumentsAreRefused)
{
    const SealedEntry entry = SealEntry({'x'}, 1);
    Bytes destination(4, 0xEE);
    // With a destination but no size, the result is 87, even though the header is also null.
    EXPECT_EQ(
        OpenProtectedEntry(entry.data.data(), 1, nullptr, destination.data(), nullptr, nullptr),
        87);
    uint32_t size = 4;
    // Once size is given, the null header is reported as 13.
    EXPECT_EQ(OpenProtectedEntry(entry.data.data(), 1, nullptr, destination.data(), &size, nullptr),
              13);
    EXPECT_EQ(OpenProtectedEntry(nullptr, 1, &entry.header, destination.data(), &size, nullptr),
              13);
    // A destination without a capacity could be overrun: refused rather than guessed.
    EXPECT_EQ(OpenProtectedEntry(entry.data.data(), 1, &entry.header, destination.data(), nullptr,
                                 nullptr),
              87);
    EXPECT_EQ(Hex(destination), Hex(Bytes(4, 0xEE)));

    // 0xEE fill, so any header field written by a refused seal shows up.
    ProtectedEntryHeader header;
    std::memset(&header, 0xEE, sizeof header);
    unsigned char data[4] = {};
    const unsigned char payload[1] = {'x'};
    // Each missing pointer and the zero length gives 6000. The check after the calls reads only
    // the magic field.
    EXPECT_EQ(SealProtectedEntry(nullptr, 1, 1, &header, data), 6000);
    EXPECT_EQ(SealProtectedEntry(payload, 0, 1, &header, data), 6000);
    EXPECT_EQ(SealProtectedEntry(payload, 1, 1, nullptr, data), 6000);
    EXPECT_EQ(SealProtectedEntry(payload, 1, 1, &header, nullptr), 6000);
    EXPECT_EQ(header.magic, 0xEEEEEEEEu) << "a refused seal filled the header";
}

}  // namespace

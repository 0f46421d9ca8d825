// PURPOSE: QnRegWriteValue on the real registry (Wine's): protected and plain values read
// back, the stack/heap boundary of the record buffer, and every refusal with what it leaves
// behind. Each test works below its own scratch key, removed before and after.
#include "protect/registry_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protect/records.h"
#include "support/import_hook.h"
#include "support/registry.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<unsigned char>;

// ---- stand-ins ---------------------------------------------------------------------------
// Wine will not make HeapAlloc or RegSetValueExA fail on demand, and it cannot tell whether
// a key was closed: the test program's own imports of them are swapped for these. The tests
// run on one thread; each resets the counters.
int heapAllocs;
int heapFrees;
int keysClosed;
bool heapFails;
void* lastBlock;
LONG setValueResult;

LPVOID WINAPI CountingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    ++heapAllocs;
    if (heapFails)
        return nullptr;
    lastBlock = ImportHook<CountingHeapAlloc>::Original()(heap, flags, bytes);
    return lastBlock;
}

BOOL WINAPI CountingHeapFree(HANDLE heap, DWORD flags, LPVOID block)
{
    if (block == lastBlock)
        ++heapFrees;
    return ImportHook<CountingHeapFree>::Original()(heap, flags, block);
}

LONG WINAPI CountingRegCloseKey(HKEY key)
{
    ++keysClosed;
    return ImportHook<CountingRegCloseKey>::Original()(key);
}

LONG WINAPI FailingRegSetValueExA(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD)
{
    return setValueResult;
}

// ---- fixture ------------------------------------------------------------------------------

// Each test works below a scratch key of its own, removed before and after.
class QnRegWriteValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        heapAllocs = heapFrees = keysClosed = 0;
        heapFails = false;
        lastBlock = nullptr;
    }

    std::string Path(const char* below = nullptr) const { return below ? scratch / below : scratch.Path(); }

    // Reads a protected value back, checks it as a record and deciphers it.
    void ExpectProtectedValue(const std::string& path, const char* name, DWORD valueType, const Bytes& plain) const
    {
        const RegValue value = ReadValue(HKEY_CURRENT_USER, path, name);
        ASSERT_TRUE(value.exists) << "no value " << name;
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_BINARY));
        const Bytes record(value.data.begin(), value.data.end());
        ASSERT_EQ(record.size(), plain.size() + 32);
        ASSERT_EQ(CheckRegistryRecord(record.data(), static_cast<uint32_t>(record.size())), 0);
        ProtectedRecordHeader header;
        CopyMemory(&header, record.data(), sizeof header);
        EXPECT_EQ(header.magic, kProtectedMagic);
        EXPECT_EQ(header.version, 1u);
        EXPECT_EQ(header.length, plain.size());
        EXPECT_EQ(header.valueType, valueType);
        Bytes opened(plain.size());
        uint32_t size = static_cast<uint32_t>(opened.size());
        uint32_t storedType = 0;
        ASSERT_EQ(OpenRegistryRecord(record.data(), static_cast<uint32_t>(record.size()), opened.data(), &size,
                                     &storedType),
                  0);
        EXPECT_EQ(storedType, valueType);
        EXPECT_TRUE(opened == plain) << "deciphered payload differs";
    }

    ScratchKey scratch{HKEY_CURRENT_USER, "QnRegWriteValue"};
};

Bytes Pattern(size_t size)
{
    Bytes bytes(size);
    for (size_t n = 0; n < size; ++n)
        bytes[n] = static_cast<unsigned char>(n * 7 + 1);
    return bytes;
}

// ---- protected values ---------------------------------------------------------------------

TEST_F(QnRegWriteValueTest, ProtectedDwordIsA36ByteRecordThatDeciphersToTheValue)
{
    const DWORD value = 0x12345678;
    ASSERT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path("Apps\\BWO").c_str(), "State", REG_DWORD, &value, 4,
                              ProtectValue),
              0u);
    ExpectProtectedValue(Path("Apps\\BWO"), "State", REG_DWORD,
                         Bytes(reinterpret_cast<const unsigned char*>(&value),
                               reinterpret_cast<const unsigned char*>(&value) + 4));
}

// 468 data bytes make a 500-byte record, the largest built on the stack; 469 go to the heap.
// Both must store a correct record, the heap buffer must be freed, and the key closed once.
TEST_F(QnRegWriteValueTest, RecordsOnEitherSideOfTheStackLimitAreStoredAndTheHeapBufferFreed)
{
    ImportHook<CountingHeapAlloc> alloc("kernel32.dll", "HeapAlloc");
    ImportHook<CountingHeapFree> release("kernel32.dll", "HeapFree");
    ImportHook<CountingRegCloseKey> close("advapi32.dll", "RegCloseKey");
    ASSERT_TRUE(alloc.Installed() && release.Installed() && close.Installed());

    const struct
    {
        DWORD size;
        int heapBuffers;
    } cases[] = {{468, 0}, {469, 1}, {5000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("data size " + std::to_string(c.size));
        heapAllocs = heapFrees = keysClosed = 0;
        const Bytes data = Pattern(c.size);
        EXPECT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path().c_str(), "Blob", REG_BINARY, data.data(), c.size,
                                  ProtectValue),
                  0u);
        EXPECT_EQ(heapAllocs, c.heapBuffers);
        EXPECT_EQ(heapFrees, c.heapBuffers);
        EXPECT_EQ(keysClosed, 1);
        ExpectProtectedValue(Path(), "Blob", REG_BINARY, data);
    }
}

TEST_F(QnRegWriteValueTest, NoHeapBufferGives8WithTheKeyCreatedAndNoValue)
{
    ImportHook<CountingHeapAlloc> alloc("kernel32.dll", "HeapAlloc");
    ASSERT_TRUE(alloc.Installed());
    heapFails = true;

    const Bytes data = Pattern(469);
    EXPECT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path().c_str(), "Blob", REG_BINARY, data.data(), 469, ProtectValue),
              static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path()));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, Path(), "Blob").exists);

    // The largest size the overflow check lets through goes to the heap as well; with no
    // buffer to be had it stops there, before a byte of the data is read.
    EXPECT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path().c_str(), "Blob", REG_BINARY, data.data(), MAXDWORD - 32,
                              ProtectValue),
              static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    // A record that fits the stack never asks the heap.
    heapAllocs = 0;
    EXPECT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path().c_str(), "Blob", REG_BINARY, data.data(), 468, ProtectValue),
              0u);
    EXPECT_EQ(heapAllocs, 0);
}

TEST_F(QnRegWriteValueTest, ProtectedWithoutDataGives87WithTheKeyCreatedAndNoValue)
{
    const DWORD value = 1;
    const struct
    {
        const void* data;
        DWORD size;
    } cases[] = {{&value, 0}, {nullptr, 4}, {nullptr, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("data size " + std::to_string(c.size) + (c.data ? "" : ", no data"));
        RegDeleteKeyA(HKEY_CURRENT_USER, Path("Empty").c_str());
        EXPECT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path("Empty").c_str(), "State", REG_DWORD, c.data, c.size,
                                  ProtectValue),
                  static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path("Empty")));
        EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, Path("Empty"), "State").exists);
    }
}

// A record length past 32 bits would wrap around to a few bytes: refused before the registry
// is touched, so not even the key appears.
TEST_F(QnRegWriteValueTest, SizeWhoseRecordOverflowsGives534AndCreatesNothing)
{
    const DWORD value = 0;
    for (DWORD size : {MAXDWORD - 31, MAXDWORD - 4, MAXDWORD}) {
        SCOPED_TRACE("data size " + std::to_string(size));
        EXPECT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path("Overflow").c_str(), "State", REG_DWORD, &value, size,
                                  ProtectValue),
                  static_cast<DWORD>(ERROR_ARITHMETIC_OVERFLOW));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path("Overflow")));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Path()));
    }
}

// ---- plain values -------------------------------------------------------------------------

TEST_F(QnRegWriteValueTest, PlainValuesAreStoredWithTheirTypeAndBytesUnchanged)
{
    const char text[] = "D:\\SETUP";
    // RegSetValueExA adds a forgotten terminator to a text when the byte after the count is a
    // zero (Windows NT does the same): the text without one is followed by another character.
    const char textThenMore[] = "D:\\SETUP|";
    const char multi[] = "one\0two\0";
    const DWORD number = 0xCAFEF00D;
    const Bytes raw = {0x00, 'Q', 'N', 'R', 'G', 0xFF};
    const struct
    {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"Text", REG_SZ, text, sizeof text},
        {"TextWithoutZero", REG_SZ, textThenMore, sizeof textThenMore - 2},
        {"Number", REG_DWORD, &number, sizeof number},
        {"Raw", REG_BINARY, raw.data(), static_cast<DWORD>(raw.size())},
        {"List", REG_MULTI_SZ, multi, sizeof multi},
        {"Empty", REG_BINARY, raw.data(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path().c_str(), c.name, c.type, c.data, c.size, 0), 0u);
        const RegValue stored = ReadValue(HKEY_CURRENT_USER, Path(), c.name);
        ASSERT_TRUE(stored.exists);
        EXPECT_EQ(stored.type, c.type);
        EXPECT_EQ(stored.data, std::string(static_cast<const char*>(c.data), c.size));
    }
}

TEST_F(QnRegWriteValueTest, FailedWriteGivesTheSystemCodeAndStillClosesTheKey)
{
    ImportHook<FailingRegSetValueExA> set("advapi32.dll", "RegSetValueExA");
    ImportHook<CountingHeapAlloc> alloc("kernel32.dll", "HeapAlloc");
    ImportHook<CountingHeapFree> release("kernel32.dll", "HeapFree");
    ImportHook<CountingRegCloseKey> close("advapi32.dll", "RegCloseKey");
    ASSERT_TRUE(set.Installed() && alloc.Installed() && release.Installed() && close.Installed());
    setValueResult = ERROR_ACCESS_DENIED;

    const Bytes data = Pattern(600);
    const struct
    {
        const char* name;
        DWORD size;
        DWORD options;
        int heapBuffers;
    } cases[] = {{"plain", 600, 0, 0}, {"protected on the stack", 4, ProtectValue, 0},
                 {"protected on the heap", 600, ProtectValue, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heapAllocs = heapFrees = keysClosed = 0;
        EXPECT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, Path().c_str(), "Blob", REG_BINARY, data.data(), c.size,
                                  c.options),
                  static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(heapAllocs, c.heapBuffers);
        EXPECT_EQ(heapFrees, c.heapBuffers);
        EXPECT_EQ(keysClosed, 1);
    }
}

// ---- keys ---------------------------------------------------------------------------------

TEST_F(QnRegWriteValueTest, MissingKeysOnThePathAreCreatedWholeAndReopenedLater)
{
    const std::string deep = Path("Quillon\\Steward\\Apps\\BWO");
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, Path()));
    const DWORD first = 7;
    ASSERT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, deep.c_str(), "State", REG_DWORD, &first, 4, 0), 0u);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Path("Quillon\\Steward")));
    ASSERT_TRUE(ReadValue(HKEY_CURRENT_USER, deep, "State").exists);

    // The second call opens the key the first one made, keeping what it holds.
    const DWORD second = 0;
    ASSERT_EQ(QnRegWriteValue(HKEY_CURRENT_USER, deep.c_str(), "Other", REG_DWORD, &second, 4, ProtectValue), 0u);
    EXPECT_EQ(AsDword(ReadValue(HKEY_CURRENT_USER, deep, "State")), 7u);
    ExpectProtectedValue(deep, "Other", REG_DWORD, Bytes(4, 0));
}

TEST_F(QnRegWriteValueTest, InvalidRootGivesTheCreateStepsCodeAndClosesNothing)
{
    ImportHook<CountingRegCloseKey> close("advapi32.dll", "RegCloseKey");
    ASSERT_TRUE(close.Installed());

    const HKEY invalid = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0xDEADBEEF));
    HKEY created = nullptr;
    const LONG expected = RegCreateKeyExA(invalid, Path().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                          KEY_ALL_ACCESS, nullptr, &created, nullptr);
    ASSERT_NE(expected, ERROR_SUCCESS);
    EXPECT_EQ(expected, ERROR_INVALID_HANDLE);

    const DWORD value = 0;
    for (DWORD options : {DWORD{0}, DWORD{ProtectValue}}) {
        SCOPED_TRACE("options " + std::to_string(options));
        keysClosed = 0;
        EXPECT_EQ(QnRegWriteValue(invalid, Path().c_str(), "State", REG_DWORD, &value, 4, options),
                  static_cast<DWORD>(expected));
        EXPECT_EQ(keysClosed, 0);
    }
}

}  // namespace

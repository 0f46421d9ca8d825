// PURPOSE: the cipher's work areas in the Windows build: inside the object up to depth 5,
// from the process heap above it (released with the object), and a Decrypt that refuses to
// run when the heap gave nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "protect/cipher.h"
#include "protect_keys.h"
#include "support/import_hook.h"

using namespace testsupport;

namespace {

std::vector<void*>* blocks;  // what the stand-in handed out and not yet seen freed
int allocations;
bool heapFails;

LPVOID WINAPI WatchHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes)
{
    ++allocations;
    if (heapFails)
        return nullptr;
    void* block = ImportHook<WatchHeapAlloc>::Original()(heap, flags, bytes);
    blocks->push_back(block);
    return block;
}

BOOL WINAPI WatchHeapFree(HANDLE heap, DWORD flags, LPVOID block)
{
    for (auto it = blocks->begin(); it != blocks->end(); ++it) {
        if (*it == block) {
            blocks->erase(it);
            break;
        }
    }
    return ImportHook<WatchHeapFree>::Original()(heap, flags, block);
}

const int32_t kKeyLength = sizeof SETUP_INI_ENTRY_KEY - 1;

const unsigned char* Key()
{
    return reinterpret_cast<const unsigned char*>(SETUP_INI_ENTRY_KEY);
}

class CipherWorkAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(alloc.Installed() && release.Installed());
        blocks = &outstanding;
        allocations = 0;
        heapFails = false;
    }

    ImportHook<WatchHeapAlloc> alloc{"kernel32.dll", "HeapAlloc"};
    ImportHook<WatchHeapFree> release{"kernel32.dll", "HeapFree"};
    std::vector<void*> outstanding;
};

TEST_F(CipherWorkAreaTest, DepthsUpToFiveTakeNothingFromTheHeapDeeperOnesReleaseWhatTheyTake)
{
    const struct
    {
        int32_t depth;
        int allocations;
    } cases[] = {{1, 0}, {5, 0}, {6, 2}, {10, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        allocations = 0;
        {
            ProtectCipher cipher(Key(), kKeyLength, c.depth);
            unsigned char data[16] = {1, 2, 3};
            EXPECT_TRUE(cipher.Decrypt(data, data, sizeof data));
            EXPECT_EQ(allocations, c.allocations);
            EXPECT_EQ(outstanding.size(), static_cast<size_t>(c.allocations));
        }
        EXPECT_TRUE(outstanding.empty()) << "a work area outlived its cipher";
    }
}

TEST_F(CipherWorkAreaTest, WithoutWorkAreasDecryptRefusesAndWritesNothing)
{
    heapFails = true;
    ProtectCipher cipher(Key(), kKeyLength, 6);
    EXPECT_EQ(allocations, 2);
    unsigned char data[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    unsigned char out[8] = {};
    EXPECT_FALSE(cipher.Decrypt(data, out, sizeof data));
    for (unsigned char b : out)
        EXPECT_EQ(b, 0);
    // Encrypt needs no work area.
    EXPECT_TRUE(cipher.Encrypt(data, out, sizeof data));
}

}  // namespace

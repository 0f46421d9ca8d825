// PURPOSE: the record command on a good record, in hex and in an export, and on records broken
// in each way the well-formedness test looks at.
#include <gtest/gtest.h>

#include <cstring>

#include "commands.h"
#include "hex.h"
#include "protect/digest.h"
#include "protect/records.h"
#include "test_support.h"

namespace {

using namespace preinst_test;

std::vector<unsigned char> SealedDword(uint32_t value)
{
    std::vector<unsigned char> record(36);
    EXPECT_EQ(0, SealRegistryRecord(&value, 4, 4, record.data()));
    return record;
}

std::string Hex(const std::vector<unsigned char>& bytes)
{
    return preinst::HexText(bytes.data(), bytes.size());
}

TEST(Record, GoodRecordInHexAndInAnExport)
{
    std::vector<unsigned char> record = SealedDword(0);
    CliResult hex = Cli({"record", "--hex", Hex(record)});
    EXPECT_EQ(0, hex.status) << hex.err;
    EXPECT_EQ("type 4 (REG_DWORD), 4 bytes: 0\n", hex.out);

    std::string line = "\"State\"=hex:";
    for (size_t n = 0; n < record.size(); ++n) {
        char pair[4];
        snprintf(pair, sizeof pair, "%02x", record[n]);
        line += (n ? "," : "") + std::string(pair);
        if (n == 20)
            line += ",\\\r\n  ";
    }
    ScratchDir dir;
    WriteFile(dir.File("bwo.reg"),
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Steward\\Apps\\BWO]\r\n" +
                  line + "\r\n");
    CliResult file = Cli(
        {"record", dir.File("bwo.reg"), "HKLM\\software\\quillon\\steward\\apps\\bwo", "state"});
    EXPECT_EQ(0, file.status) << file.err;
    EXPECT_EQ(hex.out, file.out);
}

TEST(Record, BrokenRecords)
{
    struct Case {
        const char* check;
        std::vector<unsigned char> record;
    } cases[] = {
        {"digest",
         [] {
             auto r = SealedDword(7);
             r[33] ^= 1;
             return r;
         }()},
        {"digest",
         [] {
             auto r = SealedDword(7);
             r[20] ^= 1;
             return r;
         }()},
        {"size",
         [] {
             auto r = SealedDword(7);
             r.push_back(0);
             return r;
         }()},
        {"magic",
         [] {
             // A record whose digest was made over a wrong magic: only the magic check fails.
             uint32_t value = 7;
             std::vector<unsigned char> r(36);
             SealRegistryRecord(&value, 4, 4, r.data());
             r[0] = 'X';
             std::vector<unsigned char> zeroed = r;
             memset(zeroed.data() + 16, 0, 16);
             unsigned char digest[16];
             ComputeDigest(zeroed.data(), 36, digest, 16);
             memcpy(r.data() + 16, digest, 16);
             return r;
         }()},
    };
    for (const Case& c : cases) {
        CliResult result = Cli({"record", "--hex", Hex(c.record)});
        EXPECT_EQ(1, result.status) << c.check;
        EXPECT_TRUE(result.out.empty()) << c.check;
        EXPECT_NE(std::string::npos, result.err.find(std::string("  ") + c.check + ":"))
            << result.err;
    }
    CliResult tiny = Cli({"record", "--hex", "514E5247"});
    EXPECT_EQ(1, tiny.status);
    EXPECT_NE(std::string::npos, tiny.err.find("at least 32")) << tiny.err;
    EXPECT_EQ(2, Cli({"record", "--hex", "XY"}).status);
}

}  // namespace

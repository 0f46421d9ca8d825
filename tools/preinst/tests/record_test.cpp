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

// The same sealed record is given once as hex on the command line and once inside a REGEDIT4
// export, and the two outputs must match exactly; the export's text differs from the lookup
// arguments in case and in the HKLM abbreviation.
TEST(Record, GoodRecordInHexAndInAnExport)
{
    // SealedDword(0) seals the 4-byte value 0; the tool reports it as type 4 (REG_DWORD).
    std::vector<unsigned char> record = SealedDword(0);
    CliResult hex = Cli({"record", "--hex", Hex(record)});
    EXPECT_EQ(0, hex.status) << hex.err;
    EXPECT_EQ("type 4 (REG_DWORD), 4 bytes: 0\n", hex.out);

    // Builds the value the way an export writes binary data: lowercase pairs joined by commas,
    // with a backslash continuation after byte 20. Bytes 0 to 20 (21 pairs) go on the first line
    // and the other 15 go on an indented second line, so the export reader must join continued
    // lines.
    std::string line = "\"State\"=hex:";
    for (size_t n = 0; n < record.size(); ++n) {
        char pair[4];
        // pair holds two hex digits and the terminating zero.
        snprintf(pair, sizeof pair, "%02x", record[n]);
        line += (n ? "," : "") + std::string(pair);
        if (n == 20)
            line += ",\\\r\n  ";
    }
    ScratchDir dir;
    WriteFile(dir.File("bwo.reg"),
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Steward\\Apps\\BWO]\r\n" +
                  line + "\r\n");
    // The key and value are named in other letter case than in the file ("software" for
    // "Software", "state" for "State"), so the lookup must ignore case.
    CliResult file = Cli(
        {"record", dir.File("bwo.reg"), "HKLM\\software\\quillon\\steward\\apps\\bwo", "state"});
    EXPECT_EQ(0, file.status) << file.err;
    EXPECT_EQ(hex.out, file.out);
}

// Each case spoils a sealed record in one way. The command must exit with 1, print nothing on
// standard output, and name the failed check on its own line, indented by two spaces and followed
// by a colon.
TEST(Record, BrokenRecords)
{
    struct Case {
        const char* check;
        std::vector<unsigned char> record;
    } cases[] = {
        {"digest",
         [] {
             // Flipping the low bit of byte 33, one of the four value bytes that follow the
             // 32-byte minimum, leaves the size and magic intact, so only the digest check fails.
             auto r = SealedDword(7);
             r[33] ^= 1;
             return r;
         }()},
        {"digest",
         [] {
             auto r = SealedDword(7);
             // Byte 20 lies inside the 16-byte digest at offsets 16 to 31 (the field the magic
             // case rewrites), so the stored digest no longer matches.
             r[20] ^= 1;
             return r;
         }()},
        {"size",
         [] {
             auto r = SealedDword(7);
             // A 37th byte leaves the record no longer the 36 bytes a 4-byte value seals to.
             r.push_back(0);
             return r;
         }()},
        {"magic",
         [] {
             // A record whose digest was made over a wrong magic: only the magic check fails.
             uint32_t value = 7;
             std::vector<unsigned char> r(36);
             SealRegistryRecord(&value, 4, 4, r.data());
             // After the magic is changed, the digest is computed again over all 36 bytes with its
             // own 16-byte field zeroed and written back into that field, so the digest still
             // matches.
             r[0] = 'X';
             // The copy is zeroed, not r, so r keeps the 'X' and its other bytes.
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
    // Four bytes are below the 32-byte minimum. This is a problem with the record, so the status
    // is 1, not 2.
    CliResult tiny = Cli({"record", "--hex", "514E5247"});
    EXPECT_EQ(1, tiny.status);
    EXPECT_NE(std::string::npos, tiny.err.find("at least 32")) << tiny.err;
    // Text that is not hex stops the command before any check, which gives status 2.
    EXPECT_EQ(2, Cli({"record", "--hex", "XY"}).status);
}

// Exit status 1 for every problem with the record, 2 only when the command cannot run; each
// problem named compiler style at the export's line.
TEST(Record, ExitStatusAndPlaceOfEachProblem)
{
    std::vector<unsigned char> broken = SealedDword(7);
    broken[33] ^= 1;
    std::string brokenHex;
    for (size_t n = 0; n < broken.size(); ++n) {
        char pair[4];
        snprintf(pair, sizeof pair, "%02x", broken[n]);
        brokenHex += (n ? "," : "") + std::string(pair);
    }
    ScratchDir dir;
    const std::string reg = dir.File("bwo.reg");
    WriteFile(reg,
              "REGEDIT4\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\Steward\\Apps\\BWO]\r\n"
              "\"State\"=hex:" +
                  brokenHex +
                  "\r\n"
                  "\"Mode\"=dword:00000001\r\n");
    WriteFile(dir.File("not.reg"), "[Install]\r\nprdcode=2\r\n");
    const std::string key = "HKLM\\Software\\Quillon\\Steward\\Apps\\BWO";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string err;  // found in standard error
    } cases[] = {
        {"not well-formed",
         {"record", reg, key, "State"},
         1,
         reg + ":4: error: the record is not well-formed:\n  digest:"},
        {"no such key",
         {"record", reg, "HKLM\\Software\\Other", "State"},
         1,
         reg + ": error: no key HKLM\\Software\\Other"},
        {"no such value",
         {"record", reg, key, "Status"},
         1,
         reg + ":3: error: the key has no value \"Status\""},
        {"not REG_BINARY",
         {"record", reg, key, "Mode"},
         1,
         reg + ":5: error: \"Mode\" is of type 4"},
        {"too short", {"record", "--hex", "514E5247"}, 1, "at least 32"},
        {"no such file", {"record", dir.File("none.reg"), key, "State"}, 2, "cannot read"},
        {"not an export",
         {"record", dir.File("not.reg"), key, "State"},
         2,
         dir.File("not.reg") + ":1: error: not a registry export"},
        {"hex that is no hex",
         {"record", "--hex", "XY"},
         2,
         "not a sequence of hexadecimal byte pairs"},
        {"--hex and a file", {"record", "--hex", "00", reg}, 2, "Usage: preinst record"},
        {"two arguments", {"record", reg, key}, 2, "Usage: preinst record"},
    };
    // Every case must leave standard output empty, whatever its status, and put the expected text
    // somewhere in standard error.
    for (const auto& c : cases) {
        CliResult result = Cli(c.args);
        EXPECT_EQ(c.status, result.status) << c.what << "\n" << result.err;
        EXPECT_TRUE(result.out.empty()) << c.what;
        EXPECT_NE(std::string::npos, result.err.find(c.err)) << c.what << "\n" << result.err;
    }
}

}  // namespace

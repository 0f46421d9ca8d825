// PURPOSE: the PE resource walk on small files with one fault each and on the real setup.exe
// builds; the key fingerprint as the build computes it; lint's check of a CD's setup.exe.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "commands.h"
#include "hex.h"
#include "key_fingerprint.h"
#include "pe_fixture.h"
#include "pe_resource.h"
#include "protect_keys.h"
#include "test_support.h"

namespace {

using namespace preinst_test;
using preinst::FindPeResource;
using preinst::PeResourceStatus;

// 32 bytes of one repeated value, used as the resource payload. Comparing it through substr checks
// that offset and size select exactly these bytes.
const std::string kFingerprint(32, '\x5A');

// Type 10 is the numeric resource type RT_RCDATA. The loop covers both optional header forms the
// walk must parse.
TEST(PeResource, FindsTheResourceInPe32AndPe32Plus) {
  for (bool pe32plus : {false, true}) {
    PeFixture pe = MakePe(10, "KEYFINGERPRINT", kFingerprint, pe32plus);
    // Windows keeps resource names in capitals and finds them in any letter case.
    preinst::PeResource found = FindPeResource(pe.bytes, 10, "KeyFingerprint");
    ASSERT_EQ(PeResourceStatus::Found, found.status) << found.detail;
    // The fixture records where it placed the payload, so the returned offset is checked exactly,
    // not just found to be somewhere.
    EXPECT_EQ(pe.data, found.offset);
    EXPECT_EQ(kFingerprint, pe.bytes.substr(found.offset, found.size));
  }
}

// Each case builds a fresh fixture and damages one field through its lambda. A broken structure
// must give NotPe, while a sound file that lacks the resource (or whose name points outside) gives
// NotFound. In every case detail must say why.
TEST(PeResource, FaultsGiveAClearResult) {
  struct Case {
    const char* fault;
    std::function<void(PeFixture*)> apply;
    PeResourceStatus expected;
  } cases[] = {
      {"empty file", [](PeFixture* pe) { pe->bytes.clear(); }, PeResourceStatus::NotPe},
      {"a text file", [](PeFixture* pe) { pe->bytes = "[Install]\r\nprdcode=2\r\n"; }, PeResourceStatus::NotPe},
      {"only MZ", [](PeFixture* pe) { pe->bytes = "MZ"; }, PeResourceStatus::NotPe},
      {"PE header beyond the end", [](PeFixture* pe) { Put32(&pe->bytes, 0x3C, 0xFFFFFFF0u); }, PeResourceStatus::NotPe},
      {"no PE signature", [](PeFixture* pe) { pe->bytes[pe->peHeader] = 'N'; }, PeResourceStatus::NotPe},
      {"unknown optional header", [](PeFixture* pe) { Put16(&pe->bytes, pe->optionalHeader, 0x107); },
       PeResourceStatus::NotPe},
      {"optional header larger than the file",
       [](PeFixture* pe) { Put16(&pe->bytes, pe->peHeader + 20, 0xFFFF); }, PeResourceStatus::NotPe},
      {"65535 sections", [](PeFixture* pe) { Put16(&pe->bytes, pe->peHeader + 6, 0xFFFF); }, PeResourceStatus::NotPe},
      {"no resource directory", [](PeFixture* pe) { Put32(&pe->bytes, pe->resourceDataDir + 4, 0); },
       PeResourceStatus::NotFound},
      {"too few data directories", [](PeFixture* pe) { Put32(&pe->bytes, pe->resourceDataDir - 20, 2); },
       PeResourceStatus::NotFound},
      {"resource directory in no section", [](PeFixture* pe) { Put32(&pe->bytes, pe->resourceDataDir, 0x9000); },
       PeResourceStatus::NotPe},
      {"section's bytes beyond the end", [](PeFixture* pe) { Put32(&pe->bytes, pe->sectionHeader + 20, 0x7FFFFF00); },
       PeResourceStatus::NotPe},
      {"root claims 65535 entries", [](PeFixture* pe) { Put16(&pe->bytes, pe->rootDirectory + 12, 0xFFFF); },
       PeResourceStatus::NotPe},
      {"type entry loops to the root", [](PeFixture* pe) { Put32(&pe->bytes, pe->typeEntry + 4, 0x80000000u); },
       PeResourceStatus::NotPe},
      {"name entry loops to the type directory",
       [](PeFixture* pe) { Put32(&pe->bytes, pe->nameEntry + 4, 0x80000018u); }, PeResourceStatus::NotPe},
      {"a fourth level", [](PeFixture* pe) { Put32(&pe->bytes, pe->languageEntry + 4, 0x80000030u); },
       PeResourceStatus::NotPe},
      {"type entry is a leaf", [](PeFixture* pe) { Put32(&pe->bytes, pe->typeEntry + 4, 0x48); },
       PeResourceStatus::NotPe},
      {"subdirectory far outside", [](PeFixture* pe) { Put32(&pe->bytes, pe->typeEntry + 4, 0xFFFFFFFFu); },
       PeResourceStatus::NotPe},
      {"leaf outside", [](PeFixture* pe) { Put32(&pe->bytes, pe->languageEntry + 4, 0x7FFFFFF8u); },
       PeResourceStatus::NotPe},
      {"data address outside", [](PeFixture* pe) { Put32(&pe->bytes, pe->leaf, 0xFFFFFFF0u); }, PeResourceStatus::NotPe},
      {"data size 4 GiB", [](PeFixture* pe) { Put32(&pe->bytes, pe->leaf + 4, 0xFFFFFFFFu); }, PeResourceStatus::NotPe},
      {"name far outside", [](PeFixture* pe) { Put32(&pe->bytes, pe->nameEntry, 0xFFFFFFFFu); },
       PeResourceStatus::NotFound},
      {"other name", [](PeFixture* pe) { pe->bytes[pe->resourceName + 2] = 'X'; }, PeResourceStatus::NotFound},
      {"no language", [](PeFixture* pe) { Put16(&pe->bytes, pe->nameDirectory + 14, 0); }, PeResourceStatus::NotFound},
      {"other type", [](PeFixture* pe) { Put32(&pe->bytes, pe->typeEntry, 6); }, PeResourceStatus::NotFound},
  };
  for (const Case& c : cases) {
    // A new fixture per case keeps faults from adding up across cases.
    PeFixture pe = MakePe(10, "KEYFINGERPRINT", kFingerprint);
    c.apply(&pe);
    // An exact copy, so that the sanitizer sees any read past the end.
    const std::string image(pe.bytes.begin(), pe.bytes.end());
    // The search name is given in capitals here, so only the applied fault can change the result.
    preinst::PeResource result = FindPeResource(image, 10, "KEYFINGERPRINT");
    EXPECT_EQ(c.expected, result.status) << c.fault << ": " << result.detail;
    EXPECT_FALSE(result.detail.empty()) << c.fault;
  }
}

TEST(PeResource, TruncatedAnywhere) {
  PeFixture pe = MakePe(10, "KEYFINGERPRINT", kFingerprint);
  // The end of the payload: the fixture's data offset plus 32 bytes.
  const size_t dataEnd = pe.data + kFingerprint.size();
  // Every prefix shorter than the whole file is tried, from 0 bytes up. The walk must report Found
  // exactly when the cut falls at or after dataEnd, so bytes after the payload are never required
  // and a cut anywhere before it gives a refusal, not a crash.
  for (size_t length = 0; length < pe.bytes.size(); ++length) {
    const std::string cut = pe.bytes.substr(0, length);
    preinst::PeResource result = FindPeResource(cut, 10, "KEYFINGERPRINT");
    // Found only when the resource's bytes are all there; otherwise a clear "no".
    EXPECT_EQ(length >= dataEnd, result.status == PeResourceStatus::Found) << length << ": " << result.detail;
  }
}

TEST(KeyFingerprint, IsSha256OfLabelAndBothKeys) {
  // The fingerprint text: a versioned label line, then one line per key, each ending in "\n". The
  // expected value is recomputed here with OpenSSL's SHA-256 over exactly these bytes.
  const std::string text = std::string("setup key fingerprint 1\nIniEntryKey=") + SETUP_INI_ENTRY_KEY +
                           "\nRegistryRecordKey=" + SETUP_REGISTRY_RECORD_KEY + "\n";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string expected = preinst::HexText(digest, sizeof digest);
  // HexText's letter case is not relied on; both sides are compared in lower case.
  std::transform(expected.begin(), expected.end(), expected.begin(), ::tolower);
  EXPECT_EQ(expected, preinst::OwnKeyFingerprint());
  // Neither key shows in it, whole or in part.
  const std::string fingerprint = preinst::OwnKeyFingerprint();
  for (const char* key : {SETUP_INI_ENTRY_KEY, SETUP_REGISTRY_RECORD_KEY}) {
    // Only the hex digits of each key are kept, lower-cased, so that the windows below match
    // however the key is written.
    std::string digits = std::regex_replace(key, std::regex("[^0-9A-Fa-f]"), "");
    std::transform(digits.begin(), digits.end(), digits.begin(), ::tolower);
    // Every 8-digit window, stepping by 4, must be absent from the fingerprint. For a 16-digit key
    // the windows start at 0, 4 and 8, so any run of 8 or more digits shown would be caught.
    for (size_t at = 0; at + 8 <= digits.size(); at += 4) {
      EXPECT_EQ(std::string::npos, fingerprint.find(digits.substr(at, 8))) << key;
    }
  }

  CliResult version = Cli({"--version"});
  EXPECT_EQ(0, version.status);
  // --version prints the version line and then the same fingerprint, in lower-case hex.
  EXPECT_EQ("preinst 1.0.0.4\nkey fingerprint " + expected + "\n", version.out);
}

TEST(KeyFingerprint, ReadFromAFileAsTheBuildWroteIt) {
  const std::string own = preinst::OwnKeyFingerprint();
  // Round trip: the fingerprint written into a setup.exe fixture must be read back unchanged.
  preinst::PeFingerprint read = preinst::ReadPeFingerprint(SetupWithFingerprint(own));
  EXPECT_EQ(preinst::FingerprintStatus::Found, read.status) << read.detail;
  EXPECT_EQ(own, read.fingerprint);

  // A 20-byte payload is refused as NoFingerprint, and detail names its size.
  preinst::PeFingerprint shorter = preinst::ReadPeFingerprint(MakePe(10, "KEYFINGERPRINT", std::string(20, 'x')).bytes);
  EXPECT_EQ(preinst::FingerprintStatus::NoFingerprint, shorter.status);
  EXPECT_NE(std::string::npos, shorter.detail.find("20 bytes")) << shorter.detail;
  // A payload of the right size under another resource name still counts as no fingerprint.
  EXPECT_EQ(preinst::FingerprintStatus::NoFingerprint,
            preinst::ReadPeFingerprint(MakePe(10, "VERSION", kFingerprint).bytes).status);
  // Two bytes "MZ" alone are not a PE image.
  EXPECT_EQ(preinst::FingerprintStatus::NotPe, preinst::ReadPeFingerprint("MZ").status);
}

// The setup.exe of the Windows builds beside this one (scripts/test builds them all), each
// against the fingerprint its own build computed from its keys.
TEST(KeyFingerprint, RealSetupExe) {
  // Counts the builds found, so the test skips rather than passes when there are none.
  int checked = 0;
  for (const char* preset : {"win32", "win64"}) {
    const std::string build = std::string(PREINST_SOURCE_DIR) + "/build/" + preset;
    std::ifstream program(build + "/setup.exe", std::ios::binary);
    std::ifstream header(build + "/generated/protect_key_fingerprint.h");
    // A preset whose program or generated header is missing is passed over, not failed.
    if (!program || !header) continue;
    std::stringstream image, text;
    image << program.rdbuf();
    text << header.rdbuf();
    std::smatch match;
    const std::string headerText = text.str();
    // The build's header must hold the 64 lower-case hex digits. The captured group is what the
    // program's resource is compared against.
    ASSERT_TRUE(std::regex_search(headerText, match, std::regex("SETUP_KEY_FINGERPRINT \"([0-9a-f]{64})\"")));
    preinst::PeFingerprint read = preinst::ReadPeFingerprint(image.str());
    EXPECT_EQ(preinst::FingerprintStatus::Found, read.status) << preset << ": " << read.detail;
    EXPECT_EQ(match[1].str(), read.fingerprint) << preset;
    ++checked;
  }
  if (!checked) GTEST_SKIP() << "no Windows build beside this one";
}

TEST(LintKeys, SetupExeAgainstThisPreinst) {
  const std::string own = preinst::OwnKeyFingerprint();
  std::string other = own;
  // Changing only the first digit gives a fingerprint that differs from this preinst's own in
  // exactly one place.
  other[0] = other[0] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    const char* name;  // of the program on the CD; null for none
    std::string bytes;
    int status;
    const char* expected;  // the start of lint's one line; null for none
    // An empty also is found at position 0, so cases that give none always pass this check.
    std::string also = "";  // further words of that line
  } cases[] = {
      {"same keys", "setup.exe", SetupWithFingerprint(own), 0, nullptr},
      {"same keys, name in capitals", "SETUP.EXE", SetupWithFingerprint(own), 0, nullptr},
      {"other keys", "setup.exe", SetupWithFingerprint(other), 1,
       "setup.exe: error: was built with other cipher keys than this preinst (key fingerprint ",
       // both fingerprints in full, so that the engineer can find the build that matches
       other + ", this preinst's " + own + ")"},
      {"no setup.exe", nullptr, "", 0, "setup.exe: warning: not on the CD"},
      {"no fingerprint", "Setup.exe", MakePe(10, "OTHER", kFingerprint).bytes, 0,
       "Setup.exe: warning: carries no key fingerprint (no resource named KEYFINGERPRINT)"},
      {"not a program", "setup.exe", "[Install]\r\n", 1, "setup.exe: error: is not a Windows program (no MZ header)"},
  };
  for (const Case& c : cases) {
    ScratchDir cd;
    // Every other check has what it needs: product 0 with a prdkey, and a cline whose program
    // inst.exe exists. So the only line lint may print concerns setup.exe.
    WriteFile(cd.File("Install.ini"), "[Install]\r\nprdcode=0\r\nprdkey=Software\\X\r\ncline=inst.exe\r\n");
    WriteFile(cd.File("inst.exe"), "MZ");
    // A null name leaves the CD without any setup.exe.
    if (c.name) WriteFile(cd.File(c.name), c.bytes);
    CliResult result = Cli({"lint", cd.path()});
    EXPECT_EQ(c.status, result.status) << c.what << "\n" << result.out;
    // The program is named beside Install.ini as the command line gave the CD.
    const std::string expected = c.expected ? cd.path() + "/" + c.expected : "";
    EXPECT_EQ(expected, result.out.substr(0, expected.size())) << c.what;
    // One line when a message is expected, otherwise no output at all.
    EXPECT_EQ(c.expected ? 1 : 0, std::count(result.out.begin(), result.out.end(), '\n')) << c.what << result.out;
    EXPECT_NE(std::string::npos, result.out.find(c.also)) << c.what << "\n" << result.out;
  }
}

}  // namespace

/*
 * Wraps the registry calls the tests need. ScratchKey makes keys under Software\SetupTests named
 * by tag, process id and a counter shared by the process. Reads return the exact stored bytes and
 * report a missing value or key through RegValue::exists or an empty list, without failing the
 * test. Writes create the key on the way, and DACL changes deny chosen rights to Everyone; both
 * fail the test when a call fails.
 */
#include "support/registry.h"

#include <aclapi.h>
#include <gtest/gtest.h>

namespace testsupport {

ScratchKey::ScratchKey(HKEY root, const std::string& tag) : root_(root)
{
    static LONG counter = 0;
    char name[MAX_PATH];
    // The process id and the counter keep keys of parallel test programs, and of holders with the
    // same tag, apart. For example, tag "cd" in process 1200 gives "Software\SetupTests\cd
    // 1200-1", then "cd 1200-2".
    wsprintfA(name, "Software\\SetupTests\\%s %lu-%ld", tag.c_str(), GetCurrentProcessId(),
              InterlockedIncrement(&counter));
    path_ = name;
    // Deleting first clears a key of the same name left behind by an earlier process.
    DeleteTree(root_, path_);
}

ScratchKey::~ScratchKey() { DeleteTree(root_, path_); }

void DeleteTree(HKEY root, const std::string& path)
{
    RegDeleteTreeA(root, path.c_str());
    // RegDeleteKeyA removes the key itself if RegDeleteTreeA left it. The results of both calls
    // are ignored, so a missing key is no error.
    RegDeleteKeyA(root, path.c_str());
}

RegValue ReadValue(HKEY root, const std::string& path, const std::string& name)
{
    RegValue value;
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    // The first query only asks for the size. The second fills a buffer of that size, and the size
    // it returns trims the data, so value.data holds exactly the stored bytes.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size) ==
        ERROR_SUCCESS) {
        value.data.resize(size);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &value.type,
                             reinterpret_cast<BYTE*>(&value.data[0]), &size) == ERROR_SUCCESS) {
            value.data.resize(size);
            value.exists = true;
        }
    }
    RegCloseKey(key);
    return value;
}

bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::vector<std::string> ValueNames(HKEY root, const std::string& path)
{
    std::vector<std::string> names;
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD length = sizeof(name);
        if (RegEnumValueA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

void WriteValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                const void* data, DWORD size)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << path;
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS)
        << path << "\\" << name;
    RegCloseKey(key);
}

void WriteDword(HKEY root, const std::string& path, const std::string& name, DWORD value)
{
    WriteValue(root, path, name, REG_DWORD, &value, sizeof(value));
}

// Gives the key a DACL of one grant of everything to Everyone, preceded by a deny entry
// for the rights in `denied` when they are not 0.
void SetKeyAccess(HKEY root, const std::string& path, DWORD denied)
{
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(root, path.c_str(), 0, READ_CONTROL | WRITE_DAC, &key), ERROR_SUCCESS)
        << path;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                         &everyone));
    EXPLICIT_ACCESSA entries[2] = {};
    entries[0].grfAccessPermissions = denied;
    entries[0].grfAccessMode = DENY_ACCESS;
    entries[1].grfAccessPermissions = KEY_ALL_ACCESS;
    entries[1].grfAccessMode = GRANT_ACCESS;
    for (EXPLICIT_ACCESSA& entry : entries) {
        entry.grfInheritance = NO_INHERITANCE;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.ptstrName = static_cast<LPSTR>(everyone);
    }
    PACL acl = nullptr;
    // With denied 0 only the grant entry goes into the ACL. Otherwise the deny entry comes first,
    // so the rights it names are refused to Everyone even though the grant that follows covers
    // them.
    EXPLICIT_ACCESSA* first = denied ? &entries[0] : &entries[1];
    ASSERT_EQ(SetEntriesInAclA(denied ? 2 : 1, first, nullptr, &acl), ERROR_SUCCESS);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    // The descriptor only points at acl, so acl is freed only after RegSetKeySecurity has used it.
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
    LocalFree(acl);
    FreeSid(everyone);
    RegCloseKey(key);
}

void DenyWrites(HKEY root, const std::string& path)
{
    SetKeyAccess(root, path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
}

DWORD AsDword(const RegValue& value)
{
    DWORD number = 0;
    // Data shorter than four bytes, a missing value included, reads as 0.
    if (value.data.size() >= sizeof(number))
        memcpy(&number, value.data.data(), sizeof(number));
    return number;
}

std::string StoredText(const RegValue& value)
{
    std::string text = value.data;
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

}  // namespace testsupport

#include "support/install_cd.h"

#include <aclapi.h>
#include <gtest/gtest.h>

namespace testsupport {

InstallCd::InstallCd(const std::string& tag) : cd("cd " + tag), product(HKEY_LOCAL_MACHINE, tag)
{
    std::string shortCd = ShortPath(cd.Path());
    EXPECT_FALSE(shortCd.empty());
    EXPECT_EQ(shortCd.find(' '), std::string::npos) << shortCd;
    lstrcpynA(context.cdDir, shortCd.c_str(), kTextSlotSize);
    lstrcpynA(context.settingsCopyPath, (cd / "Install.ini").c_str(), kTextSlotSize);
    lstrcpynA(context.productKey, product.Path().c_str(), kTextSlotSize);
    lstrcpynA(context.logKeyPath, LogKey().c_str(), kTextSlotSize);
    context.runMode = 1;
}

InstallCd::~InstallCd() { context.CloseCurrentKey(); }

void InstallCd::WriteSettings(const std::string& text) { WriteFileBytes(cd / "Install.ini", text); }

std::vector<std::string> InstallCd::LogLines(DWORD first) const
{
    std::vector<std::string> lines;
    RegValue counter = ReadValue(HKEY_LOCAL_MACHINE, LogKey(), "PreinstCount");
    if (!counter.exists)
        return lines;
    for (DWORD number = first; number <= AsDword(counter); ++number) {
        char name[32];
        wsprintfA(name, "PreinstLog#%04u", number);
        RegValue line = ReadValue(HKEY_LOCAL_MACHINE, LogKey(), name);
        lines.push_back(line.exists ? StoredText(line) : "<missing>");
    }
    return lines;
}

bool InstallCd::LogEmpty() const { return ValueNames(HKEY_LOCAL_MACHINE, LogKey()).empty(); }

namespace {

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
    EXPLICIT_ACCESSA* first = denied ? &entries[0] : &entries[1];
    ASSERT_EQ(SetEntriesInAclA(denied ? 2 : 1, first, nullptr, &acl), ERROR_SUCCESS);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
    LocalFree(acl);
    FreeSid(everyone);
    RegCloseKey(key);
}

}  // namespace

LockedKey::LockedKey(HKEY root, const std::string& path) : root_(root), path_(path)
{
    WriteValue(root, path, "Locked", REG_DWORD, "\0\0\0", 4);
    // Wine does not enforce a deny of DELETE on a key, but like Windows it never deletes a
    // key that has a subkey: the subkey keeps the key from being deleted under both.
    WriteDword(root, path + "\\Held", "Locked", 0);
    SetKeyAccess(root, path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE);
}

LockedKey::~LockedKey() { SetKeyAccess(root_, path_, 0); }

std::string StoredText(const RegValue& value)
{
    std::string text = value.data;
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

}  // namespace testsupport

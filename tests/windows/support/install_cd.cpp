#include "support/install_cd.h"

#include <gtest/gtest.h>

namespace testsupport {

InstallCd::InstallCd(const std::string& tag)
    : cd("cd " + tag), product(HKEY_LOCAL_MACHINE, tag), log(product / "Installer")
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

void InstallCd::WriteSettings(const std::string& text) { WriteFileBytes(cd / "Install.ini", text); }

LockedKey::LockedKey(HKEY root, const std::string& path) : root_(root), path_(path)
{
    WriteValue(root, path, "Locked", REG_DWORD, "\0\0\0", 4);
    // Wine does not enforce a deny of DELETE on a key, but like Windows it never deletes a
    // key that has a subkey: the subkey keeps the key from being deleted under both.
    WriteDword(root, path + "\\Held", "Locked", 0);
    SetKeyAccess(root, path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE);
}

LockedKey::~LockedKey() { SetKeyAccess(root_, path_, 0); }

}  // namespace testsupport

// Registry helpers for tests: a scratch key of one's own, removed before and after, and
// plain reads of what the program under test wrote.
#ifndef SETUP_TESTS_SUPPORT_REGISTRY_H
#define SETUP_TESTS_SUPPORT_REGISTRY_H

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// "Software\SetupTests\<tag> <pid>-<n>" below root, deleted with all its subkeys on
// construction and destruction.
class ScratchKey {
public:
    ScratchKey(HKEY root, const std::string& tag);
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;
    HKEY Root() const { return root_; }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& sub) const { return path_ + "\\" + sub; }

private:
    HKEY root_;
    std::string path_;
};

struct RegValue {
    bool exists = false;
    DWORD type = 0;
    std::string data;  // the stored bytes, exactly
};

RegValue ReadValue(HKEY root, const std::string& path, const std::string& name);
bool KeyExists(HKEY root, const std::string& path);
std::vector<std::string> ValueNames(HKEY root, const std::string& path);
void WriteValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                const void* data, DWORD size);
void WriteDword(HKEY root, const std::string& path, const std::string& name, DWORD value);
void DeleteTree(HKEY root, const std::string& path);
// Gives the key a DACL of one grant of everything to Everyone, preceded by a deny entry for
// the rights in `denied` when they are not 0 (not inherited).
void SetKeyAccess(HKEY root, const std::string& path, DWORD denied);
// Denies setting values and creating subkeys on that one key to Everyone.
void DenyWrites(HKEY root, const std::string& path);
DWORD AsDword(const RegValue& value);
// The stored text without the terminating zero the registry adds to a REG_SZ when the byte
// after the data happens to be zero (Windows NT does, and Wine with it).
std::string StoredText(const RegValue& value);

}  // namespace testsupport

#endif

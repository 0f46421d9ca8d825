// PURPOSE: the real platform's side of preinst's round trips, run under wine64 by roundtrip.sh:
// the system's private-profile structure functions and registry writes of the progress log.
//
//   wine_probe write-entry INI SECTION ENTRY TEXT   seal TEXT and store the pair with
//                                                   WritePrivateProfileStructA
//   wine_probe read-entry INI SECTION ENTRY         read the pair back as setup does, with
//                                                   GetPrivateProfileStructA; print the header and
//                                                   data bytes in hex and the deciphered text
//   wine_probe write-log KEY                        write a progress log under HKLM\KEY as setup
//                                                   does: lines without a terminating zero
//   wine_probe delete-key KEY                       remove HKLM\KEY again
//   wine_probe write-log32 KEY, delete-key32 KEY    the same in the 32-bit view of the registry
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "protect/records.h"

namespace {

std::string Hex(const void* data, size_t length)
{
    std::string text;
    char pair[3];
    for (size_t n = 0; n < length; ++n) {
        snprintf(pair, sizeof pair, "%02X", static_cast<const unsigned char*>(data)[n]);
        text += pair;
    }
    return text;
}

int WriteEntry(const char* ini, const char* section, const char* name, const char* text)
{
    ProtectedEntryHeader header;
    const uint32_t length = static_cast<uint32_t>(strlen(text) + 1);
    std::vector<unsigned char> data(length);
    if (SealProtectedEntry(text, length, 1, &header, data.data()) != 0)
        return 3;
    std::string headerName = std::string("_") + name;
    if (!WritePrivateProfileStructA(section, headerName.c_str(), &header, sizeof header, ini) ||
        !WritePrivateProfileStructA(section, name, data.data(), length, ini)) {
        fprintf(stderr, "WritePrivateProfileStructA failed: %lu\n", GetLastError());
        return 1;
    }
    return 0;
}

int ReadEntry(const char* ini, const char* section, const char* name)
{
    ProtectedEntryHeader header;
    std::string headerName = std::string("_") + name;
    if (!GetPrivateProfileStructA(section, headerName.c_str(), &header, sizeof header, ini)) {
        printf("header: unreadable\n");
        return 1;
    }
    printf("header: %s\n", Hex(&header, sizeof header).c_str());
    std::vector<unsigned char> data(header.size ? header.size : 1);
    if (!GetPrivateProfileStructA(section, name, data.data(), header.size, ini)) {
        printf("data: unreadable\n");
        return 1;
    }
    printf("data: %s\n", Hex(data.data(), header.size).c_str());
    unsigned char text[261] = {};
    uint32_t size = 260;
    int result = OpenProtectedEntry(data.data(), header.size, &header, text, &size, nullptr);
    printf("open: %d %s\n", result, result == 0 ? reinterpret_cast<char*>(text) : "");
    return result == 0 ? 0 : 1;
}

void Line(HKEY key, int number, const char* text)
{
    char name[32];
    wsprintfA(name, "PreinstLog#%04d", number);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), lstrlenA(text));
}

// `view` is 0 or KEY_WOW64_32KEY: the 32-bit view, where the shipped 32-bit setup.exe writes.
int WriteLog(const char* path, REGSAM view)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                        &key, nullptr))
        return 1;
    // An earlier run left lines 0-4; this run was reset to 0 by the CD registration and wrote 1-2.
    Line(key, 0, "PreInstallation started in silent mode.");
    Line(key, 1, "Launching program :  D:\\qnappins.exe rmpcfg.ini");
    Line(key, 2, "Program launched successfully");
    Line(key, 3, "FAILED::QnRegWriteValue returned : 5");
    Line(key, 4, "PreInstallation succeeded.");
    RegSetValueExA(key, "RmpDownloadPath", 0, REG_SZ, reinterpret_cast<const BYTE*>("D:"), 2);
    DWORD count = 2;
    RegSetValueExA(key, "PreinstCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4);
    RegCloseKey(key);
    return 0;
}

int DeleteKey(const char* path, REGSAM view)
{
    // The key and its parent made for the check: delete the leaf first, then the parent.
    std::string leaf = path;
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, leaf.c_str(), view, 0);
    size_t slash = leaf.rfind('\\');
    if (slash != std::string::npos)
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, leaf.substr(0, slash).c_str(), view, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "write-entry" && argc == 6)
        return WriteEntry(argv[2], argv[3], argv[4], argv[5]);
    if (command == "read-entry" && argc == 5)
        return ReadEntry(argv[2], argv[3], argv[4]);
    if ((command == "write-log" || command == "write-log32") && argc == 3)
        return WriteLog(argv[2], command == "write-log32" ? KEY_WOW64_32KEY : 0);
    if ((command == "delete-key" || command == "delete-key32") && argc == 3)
        return DeleteKey(argv[2], command == "delete-key32" ? KEY_WOW64_32KEY : 0);
    fprintf(stderr, "usage: wine_probe write-entry|read-entry|write-log[32]|delete-key[32] ...\n");
    return 2;
}

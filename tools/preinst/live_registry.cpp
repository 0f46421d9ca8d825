// PURPOSE: reading a log key from this machine's registry (see live_registry.h).
#include "live_registry.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>

#include "protect/byte_order.h"
#endif

namespace preinst {

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& text)
{
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], length);
    out.pop_back();
    return out;
}

std::string Utf8(const std::wstring& text)
{
    std::vector<unsigned char> bytes;
    for (wchar_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
    }
    return Utf16LeToUtf8(bytes.data(), bytes.size());
}

}  // namespace

bool ReadLiveKey(const std::string& path, RegExport* out, std::string* error, bool* missing)
{
    *out = RegExport();
    *missing = false;
    HKEY key = nullptr;
    // The 32-bit view: where the shipped setup.exe, a 32-bit program, keeps its log on 64-bit
    // Windows; on 32-bit Windows the flag changes nothing.
    LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(path).c_str(), 0,
                                KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key);
    if (result != ERROR_SUCCESS) {
        *missing = result == ERROR_FILE_NOT_FOUND;
        *error = "cannot open HKEY_LOCAL_MACHINE\\" + path + " in the 32-bit view (error " +
            std::to_string(result) + ")";
        return false;
    }
    out->unicode = true;  // strings come back from the registry in UTF-16
    RegKey live;
    live.path = "HKEY_LOCAL_MACHINE\\" + path;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD nameLength = 16384;
        DWORD type = 0, size = 0;
        result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            continue;
        RegValue value;
        value.name = Utf8(std::wstring(name, nameLength));
        value.type = type;
        value.data.resize(size);
        nameLength = 16384;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                          size ? value.data.data() : nullptr, &size) != ERROR_SUCCESS)
            continue;  // changed meanwhile: the next call sees it as it is now
        value.data.resize(size);
        live.values.push_back(value);
    }
    RegCloseKey(key);
    out->keys.push_back(live);
    return true;
}

#else

bool ReadLiveKey(const std::string&, RegExport* out, std::string* error, bool* missing)
{
    *out = RegExport();
    *missing = false;
    *error = "reading the registry needs Windows; there, run preinst log --product N or --key, "
             "or export the key (see preinst log --help)";
    return false;
}

#endif

}  // namespace preinst

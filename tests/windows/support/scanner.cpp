/*
 * Sets up and checks what the scanner code meets outside the test: the settings store COM server
 * registered with regsvr32, a Calls value that collects lines, a service under the scanner's
 * service name, and the scanner's state key. Each holder cleans up in its destructor.
 * ScannerService and ScannerStateCleanup also clean up before they set anything up. StoreRecord
 * publishes its key path through an environment variable that children started while it lives
 * inherit.
 */
#include "support/scanner.h"

#include <gtest/gtest.h>

#include "support/process.h"

namespace testsupport {

const char kScannerService[] = "QNBWRte";
const char kScannerStateKey[] = "Software\\Quillon\\Steward\\Apps\\BWO";
const char kScannerSettingsClass[] = "{510C5313-D85C-4307-95FB-AC87A2D3743F}";

std::string SettingsStoreServerPath()
{
    return std::string(SETUP_TEST_BIN_DIR) + "\\settings_store_server.dll";
}

ServerRegistration::ServerRegistration()
{
    // regsvr32 /s shows no dialogs, so its exit code is the only report. The quotes keep a path
    // with blanks as one argument.
    EXPECT_EQ(RunToEnd("regsvr32 /s \"" + SettingsStoreServerPath() + "\""), 0u);
    EXPECT_TRUE(ClassRegistered());
}

ServerRegistration::~ServerRegistration()
{
    EXPECT_EQ(RunToEnd("regsvr32 /u /s \"" + SettingsStoreServerPath() + "\""), 0u);
    EXPECT_FALSE(ClassRegistered());
}

bool ClassRegistered()
{
    return KeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kScannerSettingsClass);
}

StoreRecord::StoreRecord() : key_(HKEY_LOCAL_MACHINE, "SettingsStore")
{
    // An empty REG_SZ (one zero byte) makes the key exist, and Calls reads as no lines before
    // anything is appended.
    WriteValue(HKEY_LOCAL_MACHINE, key_.Path(), "Calls", REG_SZ, "", 1);
    SetEnvironmentVariableA("SETTINGS_STORE_RECORD_KEY", key_.Path().c_str());
}

StoreRecord::~StoreRecord() { SetEnvironmentVariableA("SETTINGS_STORE_RECORD_KEY", nullptr); }

std::vector<std::string> StoreRecord::Calls() const
{
    std::vector<std::string> calls;
    std::string text = ReadValue(HKEY_LOCAL_MACHINE, key_.Path(), "Calls").data;
    size_t start = 0;
    // Only text ended by a newline counts as a line: "a\nb\n" plus the stored zero gives a and b.
    // A trailing piece without a newline, such as that zero byte, is dropped.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        calls.push_back(text.substr(start, end - start));
    return calls;
}

void StoreRecord::Append(const std::string& line)
{
    // StoredText drops the stored zero before the line is appended, and size + 1 writes a new one,
    // so the value stays one zero-terminated string.
    std::string text = StoredText(ReadValue(HKEY_LOCAL_MACHINE, key_.Path(), "Calls"));
    text += line + "\n";
    WriteValue(HKEY_LOCAL_MACHINE, key_.Path(), "Calls", REG_SZ, text.c_str(),
               static_cast<DWORD>(text.size() + 1));
}

void StoreRecord::Fail(const char* method, HRESULT result)
{
    // The value name is Fail followed by the method name, and it holds the HRESULT bits as a
    // DWORD.
    WriteDword(HKEY_LOCAL_MACHINE, key_.Path(), std::string("Fail") + method,
               static_cast<DWORD>(result));
}

ScannerService::ScannerService(DWORD startType)
{
    DeleteScannerService();
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    EXPECT_NE(manager, nullptr) << GetLastError();
    if (!manager)
        return;
    // Never started: any existing program serves as its binary.
    SC_HANDLE service = CreateServiceA(
        manager, kScannerService, "Test stand-in of the scanner's run-time service",
        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_IGNORE,
        "C:\\windows\\system32\\notepad.exe", nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(service, nullptr) << GetLastError();
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

ScannerService::~ScannerService() { DeleteScannerService(); }

void DeleteScannerService()
{
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return;
    SC_HANDLE service = OpenServiceA(manager, kScannerService, DELETE);
    if (service) {
        DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

DWORD ScannerStartType()
{
    DWORD startType = 0xFFFFFFFF;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return startType;
    SC_HANDLE service = OpenServiceA(manager, kScannerService, SERVICE_QUERY_CONFIG);
    if (service) {
        union {
            QUERY_SERVICE_CONFIGA config;
            BYTE bytes[8192];
        } buffer;
        DWORD needed = 0;
        // The 8192-byte union gives QueryServiceConfigA room for the strings it places after the
        // fixed structure. If it needs more, the call fails and 0xFFFFFFFF is returned.
        if (QueryServiceConfigA(service, &buffer.config, sizeof(buffer), &needed))
            startType = buffer.config.dwStartType;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return startType;
}

namespace {

// Deletes the key at path and then each key above it that is left with neither subkeys nor
// values, up to (not including) "Software".
void DeleteStateKeys()
{
    std::string path = kScannerStateKey;
    DeleteTree(HKEY_LOCAL_MACHINE, path);
    // Climbs one level per pass and checks each parent in turn. A parent that cannot be opened is
    // skipped upward, the climb stops at the first parent that still holds anything or cannot be
    // queried, and Software itself is never checked.
    for (size_t cut; (cut = path.rfind('\\')) != std::string::npos && path.substr(0, cut) != "Software";) {
        path = path.substr(0, cut);
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        DWORD subkeys = 0, values = 0;
        LONG queried = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                        &values, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        if (queried != ERROR_SUCCESS || subkeys != 0 || values != 0)
            return;
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
    }
}

}  // namespace

ScannerStateCleanup::ScannerStateCleanup() { DeleteStateKeys(); }
ScannerStateCleanup::~ScannerStateCleanup() { DeleteStateKeys(); }

RegValue ReadScannerState() { return ReadValue(HKEY_LOCAL_MACHINE, kScannerStateKey, "State"); }

}  // namespace testsupport

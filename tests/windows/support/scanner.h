// What the previous scanner's deactivation works on, made and removed by tests: the test
// settings object's registration and its record of calls, the scanner's service, and its
// "State" value. The service, the class registration and the "State" key have fixed names,
// so the tests that use them hold the ctest resource lock "previous_scanner".
#ifndef SETUP_TESTS_SUPPORT_SCANNER_H
#define SETUP_TESTS_SUPPORT_SCANNER_H

#include <windows.h>

#include <string>
#include <vector>

#include "support/registry.h"

namespace testsupport {

std::string SettingsStoreServerPath();

extern const char kScannerService[];      // "QNBWRte"
extern const char kScannerStateKey[];     // "Software\Quillon\Steward\Apps\BWO" below HKLM
extern const char kScannerSettingsClass[];  // the class id in registry form

// The test settings object registered with regsvr32 /s for the life of the holder.
class ServerRegistration {
public:
    ServerRegistration();
    ~ServerRegistration();
    ServerRegistration(const ServerRegistration&) = delete;
    ServerRegistration& operator=(const ServerRegistration&) = delete;
};

bool ClassRegistered();

// A scratch key where the test settings object records its calls and reads what it must
// fail; its path is handed to the object (in this process and in programs it starts) through
// the environment variable SETTINGS_STORE_RECORD_KEY.
class StoreRecord {
public:
    StoreRecord();
    ~StoreRecord();
    StoreRecord(const StoreRecord&) = delete;
    StoreRecord& operator=(const StoreRecord&) = delete;

    std::vector<std::string> Calls() const;
    // Adds a line of the test's own, in order with the object's.
    void Append(const std::string& line);
    void Fail(const char* method, HRESULT result);  // "SetValue", "Save", "SetHostNames"
    const std::string& Path() const { return key_.Path(); }

private:
    ScratchKey key_;
};

// The service "QNBWRte", created with the given start type (any leftover removed first) and
// deleted again.
class ScannerService {
public:
    explicit ScannerService(DWORD startType);
    ~ScannerService();
    ScannerService(const ScannerService&) = delete;
    ScannerService& operator=(const ScannerService&) = delete;
};

void DeleteScannerService();
// The start type of "QNBWRte", or 0xFFFFFFFF when it is not installed.
DWORD ScannerStartType();

// Removes the "State" key, and the keys above it that it leaves empty, before and after.
class ScannerStateCleanup {
public:
    ScannerStateCleanup();
    ~ScannerStateCleanup();
    ScannerStateCleanup(const ScannerStateCleanup&) = delete;
    ScannerStateCleanup& operator=(const ScannerStateCleanup&) = delete;
};

RegValue ReadScannerState();

}  // namespace testsupport

#endif

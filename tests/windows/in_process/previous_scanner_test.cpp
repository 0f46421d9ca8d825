// The previous scanner's deactivation on Wine's real service manager, registry and COM: the
// settings object is the test COM server of tests/fixtures, registered with regsvr32, which
// records every call; the service "QNBWRte" is created in the test prefix.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "actions/previous_scanner.h"
#include "actions/service_config.h"
#include "actions/settings_component.h"
#include "protect/records.h"
#include "support/import_hook.h"
#include "support/install_cd.h"
#include "support/registry.h"
#include "support/scanner.h"

using namespace testsupport;

namespace {

const char kHostNames[] = "SetHostNames [] [{04B29042-E092-11d2-99B3-00104BF1BCD6}]";
const char kSetValue[] = "SetValue SteadyWatch:LoadAtStartup vt=3 value=0";
const HRESULT kFailure = E_FAIL;

// ---- CreateHostedObject --------------------------------------------------------------------

class HostedObjectTest : public ::testing::Test {
protected:
    StoreRecord record;
    // CoInitialize is asserted through SUCCEEDED, so both S_OK and S_FALSE pass; TearDown's
    // CoUninitialize balances either one.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(HostedObjectTest, WithoutOutPlace)
{
    // No class is registered in this test, yet E_POINTER is expected, so CreateHostedObject checks
    // the output pointer before it looks the class up.
    EXPECT_EQ(CreateHostedObject(CLSID_ScannerSettings, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ISettingsStore, nullptr, nullptr),
              E_POINTER);
}

TEST_F(HostedObjectTest, ClassNotRegistered)
{
    ASSERT_FALSE(ClassRegistered());
    // The output is preset to a non-null value so that the nullptr check below proves
    // CreateHostedObject clears it on failure.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateHostedObject(CLSID_ScannerSettings, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_ISettingsStore, nullptr, &out),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
}

struct HostedCase {
    const char* name;
    const wchar_t* application;
    bool failHostNames;
    // With IID_IDispatch requested, the whole call list still ends after SetHostNames and
    // "Released", and the result is E_NOINTERFACE.
    bool askForDispatch;        // ask for an interface the object does not have
    HRESULT result;
    // The full ordered list of calls the test server recorded, compared as a whole.
    std::vector<std::string> calls;
};

class HostedObjectCaseTest : public HostedObjectTest,
                             public ::testing::WithParamInterface<HostedCase> {};

TEST_P(HostedObjectCaseTest, NamesTheHostBeforeAskingForTheInterface)
{
    const HostedCase& c = GetParam();
    // Registration lasts only for this test body, so ClassRegistered stays false for the tests
    // that assert it.
    ServerRegistration registration;
    if (c.failHostNames)
        record.Fail("SetHostNames", kFailure);
    void* out = nullptr;
    HRESULT result =
        CreateHostedObject(CLSID_ScannerSettings, nullptr, CLSCTX_INPROC_SERVER,
                           c.askForDispatch ? IID_IDispatch : IID_ISettingsStore, c.application, &out);
    EXPECT_EQ(result, c.result);
    // An interface pointer is expected exactly when the expected result succeeds, so on failure
    // the output must be null.
    EXPECT_EQ(out != nullptr, SUCCEEDED(c.result));
    // Releasing the returned interface here produces the trailing "Released" in the two successful
    // cases. In the failing cases that entry comes from inside CreateHostedObject.
    if (out)
        static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(record.Calls(), c.calls);
}

// Traces: with no application name, SetHostNames gets empty first brackets, and "Setup" appears in
// them when passed. A refused SetHostNames returns kFailure unchanged and never queries
// ISettingsStore. In each case the host is named before the store interface is asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostedObjectCaseTest,
    ::testing::Values(
        HostedCase{"noApplicationName", nullptr, false, false, S_OK,
                   {"QueryInterface IOleObject", kHostNames, "QueryInterface ISettingsStore",
                    "Released"}},
        HostedCase{"applicationName", L"Setup", false, false, S_OK,
                   {"QueryInterface IOleObject",
                    "SetHostNames [Setup] [{04B29042-E092-11d2-99B3-00104BF1BCD6}]",
                    "QueryInterface ISettingsStore", "Released"}},
        HostedCase{"hostNamesRefused", nullptr, true, false, kFailure,
                   {"QueryInterface IOleObject", kHostNames, "Released"}},
        HostedCase{"interfaceNotServed", nullptr, false, true, E_NOINTERFACE,
                   {"QueryInterface IOleObject", kHostNames, "Released"}}),
    [](const ::testing::TestParamInfo<HostedCase>& info) { return std::string(info.param.name); });

// ---- SettingsComponent ---------------------------------------------------------------------

TEST_F(HostedObjectTest, ComponentWithoutObjectDoesNothing)
{
    // With no registered class, the component has no object behind it.
    ASSERT_FALSE(ClassRegistered());
    {
        SettingsComponent component(1);
        // Both calls return 0 here, the value the component cases use for failure.
        EXPECT_EQ(component.SetNumberValue("SteadyWatch:LoadAtStartup", 0), 0);
        EXPECT_EQ(component.Save(), 0);
    }
    // Checked after the scope closes, so calls made by the destructor would also appear; none are
    // expected.
    EXPECT_TRUE(record.Calls().empty());
}

struct ComponentCase {
    const char* name;
    // Only the value 1 causes a Save on release; the case with 2 releases without saving.
    int saveOnRelease;
    const char* failing;  // "SetValue", "Save" or null
    // 1 when SetNumberValue succeeded, 0 when the object's SetValue failed; saveResult follows the
    // same rule for Save.
    int setResult;
    int saveResult;
    std::vector<std::string> callsAfterSave;  // after the SetValue and the explicit Save
};

class ComponentCaseTest : public HostedObjectTest,
                          public ::testing::WithParamInterface<ComponentCase> {};

TEST_P(ComponentCaseTest, SetsSavesAndReleases)
{
    const ComponentCase& c = GetParam();
    ServerRegistration registration;
    if (c.failing)
        record.Fail(c.failing, kFailure);
    {
        // The inner scope makes the component's release run before the recorded calls are
        // compared.
        SettingsComponent component(c.saveOnRelease);
        // -7 is passed so the record shows that the sign reaches SetValue unchanged ("value=-7").
        EXPECT_EQ(component.SetNumberValue("SteadyWatch:LoadAtStartup", -7), c.setResult);
        EXPECT_EQ(component.Save(), c.saveResult);
    }
    // This prefix holds in every case: a failed SetValue still lets the explicit Save go through,
    // as the setValueFails case shows with saveResult 1.
    std::vector<std::string> expected = {"QueryInterface IOleObject", kHostNames,
                                         "QueryInterface ISettingsStore",
                                         "SetValue SteadyWatch:LoadAtStartup vt=3 value=-7", "Save"};
    expected.insert(expected.end(), c.callsAfterSave.begin(), c.callsAfterSave.end());
    EXPECT_EQ(record.Calls(), expected);
}

// savesOnRelease adds a second Save before "Released". saveFails still saves again on release even
// though the explicit Save returned 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentCaseTest,
    ::testing::Values(
        ComponentCase{"savesOnRelease", 1, nullptr, 1, 1, {"Save", "Released"}},
        ComponentCase{"noSaveOnRelease", 0, nullptr, 1, 1, {"Released"}},
        ComponentCase{"onlyExactlyOneSavesOnRelease", 2, nullptr, 1, 1, {"Released"}},
        ComponentCase{"setValueFails", 1, "SetValue", 0, 1, {"Save", "Released"}},
        ComponentCase{"saveFails", 1, "Save", 1, 0, {"Save", "Released"}}),
    [](const ::testing::TestParamInfo<ComponentCase>& info) { return std::string(info.param.name); });

// ---- ChangeServiceStartType ---------------------------------------------------------------

TEST(ChangeServiceConfigTest, ChangesOnlyTheStartType)
{
    // The service starts disabled so that each of the two changes below moves it to a different
    // start type.
    ScannerService service(SERVICE_DISABLED);
    // ChangeServiceStartType returns 0 on success and a Win32 error code otherwise, as
    // MissingService shows with 1060.
    EXPECT_EQ(ChangeServiceStartType(kScannerService, SERVICE_DEMAND_START), 0u);
    EXPECT_EQ(ScannerStartType(), static_cast<DWORD>(SERVICE_DEMAND_START));
    EXPECT_EQ(ChangeServiceStartType(kScannerService, SERVICE_AUTO_START), 0u);
    EXPECT_EQ(ScannerStartType(), static_cast<DWORD>(SERVICE_AUTO_START));
    // The service type and error control are kept.
    RegValue type = ReadValue(HKEY_LOCAL_MACHINE,
                              std::string("System\\CurrentControlSet\\Services\\") + kScannerService, "Type");
    RegValue errorControl = ReadValue(
        HKEY_LOCAL_MACHINE, std::string("System\\CurrentControlSet\\Services\\") + kScannerService,
        "ErrorControl");
    // Type and ErrorControl must be unchanged after both changes, matching the hooked case where
    // ChangeServiceConfig is seen with SERVICE_NO_CHANGE and nulls for everything but the start
    // type.
    EXPECT_EQ(AsDword(type), static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(AsDword(errorControl), static_cast<DWORD>(SERVICE_ERROR_IGNORE));
}

TEST(ChangeServiceConfigTest, MissingService)
{
    // The service is deleted first, so the code comes from the failed OpenService rather than from
    // the lock.
    DeleteScannerService();
    EXPECT_EQ(ChangeServiceStartType(kScannerService, SERVICE_DEMAND_START),
              static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// The service manager's calls in order, each forwarded to the system unless told to fail.
// Wine lets a second lock of the service database succeed, so a lock held elsewhere is
// injected here.
std::vector<std::string>* g_serviceCalls;
// When set, RecordLock refuses without reaching the system, because Wine would let the lock
// succeed.
bool g_lockFails;
// The last handles opened are kept so RecordLock and RecordClose can tell the manager from the
// service. A failed open stores null.
SC_HANDLE g_manager;
SC_HANDLE g_service;

SC_HANDLE WINAPI RecordOpenManager(LPCSTR machine, LPCSTR database, DWORD access)
{
    // Original() is the function the hook replaced, so the real service manager still does the
    // work.
    g_manager = ImportHook<RecordOpenManager>::Original()(machine, database, access);
    g_serviceCalls->push_back(g_manager ? "OpenSCManager" : "OpenSCManager failed");
    return g_manager;
}

SC_LOCK WINAPI RecordLock(SC_HANDLE manager)
{
    if (g_lockFails) {
        g_serviceCalls->push_back("LockServiceDatabase failed");
        // ERROR_SERVICE_DATABASE_LOCKED is set as the last error; the databaseLocked case expects
        // ChangeServiceStartType to return exactly this code.
        SetLastError(ERROR_SERVICE_DATABASE_LOCKED);
        return nullptr;
    }
    // A lock taken on any handle but the opened manager is recorded differently and would break
    // the expected list.
    g_serviceCalls->push_back(manager == g_manager ? "LockServiceDatabase" : "lock of another handle");
    return ImportHook<RecordLock>::Original()(manager);
}

SC_HANDLE WINAPI RecordOpenService(SC_HANDLE manager, LPCSTR name, DWORD access)
{
    g_service = ImportHook<RecordOpenService>::Original()(manager, name, access);
    // Access must be exactly SERVICE_CHANGE_CONFIG to read "change-config"; any other mask,
    // including a wider one, reads "other access".
    g_serviceCalls->push_back(std::string(g_service ? "OpenService " : "OpenService failed ") + name +
                              (access == SERVICE_CHANGE_CONFIG ? " change-config" : " other access"));
    return g_service;
}

BOOL WINAPI RecordChange(SC_HANDLE service, DWORD type, DWORD start, DWORD errorControl,
                         LPCSTR binary, LPCSTR group, LPDWORD tag, LPCSTR dependencies,
                         LPCSTR account, LPCSTR password, LPCSTR display)
{
    // True only when every field but the start type is SERVICE_NO_CHANGE or null; otherwise " and
    // more" is appended, which no case expects.
    bool onlyStart = type == SERVICE_NO_CHANGE && errorControl == SERVICE_NO_CHANGE && !binary &&
                     !group && !tag && !dependencies && !account && !password && !display;
    // SERVICE_DEMAND_START is 3, giving the expected entry "start=3".
    g_serviceCalls->push_back("ChangeServiceConfig start=" + std::to_string(start) +
                              (onlyStart ? "" : " and more"));
    return ImportHook<RecordChange>::Original()(
        service, type, start, errorControl, binary, group, tag, dependencies, account, password,
        display);
}

BOOL WINAPI RecordUnlock(SC_LOCK lock)
{
    g_serviceCalls->push_back("UnlockServiceDatabase");
    return ImportHook<RecordUnlock>::Original()(lock);
}

BOOL WINAPI RecordClose(SC_HANDLE handle)
{
    // Handles are named by comparing them with the last manager and service opened.
    g_serviceCalls->push_back(handle == g_manager   ? "Close manager"
                              : handle == g_service ? "Close service"
                                                    : "Close other");
    return ImportHook<RecordClose>::Original()(handle);
}

struct ServiceCase {
    const char* name;
    bool service;
    bool lockFails;
    DWORD result;
    std::vector<std::string> calls;
};

class ChangeServiceConfigCaseTest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ChangeServiceConfigCaseTest, ReleasesInReverseOrder)
{
    const ServiceCase& c = GetParam();
    // The service is created only where the case needs it; otherwise it is deleted, so OpenService
    // fails.
    std::unique_ptr<ScannerService> service;
    if (c.service)
        service.reset(new ScannerService(SERVICE_AUTO_START));
    else
        DeleteScannerService();
    std::vector<std::string> calls;
    // The hooks write into this local vector through the global, so each case starts with an empty
    // list.
    g_serviceCalls = &calls;
    g_lockFails = c.lockFails;
    DWORD result;
    {
        // All six hooks exist only inside this block, around the single call being traced.
        ImportHook<RecordOpenManager> openManager("advapi32.dll", "OpenSCManagerA");
        ImportHook<RecordLock> lock("advapi32.dll", "LockServiceDatabase");
        ImportHook<RecordOpenService> openService("advapi32.dll", "OpenServiceA");
        ImportHook<RecordChange> change("advapi32.dll", "ChangeServiceConfigA");
        ImportHook<RecordUnlock> unlock("advapi32.dll", "UnlockServiceDatabase");
        ImportHook<RecordClose> close("advapi32.dll", "CloseServiceHandle");
        // If any hook is missing, the test stops, since the call list would then be incomplete.
        ASSERT_TRUE(openManager.Installed() && lock.Installed() && openService.Installed() &&
                    change.Installed() && unlock.Installed() && close.Installed());
        result = ChangeServiceStartType(kScannerService, SERVICE_DEMAND_START);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(calls, c.calls);
    // The start type moves to demand start only when the call returned 0; otherwise it stays
    // automatic.
    if (c.service) {
        EXPECT_EQ(ScannerStartType(),
                  static_cast<DWORD>(c.result == 0 ? SERVICE_DEMAND_START : SERVICE_AUTO_START));
    }
}

// Release runs in reverse order of acquisition: the service is closed, then the database unlocked,
// then the manager closed. When OpenService fails there is no service close, but the unlock still
// happens. When the lock fails, OpenService is never tried and only the manager is closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeServiceConfigCaseTest,
    ::testing::Values(
        ServiceCase{"changed", true, false, 0,
                    {"OpenSCManager", "LockServiceDatabase", "OpenService QNBWRte change-config",
                     "ChangeServiceConfig start=3", "Close service", "UnlockServiceDatabase",
                     "Close manager"}},
        ServiceCase{"serviceMissing", false, false, ERROR_SERVICE_DOES_NOT_EXIST,
                    {"OpenSCManager", "LockServiceDatabase", "OpenService failed QNBWRte change-config",
                     "UnlockServiceDatabase", "Close manager"}},
        ServiceCase{"databaseLocked", true, true, ERROR_SERVICE_DATABASE_LOCKED,
                    {"OpenSCManager", "LockServiceDatabase failed", "Close manager"}}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

// ---- DisablePreviousScanner ----------------------------------------------------------------

// COM's start and end, recorded in order with the object's calls.
StoreRecord* g_record;
// Counts MessageBoxA calls; every DisablePreviousScanner case expects none in both run modes.
int g_messageBoxes;

// COM's start is appended to the same StoreRecord as the object's calls, so its order relative to
// them is checked too.
HRESULT WINAPI WatchCoInitialize(LPVOID reserved)
{
    g_record->Append("CoInitialize");
    return ImportHook<WatchCoInitialize>::Original()(reserved);
}

void WINAPI WatchCoUninitialize()
{
    g_record->Append("CoUninitialize");
    ImportHook<WatchCoUninitialize>::Original()();
}

// IDOK is returned without showing anything, so a stray box cannot block the test.
int WINAPI CountMessageBox(HWND, LPCSTR, LPCSTR, UINT)
{
    ++g_messageBoxes;
    return IDOK;
}

struct ScannerCase {
    const char* name;
    const char* postInstall;     // lines of [PostInstall]
    bool service;                // "QNBWRte" installed (start type automatic)
    bool registered;             // the settings object registered
    const char* failing;         // a method of the object that fails, or null
    bool stateDenied;            // the "State" key refuses writes
    // 1 when nothing failed or nothing was asked, 0 after any failure.
    int result;
    DWORD startType;             // afterwards; 0xFFFFFFFF: no service
    // Whether the protected "State" value exists after the run.
    bool stateWritten;
    std::vector<std::string> calls;
    // Expected log lines, at most one per case.
    std::vector<std::string> lines;
};

// The two Saves match the component's savesOnRelease list: one explicit Save and one on release.
const std::vector<std::string> kAllCalls = {
    "CoInitialize", "QueryInterface IOleObject", kHostNames, "QueryInterface ISettingsStore",
    kSetValue, "Save", "Save", "Released", "CoUninitialize"};
// The single log line expected for any failure of the settings object, whether it is missing,
// refuses host names or fails a method.
const char kSettingFailed[] = "FAILED::_SetBWOLoadAtStartUp";

// The second parameter is the run mode: 1 names a case "Silent" and 0 names it "Interactive".
class DisablePreviousScannerTest
    : public ::testing::TestWithParam<std::tuple<ScannerCase, int>> {
protected:
    InstallCd install{"Scanner"};
    StoreRecord record;
    ScannerStateCleanup state;
};

TEST_P(DisablePreviousScannerTest, SwitchesTheScannerOffAndLogsOnlyTheFirstFailure)
{
    const ScannerCase& c = std::get<0>(GetParam());
    install.context.runMode = std::get<1>(GetParam());
    // Lines of the settings text end in CRLF; each case supplies the lines of [PostInstall].
    install.WriteSettings(std::string("[PostInstall]\r\n") + c.postInstall);

    std::unique_ptr<ScannerService> service;
    if (c.service)
        service.reset(new ScannerService(SERVICE_AUTO_START));
    else
        DeleteScannerService();
    std::unique_ptr<ServerRegistration> registration;
    if (c.registered)
        registration.reset(new ServerRegistration);
    // Guards against a registration left over from elsewhere, which would change the call list.
    ASSERT_EQ(ClassRegistered(), c.registered);
    if (c.failing)
        record.Fail(c.failing, kFailure);
    if (c.stateDenied) {
        // A value is written first so the key exists before writes to it are denied.
        WriteDword(HKEY_LOCAL_MACHINE, kScannerStateKey, "Other", 1);
        DenyWrites(HKEY_LOCAL_MACHINE, kScannerStateKey);
    }

    int result;
    // The globals are set before the hooks go in, because the hooks write through them.
    g_record = &record;
    g_messageBoxes = 0;
    {
        ImportHook<WatchCoInitialize> initialize("ole32.dll", "CoInitialize");
        ImportHook<WatchCoUninitialize> uninitialize("ole32.dll", "CoUninitialize");
        ImportHook<CountMessageBox> box("user32.dll", "MessageBoxA");
        EXPECT_TRUE(initialize.Installed() && uninitialize.Installed() && box.Installed());
        result = DisablePreviousScanner(install.context);
    }

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ScannerStartType(), c.startType);
    EXPECT_EQ(record.Calls(), c.calls);
    EXPECT_EQ(install.log.Lines(), c.lines);
    EXPECT_EQ(g_messageBoxes, 0);
    // COM is left as it was found: uninitialized on this thread.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();

    RegValue stateValue = ReadScannerState();
    EXPECT_EQ(stateValue.exists, c.stateWritten);
    if (c.stateWritten) {
        // A protected record of a REG_DWORD 0: header, then the enciphered four bytes.
        EXPECT_EQ(stateValue.type, static_cast<DWORD>(REG_BINARY));
        // 36 bytes: a 32-byte header plus the four bytes of the DWORD.
        ASSERT_EQ(stateValue.data.size(), 36u);
        const auto* bytes = reinterpret_cast<const unsigned char*>(stateValue.data.data());
        EXPECT_EQ(stateValue.data.substr(0, 4), "QNRG");
        ProtectedRecordHeader header;
        memcpy(&header, bytes, sizeof(header));
        EXPECT_EQ(header.version, 1u);
        EXPECT_EQ(header.length, 4u);
        EXPECT_EQ(header.valueType, static_cast<uint32_t>(REG_DWORD));
        // The payload is preset to non-zero bytes so that the zero check below proves
        // OpenRegistryRecord wrote them.
        unsigned char payload[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        uint32_t size = sizeof(payload);
        uint32_t valueType = 0;
        // The size goes in as the buffer's capacity and comes back as the number of bytes opened;
        // 0 means success.
        EXPECT_EQ(OpenRegistryRecord(bytes, 36, payload, &size, &valueType), 0);
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(valueType, static_cast<uint32_t>(REG_DWORD));
        // The stored DWORD is 0.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), 4), std::string(4, '\0'));
    }
}

// Order shown by the cases: the service change comes first, then the state value, then the
// settings object. serviceMissing logs 1060 and stops with no COM calls. stateNotWritable has
// already changed the service but makes no COM calls. An unregistered object still has the service
// changed and the state written. A missing or zero DisableBWO does nothing and returns 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisablePreviousScannerTest,
    ::testing::Combine(
        ::testing::Values(
            ScannerCase{"notAsked", "Wait=0\r\n", true, true, nullptr, false, 1,
                        SERVICE_AUTO_START, false, {}, {}},
            ScannerCase{"askedWithZero", "DisableBWO=0\r\n", true, true, nullptr, false, 1,
                        SERVICE_AUTO_START, false, {}, {}},
            ScannerCase{"allWell", "DisableBWO=1\r\n", true, true, nullptr, false, 1,
                        SERVICE_DEMAND_START, true, kAllCalls, {}},
            ScannerCase{"anyNonzeroAsks", "DisableBWO=-3\r\n", true, true, nullptr, false, 1,
                        SERVICE_DEMAND_START, true, kAllCalls, {}},
            ScannerCase{"serviceMissing", "DisableBWO=1\r\n", false, true, nullptr, false, 0,
                        0xFFFFFFFF, false, {}, {"FAILED::_ChangeServiceConfig returned : 1060"}},
            ScannerCase{"stateNotWritable", "DisableBWO=1\r\n", true, true, nullptr, true, 0,
                        SERVICE_DEMAND_START, false, {}, {"FAILED::QnRegWriteValue returned : 5"}},
            ScannerCase{"objectNotRegistered", "DisableBWO=1\r\n", true, false, nullptr, false, 0,
                        SERVICE_DEMAND_START, true, {"CoInitialize", "CoUninitialize"},
                        {kSettingFailed}},
            ScannerCase{"hostNamesRefused", "DisableBWO=1\r\n", true, true, "SetHostNames", false, 0,
                        SERVICE_DEMAND_START, true,
                        {"CoInitialize", "QueryInterface IOleObject", kHostNames, "Released",
                         "CoUninitialize"},
                        {kSettingFailed}},
            ScannerCase{"setValueFails", "DisableBWO=1\r\n", true, true, "SetValue", false, 0,
                        SERVICE_DEMAND_START, true,
                        {"CoInitialize", "QueryInterface IOleObject", kHostNames,
                         "QueryInterface ISettingsStore", kSetValue, "Save", "Released",
                         "CoUninitialize"},
                        {kSettingFailed}},
            ScannerCase{"saveFails", "DisableBWO=1\r\n", true, true, "Save", false, 0,
                        SERVICE_DEMAND_START, true, kAllCalls, {kSettingFailed}}),
        ::testing::Values(1, 0)),
    [](const ::testing::TestParamInfo<std::tuple<ScannerCase, int>>& info) {
        // The suffix is taken from the run mode, so every case appears twice.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == 1 ? "Silent" : "Interactive");
    });

// A thread whose COM the run did not start: CoInitialize fails there (the thread is already in
// the multithreaded apartment), and the run must not end COM that it did not start.
TEST(DisablePreviousScannerComTest, LeavesCOMThatItDidNotStart)
{
    ScannerService service(SERVICE_AUTO_START);
    ServerRegistration registration;
    InstallCd install("ScannerCom");
    StoreRecord record;
    ScannerStateCleanup state;
    install.WriteSettings("[PostInstall]\r\nDisableBWO=1\r\n");
    // The thread joins the multithreaded apartment first. The next line confirms CoInitialize then
    // fails with RPC_E_CHANGED_MODE, the failure the run will meet.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);

    // The result is not checked; only the thread's COM state afterwards matters here.
    DisablePreviousScanner(install.context);

    // Still initialized by this test: a further start only counts up.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE)
        << "the run ended COM on a thread where it had not started it";
    // The two calls balance the successful starts of the test and of the check above; the refused
    // CoInitialize needs none.
    CoUninitialize();
    CoUninitialize();
}

}  // namespace

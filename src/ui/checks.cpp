// PURPOSE: the Windows NT policy, the silent start or the Yes/No question, and the
// administrator check.
#include "ui/checks.h"

#include "base/holder.h"
#include "base/run_context.h"
#include "report/log.h"
#include "resource.h"

namespace {

// Windows 95 and NT 4.0 know only this form of the structure, 148 bytes in size.
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA as Windows 95 and NT 4.0 know it");

bool ReadSystemVersion(OSVERSIONINFOA& version)
{
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExA(&version) != FALSE;
}

// Deletes the progress log of earlier runs: the lines, the counter and the CD directory
// value all live in the product key's "Installer" subkey. When the key cannot be opened or
// deleted the log simply goes on where it stood.
void DeletePreviousLog(const RunContext& context)
{
    KeyHolder product;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, context.productKey, 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, product.Receive(),
                        nullptr) == ERROR_SUCCESS)
        RegDeleteKeyA(product.Get(), "Installer");
}

}  // namespace

int CheckNtPolicyAndConfirm(RunContext& context)
{
    OSVERSIONINFOA version;
    // Without a version there is nothing to enforce and no reason to stop the run.
    if (!ReadSystemVersion(version))
        return 1;

    // Windows NT 4.0 and earlier only when the settings allow them; Windows 2000 and later,
    // and Windows 95, 98 and Me, always pass.
    if (!context.allowNT && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
        version.dwMajorVersion <= 4) {
        ReportText(context, context.ntMessage);
        return 0;
    }

    if (context.runMode == 1) {
        DeletePreviousLog(context);
        LogMessage(context, IDS_SILENT_START);
        return 1;
    }

    if (!context.confirmText[0])
        return 1;

    int answer = MessageBoxA(nullptr, context.confirmText, context.caption,
                             MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST);
    if (answer != IDYES)
        return 0;
    DeletePreviousLog(context);
    return 1;
}

int CheckAdministrator(RunContext& context)
{
    OSVERSIONINFOA version;
    if (!ReadSystemVersion(version)) {
        ReportText(context, context.nonAdminText);
        return 0;
    }
    // Windows 95, 98 and Me have no users with rights of their own to check.
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 1;

    int member = IsAdministratorsMember(context);
    if (!member)
        ReportText(context, context.nonAdminText);
    return member;
}

int GroupListContains(const TOKEN_GROUPS& groups, PSID sid)
{
    for (DWORD i = 0; i < groups.GroupCount; ++i) {
        if (EqualSid(groups.Groups[i].Sid, sid))
            return 1;
    }
    return 0;
}

int IsAdministratorsMember(const RunContext& context)
{
    // Declared in this order so that they are released in the reverse one: the SID, the
    // group list, the token.
    HandleHolder token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) {
        LogMessage(context, IDS_NON_ADMIN_USER);
        return 0;
    }

    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), TokenGroups, nullptr, 0, &size) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        LogMessage(context, IDS_NON_ADMIN_USER);
        return 0;
    }

    GlobalHolder block(GlobalAlloc(GPTR, size));
    if (!block.Valid()) {
        LogMessage(context, IDS_NON_ADMIN_USER);
        return 0;
    }
    if (!GetTokenInformation(token.Get(), TokenGroups, block.Get(), size, &size)) {
        LogMessage(context, IDS_NON_ADMIN_USER);
        return 0;
    }

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    SidHolder administrators;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  administrators.Receive())) {
        LogMessage(context, IDS_NON_ADMIN_USER);
        return 0;
    }

    // A GPTR block is fixed memory: its handle is its address.
    return GroupListContains(*static_cast<const TOKEN_GROUPS*>(block.Get()),
                             administrators.Get());
}

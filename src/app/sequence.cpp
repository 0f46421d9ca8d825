// PURPOSE: the pre-install sequence. Each step is one call into its subsystem; the steps
// decide whether the run goes on, the sequence decides what a stop logs and the exit code.
#include "app/sequence.h"

#include "actions/delete_values.h"
#include "actions/install_steps.h"
#include "actions/previous_scanner.h"
#include "base/holder.h"
#include "base/run_context.h"
#include "report/log.h"
#include "resource.h"
#include "settings/install_settings.h"
#include "settings/settings_copy.h"
#include "ui/agreement.h"
#include "ui/checks.h"

namespace {

// A stop after a logged text always ends the run with exit code 0.
UINT StopAfter(const RunContext& context, UINT id)
{
    LogMessage(context, id);
    return 0;
}

UINT RunSteps(RunContext& context)
{
    if (!LoadInstallSettings(context))
        return StopAfter(context, IDS_INIT_FAILED);

    if (!CheckNtPolicyAndConfirm(context))
        return StopAfter(context, IDS_CANCELLED);

    if (context.showAgreement) {
        char agreementFile[kTextSlotSize];
        CopyText(agreementFile, kTextSlotSize, context.agreementFile);
        // Only the Decline button stops the run; a dialog that cannot be shown does not.
        if (ShowAgreementDialog(agreementFile, nullptr) == IDC_DECLINE)
            return StopAfter(context, IDS_AGREEMENT_DECLINED);
    }

    if (!CheckAdministrator(context))
        return StopAfter(context, IDS_NOT_ADMINISTRATOR);

    RegisterCdDirectory(context);
    ImportRegistryScript(context);
    if (!LaunchInstaller(context)) {
        ReportMessage(context, IDS_PREINSTALL_FAILED);
        return 0;
    }

    // Settled here, before the post-install actions; nothing after this changes it.
    UINT exitCode = ShouldWaitForInstaller(context) == 1 ? context.exitCode : 0;

    RunPostInstallActions(context);
    LogMessage(context, IDS_PREINSTALL_SUCCEEDED);
    return exitCode;
}

}  // namespace

int RunPostInstallActions(RunContext& context)
{
    DeleteListedRegistryValues(context);
    return DisablePreviousScanner(context);
}

UINT RunPreInstall()
{
    RunContext context;
    FindOwnDirectory(context);
    MakeSettingsCopy(context);

    UINT exitCode;
    HandleHolder mutex(CreateMutexA(nullptr, TRUE, SETUP_MUTEX_NAME));
    // Without a handle the run goes on unguarded; an existing mutex means another copy.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS)
        exitCode = 1;
    else
        exitCode = RunSteps(context);

    // On every path: the mutex is closed (not released first), the settings copy deleted.
    mutex.Reset();
    DeleteSettingsCopy(context);
    return exitCode;
}

// PURPOSE: the Windows NT policy, the silent start or the Yes/No question, and the
// administrator check.
#include "ui/checks.h"

#include "app/run_context.h"

int CheckNtPolicyAndConfirm(RunContext&)
{
    return 1;
}

int CheckAdministrator(RunContext&)
{
    return 1;
}

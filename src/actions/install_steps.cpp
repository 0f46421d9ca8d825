// PURPOSE: the install steps: the CD directory value, the registry script, the installer.
#include "actions/install_steps.h"

#include "app/run_context.h"

int RegisterCdDirectory(RunContext&)
{
    return 1;
}

int ImportRegistryScript(RunContext&)
{
    return 1;
}

int LaunchInstaller(RunContext&)
{
    return 1;
}

int ShouldWaitForInstaller(RunContext&)
{
    return 0;
}

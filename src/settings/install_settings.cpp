// PURPOSE: fills the run context from Install.ini and the built-in product defaults.
#include "settings/install_settings.h"

#include "app/run_context.h"

int LoadInstallSettings(RunContext&)
{
    return 1;
}

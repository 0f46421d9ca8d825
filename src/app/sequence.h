// PURPOSE: the pre-install sequence: the whole run, one pass from top to bottom.
#ifndef SETUP_APP_SEQUENCE_H
#define SETUP_APP_SEQUENCE_H

#include <windows.h>

struct RunContext;

// Name of the mutex that keeps a second copy from running at the same time.
#define SETUP_MUTEX_NAME "{1509656B-4335-47a0-ABAC-E0C5A66D3BD5}"

// Runs every step and returns the process's exit code: 0, 1 when another copy is running,
// or the installer's exit code when the settings ask to wait for it.
UINT RunPreInstall();

// The registry value removal, then the previous scanner; always both, in this order.
int RunPostInstallActions(RunContext& context);

#endif

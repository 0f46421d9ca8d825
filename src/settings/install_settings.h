// PURPOSE: fills the run context from Install.ini and the built-in product defaults.
#ifndef SETUP_SETTINGS_INSTALL_SETTINGS_H
#define SETUP_SETTINGS_INSTALL_SETTINGS_H

struct RunContext;

// 1 when the run context is filled; 0 when the settings file is missing or names no valid
// product code, after the failure has been reported.
int LoadInstallSettings(RunContext& context);

#endif

// PURPOSE: the install steps: the CD directory value, the registry script, the installer.
#ifndef SETUP_ACTIONS_INSTALL_STEPS_H
#define SETUP_ACTIONS_INSTALL_STEPS_H

struct RunContext;

int RegisterCdDirectory(RunContext& context);
int ImportRegistryScript(RunContext& context);
// 1 when started (and waited for when asked), or nothing to start; 0 when not started.
int LaunchInstaller(RunContext& context);
// 1 when [PostInstall] Wait reads as the number 1.
int ShouldWaitForInstaller(RunContext& context);

#endif

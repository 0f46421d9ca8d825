// PURPOSE: the install steps: the CD directory value, the registry script, the installer.
#ifndef SETUP_ACTIONS_INSTALL_STEPS_H
#define SETUP_ACTIONS_INSTALL_STEPS_H

#include <windows.h>

struct RunContext;

// Writes cdDir as the value cdDirValueName under HKLM\<logKeyPath> and resets the log
// counter to 0, so the next log line is number 1. 1 when both values were written, 0 when a
// step failed (logged).
int RegisterCdDirectory(RunContext& context);
// Writes one value under key (the length goes to the system unchanged). 1 when written; 0
// at once, logging nothing, without a key; 0 after logging "Error (36) setting the key
// value :  <name>" when the system refuses the write.
int SetLoggedValue(const RunContext& context, HKEY key, const char* name, const void* data,
                   DWORD type, DWORD length);
// Starts "regedit /s <cdDir>\<regScript>" and does not wait. 1 when regScript is empty or
// the registry editor was started, 0 when it was not.
int ImportRegistryScript(RunContext& context);
// Starts <cdDir>\<installerCommand> and waits for it when [PostInstall] Wait is 1. 1 when
// started (and waited for when asked), or nothing to start; 0 when not started.
int LaunchInstaller(RunContext& context);
// 1 when [PostInstall] Wait reads as the number 1.
int ShouldWaitForInstaller(RunContext& context);

#endif

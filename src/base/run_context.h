// PURPOSE: the one record of a run: the settings, the program's own directory, the
// temporary settings copy, the texts of all messages and the installer's exit code. Plain
// data: it owns nothing that must be closed. It lives in the entry point's frame and is
// never copied.
#ifndef SETUP_BASE_RUN_CONTEXT_H
#define SETUP_BASE_RUN_CONTEXT_H

#include <windows.h>

#include "base/text.h"

struct RunContext {
    int productCode;          // "prdcode"; index into the product defaults
    int runMode;              // 1 = silent run, anything else interactive
    int showAgreement;        // nonzero: show the agreement dialog
    int allowNT;              // nonzero: Windows NT 4.0 and earlier are allowed

    char logKeyPath[kTextSlotSize];        // HKLM\<productKey>\Installer; empty until loaded
    char cdDir[kTextSlotSize];             // own directory, short form, no trailing backslash
    char settingsCopyPath[kTextSlotSize];  // temporary copy of Install.ini, or Install.ini itself
    char productKey[kTextSlotSize];
    char installerCommand[kTextSlotSize];  // relative to cdDir
    char regScript[kTextSlotSize];         // relative to cdDir; empty: none
    char logCountName[kTextSlotSize];      // "PreinstCount"
    char cdDirValueName[kTextSlotSize];
    char agreementFile[kTextSlotSize];
    char ntMessage[kTextSlotSize];
    char caption[kTextSlotSize];
    char confirmText[kTextSlotSize];       // empty: no question
    char nonAdminText[kTextSlotSize];

    DWORD exitCode;           // exit code of an installer that was waited for

    // All zero, but the counter's name.
    RunContext();

    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;
};

// Sets cdDir: the directory of the running program, in short form where the system gives
// one, without a trailing backslash.
void FindOwnDirectory(RunContext& context);

#endif

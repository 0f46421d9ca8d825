// PURPOSE: the one record of a run: the settings, the program's own directory, the
// temporary settings copy, the texts of all messages, the current registry key and the
// installer's exit code. It lives in the entry point's frame and is never copied.
#ifndef SETUP_APP_RUN_CONTEXT_H
#define SETUP_APP_RUN_CONTEXT_H

#include <windows.h>

#include "app/text.h"

struct RunContext {
    HKEY currentKey;          // owned; null when no key is current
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

    // Finds the own directory and makes the temporary copy of Install.ini. Never fails and
    // reports nothing: a missing Install.ini is found out when the settings are loaded.
    RunContext();

    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    void FindOwnDirectory();
    // Deletes the temporary copy, never Install.ini itself.
    void DeleteSettingsCopy();

    // Both return 1 when the key is open and current (the previous one closed), 0 when not
    // (the previous current key stays open and current).
    int OpenCurrentKey(HKEY root, const char* path);
    int CreateCurrentKey(HKEY root, const char* path);
    void CloseCurrentKey();
    int DeleteCurrentSubkey(const char* name);
    // Logs its own failure; 0 at once without a current key.
    int SetCurrentValue(const char* name, const void* data, DWORD type, DWORD length);

private:
    void MakeSettingsCopy();
    void BuildSettingsSourcePath(char* path, int size) const;
    void MakeCurrent(HKEY key);
};

#endif

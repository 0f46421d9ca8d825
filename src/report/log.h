// PURPOSE: the progress log in the registry and the error reports. The log keeps no state
// in memory: the counter is read afresh for every line, and each line opens and closes the
// key. Nothing here fails toward its caller.
#ifndef SETUP_REPORT_LOG_H
#define SETUP_REPORT_LOG_H

#include <windows.h>

struct RunContext;

// Appends text as the next "PreinstLog#nnnn" line under HKLM\<logKeyPath>. Dropped while
// logKeyPath is still empty (before the settings are loaded): the log never writes into
// the root of HKEY_LOCAL_MACHINE.
void LogText(const RunContext& context, const char* text);
void LogMessage(const RunContext& context, UINT id);

// Logs the text, then, outside silent mode, shows it in an error box.
void ReportText(const RunContext& context, const char* text);
void ReportMessage(const RunContext& context, UINT id);

#endif

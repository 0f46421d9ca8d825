// PURPOSE: starting a program from the CD: the log line, the process without a console
// window, and the optional wait for its exit code.
#ifndef SETUP_ACTIONS_LAUNCHER_H
#define SETUP_ACTIONS_LAUNCHER_H

#include <windows.h>

struct RunContext;

// Logs "Launching program :  <commandLine>" and starts commandLine (writable, as
// CreateProcessA requires). With applicationName the program started is that file and the
// command line only its arguments; without it the system searches for the program. When
// wait is exactly 1, blocks until the program ends and stores its exit code in exitCode (1
// when the code cannot be read). 1 when started, 0 when not (line 41 logged).
int LaunchProgram(RunContext& context, char* commandLine, int wait,
                  const char* applicationName = nullptr);

// Fills path (capacity bytes) with the full path of the system's registry editor:
// regedit.exe of the system directory when one lies there, else that of the Windows
// directory. 1 when a path was built; 0, with path empty, when the system names neither
// directory.
int FindRegistryEditor(char* path, int capacity);

#endif

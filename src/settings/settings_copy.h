// PURPOSE: the temporary copy of Install.ini that the whole run reads its settings from.
#ifndef SETUP_SETTINGS_SETTINGS_COPY_H
#define SETUP_SETTINGS_SETTINGS_COPY_H

struct RunContext;

// Copies Install.ini beside the program (cdDir) to a new temporary file and sets
// settingsCopyPath to it. When there is no copy (no Install.ini, or the temporary folder
// cannot be written), settingsCopyPath names Install.ini itself and nothing is left in the
// temporary folder. Never fails and reports nothing: a missing Install.ini is found out
// when the settings are loaded.
void MakeSettingsCopy(RunContext& context);
// Deletes the temporary copy, never Install.ini itself.
void DeleteSettingsCopy(const RunContext& context);

#endif

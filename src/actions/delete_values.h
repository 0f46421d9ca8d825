// PURPOSE: deletes the registry values that the DelReg sections of the settings list.
#ifndef SETUP_ACTIONS_DELETE_VALUES_H
#define SETUP_ACTIONS_DELETE_VALUES_H

struct RunContext;

// Works through the sections that [PostInstall] DelReg names (separated by blanks and/or
// commas), deleting in each the values Reg_<Count> down to Reg_1 under hkey\RegPath. Only
// values, never keys. Only the Reg_<n> entries a section holds are read, so a huge Count
// costs nothing; a section whose entry names do not fit the list read is reported (string
// 53 and its name) and passed over. 1 when the list was worked through or there is none; 0 when it
// stopped at a section with a positive Count but no hkey or RegPath (string 50 reported).
int DeleteListedRegistryValues(RunContext& context);

#endif

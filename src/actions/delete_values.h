// PURPOSE: deletes the registry values that the DelReg sections of the settings list.
#ifndef SETUP_ACTIONS_DELETE_VALUES_H
#define SETUP_ACTIONS_DELETE_VALUES_H

struct RunContext;

int DeleteListedRegistryValues(RunContext& context);

#endif

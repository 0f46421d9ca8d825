// PURPOSE: deletes the registry values that the DelReg sections of the settings list.
#include "actions/delete_values.h"

#include "app/run_context.h"

int DeleteListedRegistryValues(RunContext&)
{
    return 1;
}

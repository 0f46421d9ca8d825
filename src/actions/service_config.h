// PURPOSE: changing the start type of an installed service, nothing else of it.
#ifndef SETUP_ACTIONS_SERVICE_CONFIG_H
#define SETUP_ACTIONS_SERVICE_CONFIG_H

#include <windows.h>

// Sets the start type of the service of that name on the local machine, with the service
// database locked meanwhile; the service type and error control stay. 0 when changed,
// else the system's error code (1060 for a service that is not installed, 1055 while
// another process holds the database lock; Windows 95, 98 and Me have no service manager
// and give theirs).
DWORD ChangeServiceStartType(const char* serviceName, DWORD startType);

#endif

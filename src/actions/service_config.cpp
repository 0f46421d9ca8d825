// PURPOSE: changing the start type of an installed service, nothing else of it.
#include "actions/service_config.h"

#include "base/holder.h"

DWORD ChangeServiceStartType(const char* serviceName, DWORD startType)
{
    ServiceHolder manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return GetLastError();
    // Held until the holders unwind: the service, then the lock, then the manager.
    ServiceLockHolder lock(LockServiceDatabase(manager.Get()));
    if (!lock)
        return GetLastError();
    ServiceHolder service(OpenServiceA(manager.Get(), serviceName, SERVICE_CHANGE_CONFIG));
    if (!service)
        return GetLastError();
    if (!ChangeServiceConfigA(service.Get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        return GetLastError();
    return ERROR_SUCCESS;
}

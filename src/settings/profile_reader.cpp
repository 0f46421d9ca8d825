// PURPOSE: reads single entries of the settings file, plain or protected alike.
#include "settings/profile_reader.h"

#include "app/run_context.h"

bool ReadSettingText(const RunContext&, const char*, const char*, char* buffer, int capacity)
{
    if (buffer && capacity > 0)
        ZeroMemory(buffer, capacity);
    return false;
}

bool ReadSettingNumber(const RunContext&, const char*, const char*, int* value)
{
    if (value)
        *value = 0;
    return false;
}

// PURPOSE: reads single entries of the settings file, plain or protected alike.
#ifndef SETUP_SETTINGS_PROFILE_READER_H
#define SETUP_SETTINGS_PROFILE_READER_H

#include <windows.h>

struct RunContext;

// True when a non-empty plain value or a sound protected value was read; the text is
// zero-terminated within buffer.
bool ReadSettingText(const RunContext& context, const char* section, const char* name,
                     char* buffer, int capacity);
// True when a value was read; on false, *value is 0.
bool ReadSettingNumber(const RunContext& context, const char* section, const char* name,
                       int* value);

#endif

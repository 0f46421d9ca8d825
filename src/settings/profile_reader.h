// PURPOSE: reads single entries of the settings file, plain or protected alike, so that no
// caller needs to know which form an entry has. Every read goes to the file through the
// system's private-profile functions; nothing is cached.
#ifndef SETUP_SETTINGS_PROFILE_READER_H
#define SETUP_SETTINGS_PROFILE_READER_H

#include <windows.h>

struct RunContext;

// Reads entry `name` of `section` in the INI file `fileName`. Without buffer it is a size
// query. size is in/out: in, the capacity of buffer; out, the entry's size. valueType and
// enciphered are optional. An entry without a header entry is plain text, of size 5120 for
// a size query. Returns 0; 1 without size; 6 without section; 8 when buffer is smaller than
// the entry (or than the 4 bytes of a number); 13, 234 or 6001 for a protected entry that
// fails its checks; else the system's code after a profile function returned 0.
DWORD ReadProfileEntry(const char* section, const char* name, DWORD* valueType, void* buffer,
                       DWORD* size, const char* fileName, DWORD* enciphered);

// Reads a text setting from the settings copy. True when a non-empty plain value or a sound
// protected value was read; the text is then zero-terminated within buffer (cut to
// capacity - 1 bytes). On false the buffer is cleared.
bool ReadSettingText(const RunContext& context, const char* section, const char* name,
                     char* buffer, int capacity);

// Reads a number setting from the settings copy (a protected number is stored as its
// decimal text). True when a value was read; on false, *value is 0.
bool ReadSettingNumber(const RunContext& context, const char* section, const char* name,
                       int* value);

// A decimal number as the settings store it: leading blanks and a sign allowed, conversion
// stops at the first other character, no digits gives 0.
int ParseDecimal(const char* text);

#endif

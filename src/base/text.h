// PURPOSE: bounded texts. Every text the program builds or copies goes through these, so
// that no caller writes past a 260-byte slot: wsprintfA takes no size at all.
#ifndef SETUP_BASE_TEXT_H
#define SETUP_BASE_TEXT_H

#include <windows.h>

#include "base/install_format.h"

// A text slot: a zero-terminated ANSI text of at most 259 bytes.
const int kTextSlotSize = static_cast<int>(kSettingSlotSize);

// Formats into a 1,025-byte scratch buffer (wsprintfA writes at most 1,024 characters),
// then copies into dest, cut to destSize - 1 bytes and always terminated.
void FormatText(char* dest, int destSize, const char* format, ...);

// Copies source into dest, cut to destSize - 1 bytes and always terminated.
void CopyText(char* dest, int destSize, const char* source);

// Clears dest and loads string-table text id of this program into it, cut to fit.
// Returns the length loaded (0 when the id has no text).
int LoadTableText(UINT id, char* dest, int destSize);

// The last backslash of text that is a real separator in the given ANSI code page (a DBCS
// trail byte equal to 0x5C is not one), or null when there is none.
char* FindLastBackslash(char* text, UINT codePage);

#endif

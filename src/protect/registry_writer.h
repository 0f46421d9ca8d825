// PURPOSE: writing one registry value, plain or sealed as a protected record, creating its
// key and any missing keys on the path. Windows only.
#ifndef SETUP_PROTECT_REGISTRY_WRITER_H
#define SETUP_PROTECT_REGISTRY_WRITER_H

#include <windows.h>

// Options of QnRegWriteValue.
enum { ProtectValue = 1 };  // store the data as a protected record of type REG_BINARY

// Writes valueName below root\subkeyPath. Without ProtectValue the data is stored as given,
// with type valueType; with it, the data is sealed into a protected record (valueType kept
// inside) and stored as REG_BINARY of dataSize + 32 bytes.
// Returns 0, or:
//   534 (ERROR_ARITHMETIC_OVERFLOW)  ProtectValue with dataSize + 32 beyond 32 bits; nothing
//                                    done, the key not even created
//   the code of RegCreateKeyExA      the key could not be created or opened; nothing done
//   87 (ERROR_INVALID_PARAMETER)     ProtectValue with no data or dataSize 0
//   8 (ERROR_NOT_ENOUGH_MEMORY)      no heap buffer for a record over 500 bytes
//   6000 (ERROR_ENCRYPTION_FAILED)   the record could not be sealed
//   the code of RegSetValueExA       the value could not be written
// After 87, 8, 6000 or a failed write the key exists (it is created first) but the value was
// not written.
DWORD QnRegWriteValue(HKEY root, const char* subkeyPath, const char* valueName, DWORD valueType,
                      const void* data, DWORD dataSize, DWORD options);

#endif

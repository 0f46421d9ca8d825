// PURPOSE: a progress log key read straight from the registry of this machine, in the view where
// the 32-bit setup.exe writes it, into the form of a registry export.
#ifndef PREINST_LIVE_REGISTRY_H
#define PREINST_LIVE_REGISTRY_H

#include <string>

#include "reg_export.h"

namespace preinst {

// Reads the key HKEY_LOCAL_MACHINE\<path> (`path` in UTF-8, below the root) and its values in
// the 32-bit view of the registry (on 64-bit Windows, HKLM\Software\WOW6432Node\...) into `out`,
// as one key whose strings are UTF-16LE. False with `error` set when the key cannot be opened or
// read, and everywhere but on Windows; `missing` then tells whether it does not exist.
bool ReadLiveKey(const std::string& path, RegExport* out, std::string* error, bool* missing);

}  // namespace preinst

#endif

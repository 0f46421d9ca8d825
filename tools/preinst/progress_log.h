// PURPOSE: printing the progress log that setup keeps under HKLM\<product key>\Installer, from
// the keys of a registry export (or of the registry itself, read into the same form).
#ifndef PREINST_PROGRESS_LOG_H
#define PREINST_PROGRESS_LOG_H

#include <ostream>

#include "reg_export.h"

namespace preinst {

// Prints the log of every key of `file` that holds one (a PreinstCount or PreinstLog# value),
// texts of a REGEDIT4 file read in `codePage`. False when no key holds a log.
bool PrintProgressLogs(const RegExport& file, unsigned codePage, std::ostream& out);

}  // namespace preinst

#endif

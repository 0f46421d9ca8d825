// PURPOSE: whole-file reads and the atomic replacement of a file.
#ifndef PREINST_FILE_IO_H
#define PREINST_FILE_IO_H

#include <string>

namespace preinst {

// Reads the whole file. False with `error` set when it cannot be read; `missing` (optional)
// then tells whether it does not exist at all.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   bool* missing = nullptr);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so that a run that is
// interrupted leaves either the old file or the new one, whole. On failure the temporary file
// is removed and `path` is untouched.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace preinst

#endif

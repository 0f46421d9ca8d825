// PURPOSE: whole-file reads and the atomic replacement of a file.
#ifndef PREINST_FILE_IO_H
#define PREINST_FILE_IO_H

#include <filesystem>
#include <string>

namespace preinst {

// The path of a file named in UTF-8 (on Windows the command line is taken as UTF-8, so every
// name the tool is given is; elsewhere names are bytes and stay as they are).
std::filesystem::path PathOf(const std::string& path);

// The file a path ends at after following its symbolic links; the path itself when it is none.
std::string LinkTarget(const std::string& path);

// Reads the whole file. False with `error` set when it cannot be read; `missing` (optional)
// then tells whether it does not exist at all.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                   bool* missing = nullptr);

// Writes `bytes` to a new file beside `path` and renames it over `path`, so that a run that is
// interrupted leaves either the old file or the new one, whole. A symbolic link is followed:
// the new file replaces its target and the link stays. On failure the temporary file
// is removed and `path` is untouched.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace preinst

#endif

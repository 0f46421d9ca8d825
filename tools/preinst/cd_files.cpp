// PURPOSE: finding files on a CD folder (see cd_files.h).
#include "cd_files.h"

#include "code_page.h"
#include "file_io.h"

namespace preinst {

namespace fs = std::filesystem;

// Returns the first entry of the listing that matches, so with two names that differ only in case
// the listing order decides. If the folder cannot be listed, the error-code iterator starts at its
// end, and false comes back with *error set.
bool FindInFolder(const fs::path& folder, const std::string& name, std::string* found,
                  std::error_code* error)
{
    for (const fs::directory_entry& item : fs::directory_iterator(folder, *error)) {
        const std::string candidate = item.path().filename().u8string();
        if (SameFileName(candidate, name)) {
            *found = candidate;
            return true;
        }
    }
    return false;
}

bool ExistsOnCd(const fs::path& root, const std::string& relative)
{
    fs::path at = root;
    std::string rest = relative;
    // Both separators become /, so the path can be split on one character.
    for (char& c : rest) {
        if (c == '\\')
            c = '/';
    }
    size_t p = 0;
    // The <= lets the part after the last separator be read; p moves past the end once no / is
    // left. "a//b" gives a, then an empty part that is skipped, then b.
    while (p <= rest.size()) {
        size_t end = rest.find('/', p);
        std::string part = rest.substr(p, end == std::string::npos ? std::string::npos : end - p);
        p = end == std::string::npos ? rest.size() + 1 : end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            at = at.parent_path();
            continue;
        }
        std::error_code error;
        std::string name;
        if (!FindInFolder(at, part, &name, &error))
            return false;
        at /= fs::u8path(name);
    }
    std::error_code error;
    // The last part must be a regular file; a folder of that name gives false.
    return fs::is_regular_file(at, error);
}

// The settings file the user means: CD (a folder, whose Install.ini is found in any letter
// case) or CD's Install.ini itself.

bool LocateSettings(const std::string& given, const char* command, SettingsFile* file,
                    std::ostream& err)
{
    const fs::path path = PathOf(given);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status)) {
        // A bare file name has no parent, so the root becomes the current folder.
        file->root = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        file->shown = given;
        file->present = true;
        return true;
    }
    if (!fs::is_directory(status)) {
        err << "preinst " << command << ": " << given
            << " is neither a CD folder nor an Install.ini\n";
        return false;
    }
    file->root = path;
    std::string name;
    file->present = FindInFolder(path, "Install.ini", &name, &error);
    if (error) {
        err << "preinst lint: cannot list " << given << ": " << error.message() << "\n";
        return false;
    }
    // A separator is added only when the folder as given does not end in one. On Windows a drive
    // such as D: gets none, and / is used when the user wrote / elsewhere, otherwise \.
    const char last = given.empty() ? '/' : given.back();
#ifdef _WIN32
    const char* separator = last == '/' || last == '\\' || last == ':' ? ""
        : given.find('/') != std::string::npos                         ? "/"
                                                                       : "\\";
#else
    const char* separator = last == '/' ? "" : "/";
#endif
    file->shown = given + separator + (file->present ? name : std::string("Install.ini"));
    return true;
}

}  // namespace preinst

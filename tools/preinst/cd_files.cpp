// PURPOSE: finding files on a CD folder (see cd_files.h).
#include "cd_files.h"

#include "code_page.h"

namespace preinst {

namespace fs = std::filesystem;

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
    for (char& c : rest) {
        if (c == '\\')
            c = '/';
    }
    size_t p = 0;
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
    return fs::is_regular_file(at, error);
}

}  // namespace preinst

#include "base/new_file.h"

namespace tavelin {

// The wide name: a narrow one would be read in the ANSI code page.
std::FILE* CreateNewFile(const std::filesystem::path& path) {
    return ::_wfopen(path.c_str(), L"wbx");
}

}  // namespace tavelin

#include "encoder/owner_only_file.h"

namespace roomcard {

std::FILE* openOwnerOnlyFile(const std::filesystem::path& path) {
    // A new file takes the access list of its folder, which Windows gives to the user's own
    // folders and the program's working folder; there is no mode to narrow.
    return _wfopen(path.wstring().c_str(), L"wb");
}

}  // namespace roomcard

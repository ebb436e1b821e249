#include "service/api/journal_folder.h"

#include <stdexcept>
#include <string>

namespace roomcard {

void prepareJournalFolder(const std::filesystem::path& directory, const std::filesystem::path&) {
    // The data folder's own access list keeps others out; the files inherit it.
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        throw std::runtime_error("card journal " + directory.string() + ": " + ec.message());
    }
}

}  // namespace roomcard

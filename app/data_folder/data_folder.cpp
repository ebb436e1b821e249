#include "app/data_folder/data_folder.h"

#include <system_error>

namespace roomcard {

std::filesystem::path makeDataFolder(DataScope scope) {
    const std::filesystem::path folder = dataFolder(scope);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string workInDataFolder(DataScope scope) {
    try {
        std::filesystem::current_path(makeDataFolder(scope));
        return {};
    } catch (const std::system_error& e) {
        std::error_code ignored;
        return std::string("cannot work in the data folder: ") + e.what() + "; files go to " +
               std::filesystem::current_path(ignored).string();
    }
}

}  // namespace roomcard

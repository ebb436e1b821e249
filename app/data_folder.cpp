#include "app/data_folder.h"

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
    } catch (const std::filesystem::filesystem_error& e) {
        const std::filesystem::path folder = e.path1().empty() ? dataFolder(scope) : e.path1();
        return "cannot work in " + folder.string() + ": " + e.code().message() + "; files go to " +
               std::filesystem::current_path().string();
    }
}

}  // namespace roomcard

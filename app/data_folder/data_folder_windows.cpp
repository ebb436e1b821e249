#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include <system_error>

#include "app/data_folder/data_folder.h"

namespace roomcard {

std::filesystem::path dataFolder(DataScope scope) {
    // The known folders, not environment variables: a service's environment may lack them.
    PWSTR base = nullptr;
    const HRESULT result =
        ::SHGetKnownFolderPath(scope == DataScope::machine ? FOLDERID_ProgramData : FOLDERID_LocalAppData,
                               KF_FLAG_DEFAULT, nullptr, &base);
    if (FAILED(result)) {
        ::CoTaskMemFree(base);
        throw std::system_error(static_cast<int>(result), std::system_category(),
                                scope == DataScope::machine ? "ProgramData" : "LocalAppData");
    }
    std::filesystem::path folder(base);
    ::CoTaskMemFree(base);
    return folder / L"RoomCard Bridge";
}

}  // namespace roomcard

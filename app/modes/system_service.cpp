#include <exception>
#include <iostream>

#include "app/modes/system_service.h"
#include "app/settings/form_storage.h"
#include "app/settings/settings_key.h"

namespace roomcard {

int storeMachineStartOptions(const StartOptions& start) {
    if (!start.comNumber || start.headless || start.workInDataFolder) {
        std::cerr
            << "roomcard-bridge: --machine stores the service's settings: give it with --com N, --listen, "
               "--allow or --credentials alone\n";
        return 2;
    }
    try {
        const auto key = machineSettingsKey();
        FormStorage::storeComNumber(*key, *start.comNumber);
        std::cout << "COM" << *start.comNumber << " stored in " << key->location()
                  << ". Restart the service for the change to take effect.\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace roomcard

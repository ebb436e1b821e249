// encoder-sim: a room-card encoder on a pseudo-terminal, for running the bridge without one.

#include <signal.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/encoder_sim_core.h"
#include "tools/encoder_sim_options.h"

int main(int argc, char** argv) {
    using namespace roomcard;
    SimCommandLine commandLine;
    try {
        commandLine = parseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "encoder-sim: " << e.what() << '\n';
        return 2;
    }
    if (commandLine.help) {
        std::cout << simUsage();
        return 0;
    }
    // The signals are blocked before the simulator's thread starts, so that only sigwait()
    // below takes them and the simulator is torn down (its link removed) on this thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        EncoderSim sim(commandLine.options, [](const std::string& line) { std::cout << line << std::endl; });
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::cout << "stopping, removing " << sim.linkPath().string() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "encoder-sim: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

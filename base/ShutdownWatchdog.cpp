#include "base/ShutdownWatchdog.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace kestrova {

void StartShutdownWatchdog(std::chrono::milliseconds delay)
{
    static std::atomic_bool started{false};
    if (started.exchange(true)) return; // the first request sets the deadline
    std::thread([delay] {
        std::this_thread::sleep_for(delay);
        std::_Exit(0);
    }).detach();
}

} // namespace kestrova

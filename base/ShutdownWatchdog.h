#pragma once

#include <chrono>

namespace kestrova {

// The shutdown timer (`appkiller`): once termination has been asked for, the process
// ends itself with exit code 0 after `delay` if it has not ended by then, whatever the
// user-interface thread is doing (a hung engine, a hung destructor).
void StartShutdownWatchdog(std::chrono::milliseconds delay = std::chrono::milliseconds(2000));

} // namespace kestrova

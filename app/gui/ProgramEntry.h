#pragma once

namespace kestrova {

// The program entry of the windowed program: splash, log window, main window (which runs
// the start-up sequence), the secondary windows, then the message loop.
int RunProgram(int argc, char** argv);

} // namespace kestrova

#pragma once

#include <QStringList>

// `kestrova-cli --list-profiles` and `--save-profile NAME`: the saved profiles of the windowed
// program. `--profile NAME` converts for a profile's devices (main.cpp).
namespace kestrova::cli {

// One line per profile: name, device count, models joined by " | " (TAB-separated). A profile
// that is refused is named on standard error with the reason (exit status 1).
int listProfiles();

} // namespace kestrova::cli

#pragma once

#include <QString>

namespace kestrova {

// The volume holding the path sits on a removable device (a USB stick, a card, a player
// mounted as a drive) rather than a fixed disk: its block device is marked removable, or it
// is mounted where the desktop mounts removable media.
bool IsRemovableDrive(const QString& path);

} // namespace kestrova

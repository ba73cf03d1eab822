#pragma once

#include <QString>

namespace kestrova {

// CleanTitle: a display title from a disc label or folder name. "<", ">", "_", "[", "]" and
// the double quote become blanks, the first "Recorded" is removed, blanks collapse, at most
// 50 characters, and title case ("STAR_WARS_EP4" gives "Star Wars Ep4").
QString CleanTitle(const QString& text);

// CleanDeviceName: a device's model name as jobs, status lines and folders show it: cleaned
// like CleanTitle (the same characters become blanks, the first "Recorded" goes, blanks
// collapse, at most 50 characters) but in the catalogue's own spelling, not title case
// ("iPhone 4", "PS3", "Kindle Fire HD 7"). CleanTitle is this, then title case.
QString CleanDeviceName(const QString& name);

// Whether two cleaned device names name the same device: equal in any letter case, as the
// rules that key on a device name compare them ("iPod Video" is "IPOD VIDEO").
bool SameDeviceName(const QString& a, const QString& b);

// VolumeLabel: the display name of a disc or folder source. A mount point of a drive gives
// the label of its volume; otherwise a large disc image gives its file name without its
// four-character extension, and any other path its file name (empty for a folder path
// ending in "/"). Cleaned with CleanTitle; "NO_NAME" when nothing is left.
QString VolumeLabel(const QString& path);

// The label of the volume mounted at `mountPoint`, empty when there is none.
QString MountedVolumeLabel(const QString& mountPoint);

} // namespace kestrova

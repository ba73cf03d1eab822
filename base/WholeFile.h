#pragma once

#include <QByteArray>
#include <QString>

namespace kestrova {

// Replaces the file at `path` by `bytes` in one step, or leaves it as it was: the bytes go to a
// temporary file beside it, which is renamed over the old one only when every byte was
// written. False, with the reason in `reason` (without the path), when the save failed.
//
// The temporary file is written unbuffered, so that a full disk fails the write itself: a
// buffered QSaveFile meets the failure only when it flushes on commit, and Qt 6.4 then still
// renames the short file over the old one.
bool SaveWholeFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

// Renames a file of the program's that cannot be read out of the way, without replacing an
// earlier one: "<name>.broken", else "<name>.broken.2", ".3", ... The new name, or empty with
// the reason in `reason`.
QString SetFileAside(const QString& path, QString* reason);

} // namespace kestrova

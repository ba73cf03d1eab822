#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// The enumeration of the system's special folders, made once at start-up into three
// parallel lists: `shlfld1` (path, "_" when a folder has no path), `shlfld2` (display
// name) and `shlfld3` (constant name such as "CSIDL_PROFILE"). On this platform the paths
// come from the XDG locations.
class SpecialFolders {
public:
    void enumerate();

    const QStringList& paths() const { return shlfld1; }
    const QStringList& displayNames() const { return shlfld2; }
    const QStringList& constantNames() const { return shlfld3; }

    // Path of the folder with this constant name, empty when unknown or without a path.
    QString byConstant(const QString& constantName) const;
    QString byDisplayName(const QString& displayName) const;

    // The My Videos folder: "CSIDL_MYVIDEO", else the entry displayed as "My Videos".
    QString myVideos() const;
    // The My Documents folder: "CSIDL_PERSONAL", else the entry displayed as "My Documents".
    QString myDocuments() const;

private:
    QStringList shlfld1;
    QStringList shlfld2;
    QStringList shlfld3;
};

} // namespace kestrova

#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

// The file-type vocabulary: video extensions (`subVid`) and disc-image extensions (`subISO`),
// lower case, without dot. The user extends them by editing "supported_vid.txt" and
// "supported_iso.txt" in the settings folder.
struct ExtensionLists {
    QStringList subVid = DefaultVideoExtensions();
    QStringList subISO = {QStringLiteral("bin"), QStringLiteral("iso"), QStringLiteral("img")};

    static QStringList DefaultVideoExtensions();

    // Each list is replaced by the lines of its file when the file exists. A video list saved
    // from an earlier default gets the containers added to the default since.
    void load(const QString& settingsFolder);
    // Writes both files; false with the reason when one cannot be written.
    bool save(const QString& settingsFolder, QString* error) const;

    // The open-file dialog's filter: "Supported Files|*.avi;...|Video Files|...|ISO Files|...|
    // All Files|*.*".
    QString openFileFilter() const;

    bool isVideoExtension(const QString& path) const; // `IsVideoExtension`
    bool isDiscImage(const QString& path) const;      // `IsDiscImage`
};

} // namespace kestrova

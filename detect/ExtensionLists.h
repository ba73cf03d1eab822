#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestrova {

// The file-type vocabulary: video extensions (`subVid`) and disc-image extensions (`subISO`),
// lower case, without dot. The user extends them by editing "supported_vid.txt" and
// "supported_iso.txt" in the settings folder.
struct ExtensionLists {
    QStringList subVid = DefaultVideoExtensions();
    QStringList subISO = DefaultImageExtensions();

    static QStringList DefaultVideoExtensions();
    static QStringList DefaultImageExtensions();

    // The entries of a list file, or false with what is wrong with it (see the rules in
    // ExtensionLists.cpp): a file that does not parse is not a list the program or the user
    // wrote whole.
    static bool ParseList(const QByteArray& bytes, QStringList* entries, QString* problem);

    // Each list is replaced by the entries of its file when the file exists. A video list saved
    // from an earlier default gets the containers added to the default since. A file that does
    // not parse is renamed to "<name>.broken" (or "<name>.broken.2", ".3", ... when that name
    // is taken, so no earlier copy is replaced) and its list keeps the default. Returns one
    // message per such file: its path, what is wrong and where its bytes went.
    QStringList load(const QString& settingsFolder);
    // Writes both files; false with the reason when one cannot be written. A file that cannot
    // be written whole stays as it was.
    bool save(const QString& settingsFolder, QString* error) const;

    // The open-file dialog's filter: "Supported Files|*.avi;...|Video Files|...|ISO Files|...|
    // All Files|*.*".
    QString openFileFilter() const;

    bool isVideoExtension(const QString& path) const; // `IsVideoExtension`
    bool isDiscImage(const QString& path) const;      // `IsDiscImage`
};

} // namespace kestrova

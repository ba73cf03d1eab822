#include "detect/ExtensionLists.h"

#include "detect/SourcePaths.h"

#include <QFile>
#include <QSaveFile>

namespace kestrova {

namespace {

const char* const VideoListFile = "supported_vid.txt";
const char* const ImageListFile = "supported_iso.txt";

void LoadList(const QString& path, QStringList& list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed().toLower();
        if (!entry.isEmpty()) lines << entry;
    }
    list = lines;
}

bool SaveList(const QString& path, const QStringList& list, QString* error)
{
    QSaveFile file(path);
    QByteArray text;
    for (const QString& entry : list)
        text += entry.toUtf8() + "\r\n";
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    if (error) *error = path + QStringLiteral(": ") + file.errorString();
    return false;
}

QString Patterns(const QStringList& extensions)
{
    QString text;
    for (const QString& extension : extensions)
        text += QStringLiteral("*.") + extension + QLatin1Char(';');
    return text;
}

} // namespace

QStringList ExtensionLists::DefaultVideoExtensions()
{
    return QStringLiteral("avi mpg vob dat mpe pva mov qt mpeg divx ogg wtv ogm mkv wmv asf mpv "
                          "m1v m2v dv mp4 m4v mv4 m4v 264 dvr-ms tivo rmvb mod tp ogm flv ts trp "
                          "m2t m2ts mts rmp4 m2p")
        .split(QLatin1Char(' '));
}

void ExtensionLists::load(const QString& settingsFolder)
{
    LoadList(settingsFolder + QLatin1String(VideoListFile), subVid);
    LoadList(settingsFolder + QLatin1String(ImageListFile), subISO);
}

bool ExtensionLists::save(const QString& settingsFolder, QString* error) const
{
    const bool video = SaveList(settingsFolder + QLatin1String(VideoListFile), subVid, error);
    const bool images = SaveList(settingsFolder + QLatin1String(ImageListFile), subISO, error);
    return video && images;
}

QString ExtensionLists::openFileFilter() const
{
    return QStringLiteral("Supported Files|") + Patterns(subVid) + Patterns(subISO) +
           QStringLiteral("|Video Files|") + Patterns(subVid) + QStringLiteral("|ISO Files|") +
           Patterns(subISO) + QStringLiteral("|All Files|*.*");
}

bool ExtensionLists::isVideoExtension(const QString& path) const
{
    return subVid.contains(FileExtension(path));
}

bool ExtensionLists::isDiscImage(const QString& path) const
{
    return subISO.contains(FileExtension(path));
}

} // namespace kestrova

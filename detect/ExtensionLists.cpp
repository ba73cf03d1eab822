#include "detect/ExtensionLists.h"

#include "detect/SourcePaths.h"

#include <QFile>
#include <QSaveFile>

namespace kestrova {

namespace {

const char* const VideoListFile = "supported_vid.txt";
const char* const ImageListFile = "supported_iso.txt";

// The video extensions of earlier versions, and the containers that joined them since (all
// read by the engines): WebM, Ogg video, stereoscopic Matroska, YUV4MPEG, 3GPP and 3GPP2,
// Flash MP4, MXF camera files, NUT, DVD-VR recordings and RealMedia. A saved list is the
// user's; one saved from the earlier default gets the new containers (see MergeAdded).
const char* const EarlierVideoExtensions =
    "avi mpg vob dat mpe pva mov qt mpeg divx ogg wtv ogm mkv wmv asf mpv m1v m2v dv mp4 m4v mv4 "
    "m4v 264 dvr-ms tivo rmvb mod tp ogm flv ts trp m2t m2ts mts rmp4 m2p";
const char* const AddedVideoExtensions = "webm ogv mk3d y4m 3gp 3g2 f4v mxf nut vro rm";

QStringList Words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// A saved video list that holds every earlier default entry and none of the added ones was
// saved before they were added: they are appended, and whatever the user added stays. A list
// the user shortened, or one saved since (that holds some added entry), is kept as it is.
void MergeAdded(QStringList& list)
{
    const QStringList added = Words(AddedVideoExtensions);
    for (const QString& entry : Words(EarlierVideoExtensions))
        if (!list.contains(entry)) return;
    for (const QString& entry : added)
        if (list.contains(entry)) return;
    list << added;
}

// Whether the file was there to replace the list.
bool LoadList(const QString& path, QStringList& list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QStringList lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed().toLower();
        if (!entry.isEmpty()) lines << entry;
    }
    list = lines;
    return true;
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
    return Words(EarlierVideoExtensions) + Words(AddedVideoExtensions);
}

void ExtensionLists::load(const QString& settingsFolder)
{
    if (LoadList(settingsFolder + QLatin1String(VideoListFile), subVid)) MergeAdded(subVid);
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

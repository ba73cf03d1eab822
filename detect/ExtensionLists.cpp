#include "detect/ExtensionLists.h"
#include "base/WholeFile.h"

#include "detect/SourcePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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

// A list file is what the program writes: one extension per line, each line ended by CR LF
// (a lone LF is taken too, as an editor may write it). A file does not parse, and is set
// aside, when
//  - it is empty or holds only blank lines: the program never writes an empty list, and a save
//    cut short at the start leaves an empty file;
//  - its last line has no line end: every entry is written with one, so a file cut short
//    anywhere else shows as a last line without it;
//  - it holds a NUL byte or is not valid UTF-8 (a byte-order mark at the start is allowed):
//    neither the program nor a text editor writes those, a damaged disk block does;
//  - a line is not a plausible extension: 1 to 16 letters or digits, with '-' or '_' inside
//    ("dvr-ms"); blanks around it are dropped and upper case is folded, as always;
//  - it is larger than any list (MaxListBytes).
// Blank lines between entries and repeated entries (the earlier default repeats two) are
// taken.
const qint64 MaxListBytes = 64 * 1024;
const qsizetype MaxExtensionLength = 16;

bool PlausibleExtension(const QString& entry)
{
    if (entry.isEmpty() || entry.size() > MaxExtensionLength) return false;
    if (!entry.front().isLetterOrNumber() || !entry.back().isLetterOrNumber()) return false;
    for (const QChar c : entry)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_')) return false;
    return true;
}

// A line's text as it goes into a message: bounded, control characters shown as blanks.
QString Shown(const QString& line)
{
    QString shown = line.left(40);
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return line.size() > 40 ? shown + QStringLiteral("...") : shown;
}

// Replaces `list` with the entries of the file at `path`: true when it did. A file that cannot
// be read or does not parse leaves `list` at `defaults` and adds a message.
bool LoadList(const QString& path, const QStringList& defaults, QStringList& list,
              QStringList& messages)
{
    const QFileInfo info(path);
    if (!info.exists()) return false;
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.read(MaxListBytes + 1);
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        list = defaults;
        messages << QStringLiteral("Unable to read the file types from %1 (%2); the default "
                                   "list is used.")
                        .arg(path, file.errorString());
        return false;
    }
    file.close();
    QStringList entries;
    QString problem;
    if (bytes.size() > MaxListBytes)
        problem = QStringLiteral("it is larger than %1 KB").arg(MaxListBytes / 1024);
    else if (ExtensionLists::ParseList(bytes, &entries, &problem)) {
        list = entries;
        return true;
    }
    list = defaults;
    QString error;
    const QString aside = SetFileAside(path, &error);
    messages << (aside.isEmpty()
                     ? QStringLiteral("%1 is not a list of file types (%2) and could not be "
                                      "renamed (%3); the default list is used.")
                           .arg(path, problem, error)
                     : QStringLiteral("%1 is not a list of file types (%2); it was renamed to %3 "
                                      "and the default list is used.")
                           .arg(path, problem, aside));
    return false;
}

// Writes the whole list or leaves the old one.
bool SaveList(const QString& path, const QStringList& list, QString* error)
{
    QByteArray text;
    for (const QString& entry : list)
        text += entry.toUtf8() + "\r\n";
    QString reason;
    if (SaveWholeFile(path, text, &reason)) return true;
    if (error) *error = path + QStringLiteral(": ") + reason;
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

QStringList ExtensionLists::DefaultImageExtensions()
{
    return Words("bin iso img");
}

bool ExtensionLists::ParseList(const QByteArray& bytes, QStringList* entries, QString* problem)
{
    const auto fail = [problem](const QString& text) {
        if (problem) *problem = text;
        return false;
    };
    if (bytes.contains('\0')) return fail(QStringLiteral("it holds NUL bytes"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return fail(QStringLiteral("it is not UTF-8 text"));
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        return fail(QStringLiteral("its last line has no line end; the file was cut short"));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast(); // after the last line end
    QStringList read;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString entry = lines[i].trimmed().toLower();
        if (entry.isEmpty()) continue;
        if (!PlausibleExtension(entry))
            return fail(QStringLiteral("line %1, \"%2\", is not a file extension")
                            .arg(i + 1)
                            .arg(Shown(lines[i].trimmed())));
        read << entry;
    }
    if (read.isEmpty()) return fail(QStringLiteral("it is empty"));
    if (entries) *entries = read;
    return true;
}

QStringList ExtensionLists::load(const QString& settingsFolder)
{
    QStringList messages;
    if (LoadList(settingsFolder + QLatin1String(VideoListFile), DefaultVideoExtensions(), subVid,
                 messages))
        MergeAdded(subVid);
    LoadList(settingsFolder + QLatin1String(ImageListFile), DefaultImageExtensions(), subISO,
             messages);
    return messages;
}

bool ExtensionLists::save(const QString& settingsFolder, QString* error) const
{
    QString videoError;
    QString imageError;
    const bool video = SaveList(settingsFolder + QLatin1String(VideoListFile), subVid, &videoError);
    const bool images =
        SaveList(settingsFolder + QLatin1String(ImageListFile), subISO, &imageError);
    if (error)
        *error = video ? imageError
                       : (images ? videoError : videoError + QStringLiteral(", ") + imageError);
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

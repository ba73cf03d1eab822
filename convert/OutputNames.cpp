#include "convert/OutputNames.h"

#include "base/WorkingFolders.h"
#include "convert/OutputClaims.h"
#include "detect/QueueRow.h"
#include "detect/TitleText.h"
#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace kestrova {

namespace {

// Numbered names go on to "(9999)" so that a folder full of earlier outputs is never
// overwritten; the longest number is kept free in the 255 bytes.
constexpr int kLastNumber = 9999;
const QString kLongestNumber = QStringLiteral("(9999)");

int Utf8Bytes(char32_t code)
{
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

int Utf8Bytes(const QString& text)
{
    return int(text.toUtf8().size());
}

// The longest start of `text` of at most `maxBytes` UTF-8 bytes, never cutting a character
// (a surrogate pair stays whole).
QString CutToBytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        const bool pair =
            c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
        bytes += Utf8Bytes(code);
        if (bytes > maxBytes) break;
        i += pair ? 2 : 1;
        end = i;
    }
    return text.left(end);
}

// Control characters, line and paragraph separators and unpaired surrogates become blanks.
QString ControlsToBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || c.category() == QChar::Other_Control ||
                   c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

bool IsLeadingJunk(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('.') || c.isSpace();
}

// What is found at a path, without following a symbolic link at its end.
enum class Entry { None, File, Other };

Entry EntryAt(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return Entry::None;
    return S_ISREG(info.st_mode) ? Entry::File : Entry::Other;
}

bool SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString WithSlash(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder
                                                                 : folder + QLatin1Char('/');
}

QString SafeExtension(const QString& extension)
{
    QString ext;
    for (const QChar c : extension) {
        if (c.isSurrogate() || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            continue;
        ext += c == QLatin1Char('/') || c == QLatin1Char('\\') ? QLatin1Char('-') : c;
    }
    return ext;
}

} // namespace

QString SafeNamePart(const QString& text, int maxBytes)
{
    QString name = ControlsToBlanks(text);
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    qsizetype start = 0;
    while (start < name.size() && IsLeadingJunk(name.at(start)))
        ++start;
    name = CutToBytes(name.mid(start), maxBytes).trimmed();
    return name.isEmpty() ? QString::fromLatin1(kFallbackOutputName) : name;
}

QString CleanOutputName(const QString& outputName, const QString& separator)
{
    QString name = ControlsToBlanks(outputName);
    for (const QChar c : {u'<', u'>'})
        name.replace(c, QLatin1Char(' '));
    for (const QChar c : {u'/', u'\\'})
        name.replace(c, QLatin1Char('-'));
    for (const QChar c : {u',', u'[', u']', u'"'})
        name.replace(c, QLatin1Char(' '));
    if (!separator.isEmpty()) name.replace(separator, QStringLiteral(" "));
    name.replace(QStringLiteral("  "), QStringLiteral(" "));
    return SafeNamePart(name.trimmed());
}

QString CleanQueueOutputName(QStringList& queueRow, const Options& options)
{
    while (queueRow.size() < Q::ColumnCount)
        queueRow.append(QString());
    queueRow[Q::OutputName] =
        CleanOutputName(queueRow.at(Q::OutputName), options.text(QStringLiteral("Edit5")));
    return queueRow.at(Q::OutputName);
}

QString DeviceFolderName(const QString& deviceName)
{
    return SafeNamePart(CleanDeviceName(deviceName));
}

QString DeviceOutputFolder(const DeviceRow& device)
{
    const QString folder = device[DeviceRow::Output];
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return {};
    return WithSlash(folder);
}

QString JobOutputFolder(const DeviceRow& device, int deviceCount, bool appendMode)
{
    const QString folder = DeviceOutputFolder(device);
    if (folder.isEmpty() || appendMode || deviceCount < 2) return folder;
    return folder + DeviceFolderName(device[DeviceRow::Model]) + QLatin1Char('/');
}

bool EnsureOutputFolder(const QString& folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return false;
    return MakeFolder(folder).isEmpty() && FolderWriteProblem(folder).isEmpty();
}

QString SourceFolder(const QString& sourcePath)
{
    if (!QDir::isAbsolutePath(sourcePath)) return {};
    return sourcePath.left(sourcePath.lastIndexOf(QLatin1Char('/')) + 1);
}

bool FolderAdjustmentApplies(const QStringList& queueRow, const QString& partArgument)
{
    if (partArgument.contains(QLatin1String("chapter"))) return false;
    const QString type = QLatin1Char(' ') + queueRow.value(Q::Kind);
    return !type.contains(QLatin1String("DVD")) && !type.contains(QLatin1String("BLURAY"));
}

QString KeepStructureFolder(const QString& sourceFolder, const QString& driveRoot,
                            const QString& jobFolder)
{
    if (!QDir::isAbsolutePath(sourceFolder)) return jobFolder;
    const QString source = QDir::cleanPath(sourceFolder);
    const QString root = QDir::cleanPath(driveRoot.isEmpty() ? QStringLiteral("/") : driveRoot);
    QString relative;
    if (root == QLatin1String("/"))
        relative = source.mid(1);
    else if (source.startsWith(root + QLatin1Char('/')))
        relative = source.mid(root.size() + 1);
    else if (source != root)
        return jobFolder;
    const QString folder = WithSlash(jobFolder);
    return relative.isEmpty() ? folder : folder + relative + QLatin1Char('/');
}

QString AdjustOutputFolder(const QStringList& queueRow, const QString& jobFolder,
                           const QString& partArgument, const Options& options)
{
    if (!FolderAdjustmentApplies(queueRow, partArgument)) return jobFolder;
    const QString sourceFolder = SourceFolder(queueRow.value(Q::SourcePath));
    if (sourceFolder.isEmpty()) return jobFolder;
    QString folder = jobFolder;
    if (options.checked(QStringLiteral("videofolder"))) folder = sourceFolder;
    if (options.checked(QStringLiteral("videostructure"))) {
        const QStorageInfo volume(sourceFolder);
        folder = KeepStructureFolder(sourceFolder, volume.isValid() ? volume.rootPath() : QString(),
                                     folder);
        QDir().mkpath(folder);
    }
    return folder;
}

bool CollisionRenaming(const Options& options)
{
    return options.checked(QStringLiteral("frename")) && !options.checked(QStringLiteral("useeps"));
}

QString UniqueOutputName(const QString& folder, const QString& name, const QString& extension,
                         bool renaming, const QString& sourcePath, const QStringList& partSuffixes,
                         OutputClaims* claims)
{
    if (folder.isEmpty()) return {};
    int longestSuffix = 0;
    for (const QString& suffix : partSuffixes)
        longestSuffix = std::max(longestSuffix, Utf8Bytes(suffix));
    const int reserved =
        Utf8Bytes(kLongestNumber) + longestSuffix + 1 + Utf8Bytes(SafeExtension(extension));
    const int room = kMaxFileNameBytes - reserved;
    const QString base = SafeNamePart(name, room);
    if (Utf8Bytes(base) > room) return {}; // the extension and suffixes leave no room

    const QStringList suffixes = QStringList{QString()} + partSuffixes;
    // Whether some file of the candidate exists, and whether one may not be written over. A
    // name another run is writing may not be written over either; with `claims` the names of
    // the candidate are claimed first, so that the check and the claim hold together.
    QStringList claimed;
    auto check = [&](const QString& candidate, bool& taken, bool& blocked) {
        taken = blocked = false;
        claimed.clear();
        for (const QString& suffix : suffixes) {
            const QString path = OutputPath(folder, candidate, extension, suffix);
            if (path.isEmpty()) {
                taken = blocked = true;
                return;
            }
            if (claims && !claims->holds(path)) {
                if (!claims->claim(path)) {
                    taken = blocked = true;
                    return;
                }
                claimed << path;
            }
            const Entry entry = EntryAt(path);
            if (entry == Entry::None) continue;
            taken = true;
            if (entry == Entry::Other || SameFile(path, sourcePath)) blocked = true;
        }
    };
    auto letGo = [&] {
        if (claims)
            for (const QString& path : std::as_const(claimed))
                claims->release(path);
    };

    bool taken = false;
    bool blocked = false;
    check(base, taken, blocked);
    if (renaming ? !taken : !blocked) return base;
    letGo();
    for (int number = 1; number <= kLastNumber; ++number) {
        const QString candidate = base + QStringLiteral("(%1)").arg(number);
        check(candidate, taken, blocked);
        if (!taken) return candidate;
        letGo();
    }
    return {};
}

QString FileNamePart(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ShownFileName(const QString& name, const QString& extension)
{
    return FileNamePart(name) + QLatin1Char('.') + extension;
}

QString OutputPath(const QString& folder, const QString& name, const QString& extension,
                   const QString& partSuffix)
{
    if (folder.isEmpty()) return {};
    const QString tail = QLatin1Char('.') + SafeExtension(extension);
    const int room = kMaxFileNameBytes - Utf8Bytes(tail);
    const QString stem = SafeNamePart(name + partSuffix, room);
    if (room < 1 || Utf8Bytes(stem) > room) return {};
    return WithSlash(folder) + stem + tail;
}

JobOutput MakeJobOutput(QStringList& queueRow, const DeviceRow& device, const Options& options,
                        const QString& extension, int deviceCount, bool appendMode)
{
    JobOutput out;
    out.name = CleanQueueOutputName(queueRow, options);
    out.folder = JobOutputFolder(device, deviceCount, appendMode);
    out.shownName = out.name + QLatin1Char('.') + extension;
    out.path = OutputPath(out.folder, out.name, extension);
    if (out.path.isEmpty())
        out.error = out.folder.isEmpty()
                        ? QStringLiteral("No output folder for ") + device[DeviceRow::Model]
                        : QStringLiteral("No valid output file name for ") + out.name;
    return out;
}

JobOutput ResolveJobOutput(const QStringList& queueRow, const QString& jobFolder,
                           const QString& jobName, const QString& extension,
                           const QString& partArgument, const Options& options,
                           const QStringList& partSuffixes, OutputClaims* claims)
{
    JobOutput out;
    out.folder = AdjustOutputFolder(queueRow, jobFolder, partArgument, options);
    if (out.folder.isEmpty()) {
        out.name = jobName;
        out.error = QStringLiteral("No output folder");
        return out;
    }
    out.name = UniqueOutputName(out.folder, jobName, extension, CollisionRenaming(options),
                                queueRow.value(Q::SourcePath), partSuffixes, claims);
    if (out.name.isEmpty()) {
        out.name = jobName;
        out.error = QStringLiteral("No free output file name for ") + out.folder + jobName;
        return out;
    }
    out.shownName = ShownFileName(out.name, extension);
    out.path = OutputPath(out.folder, out.name, extension);
    return out;
}

QString AmvTempPath(const QString& folder)
{
    return folder.isEmpty() ? QString() : WithSlash(folder) + QStringLiteral("temp.amv");
}

AmvPartResult FinishAmvPart(const QString& folder, const QString& name, int partNumber,
                            int partCount, const QString& sourcePath, const Options& options)
{
    const QString avi = QStringLiteral("avi");
    const bool renaming = CollisionRenaming(options);
    AmvPartResult result;
    result.name =
        UniqueOutputName(folder, SafeNamePart(CleanTitle(name)), avi, renaming, sourcePath);
    if (result.name.isEmpty()) {
        result.error = QStringLiteral("No free output file name for ") + folder + name;
        return result;
    }
    result.shownName = ShownFileName(result.name, avi);
    QString target = result.name;
    if (partCount > 1) {
        target = UniqueOutputName(folder, result.name + QString::asprintf("%2.2d", partNumber), avi,
                                  renaming, sourcePath);
        if (target.isEmpty()) {
            result.error = QStringLiteral("No free output file name for ") + folder + result.name;
            return result;
        }
    }
    result.path = OutputPath(folder, target, avi);
    const QString temp = AmvTempPath(folder);
    if (EntryAt(temp) != Entry::File) {
        result.error = QStringLiteral("Missing ") + temp;
        return result;
    }
    // rename() replaces an existing file in one step: without renaming the output is
    // overwritten, as the engine overwrites the outputs of other formats.
    if (std::rename(QFile::encodeName(temp).constData(),
                    QFile::encodeName(result.path).constData()) != 0)
        result.error =
            QStringLiteral("Cannot rename ") + temp + QStringLiteral(" to ") + result.path;
    return result;
}

bool OutputProduced(const QString& folder, const QString& name, const QString& extension,
                    const Options& options)
{
    if (options.checked(QStringLiteral("finuse"))) return true;
    const QString ext = extension == QLatin1String("amvx") ? QStringLiteral("avi") : extension;
    QFileInfo file(OutputPath(folder, name, ext));
    if (!file.exists()) file = QFileInfo(OutputPath(folder, name, QStringLiteral("mp4")));
    // Any file with content: the engines' launchers remove an output they could not finish,
    // and a short clip converts to far less than ten million bytes.
    return file.exists() && !file.isDir() && file.size() > 0;
}

} // namespace kestrova

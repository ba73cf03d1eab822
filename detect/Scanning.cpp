// The scan cycle: the batch of pending paths sorted into folders, files and disc sources,
// folders walked, known video files kept, converted ones skipped, then each disc source and
// video file identified into the selection queue.
#include "base/DesktopShortcuts.h"
#include "base/Flags.h"
#include "base/Views.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "detect/DiscImage.h"
#include "detect/SelectionQueue.h"
#include "detect/SourcePaths.h"
#include "detect/SourceScanner.h"
#include "detect/TitleText.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace kestrova {

namespace {

void AppendNew(QStringList& list, const QString& entry)
{
    if (NotInList(entry, list)) list << entry;
}

QString WithoutMarker(QString path)
{
    path.remove(QLatin1Char('*'));
    return path;
}

// Why a file is not queued: an MP3 file while music is not turned into video, or an
// extension that is in neither list.
QString Mp3Reason()
{
    const OptionDef* option = Options::definition(QStringLiteral("doMP3"));
    return QStringLiteral("an MP3 file is converted only with \"") +
           QLatin1String(option ? option->caption : "doMP3") + QStringLiteral("\" on");
}

QString ExtensionReason(const QString& extension)
{
    if (extension.isEmpty())
        return QStringLiteral("the name has no extension from the list of video extensions");
    return QStringLiteral("\".") + extension +
           QStringLiteral("\" is not in the list of video extensions");
}

// Qt lists no entry whose name is not UTF-8: the scan reads them by their bytes to say so.
QString FileNameReason()
{
    return QStringLiteral("the file name is not valid UTF-8");
}
QString FolderNameReason()
{
    return QStringLiteral("the folder name is not valid UTF-8");
}

// A file of a DVD or Blu-ray folder structure, which is scanned as its disc.
bool InDiscStructure(const QString& path)
{
    const QString lower = path.toLower();
    for (const char* folder : {"/video_ts/", "/audio_ts/", "/bdmv/"})
        if (lower.contains(QLatin1String(folder))) return true;
    return false;
}

// The fixed set of video extensions checked before the user's list.
const QStringList& KnownVideoExtensions()
{
    static const QStringList known =
        QStringLiteral("avi 3gp 3g2 dat mpe pva qt divx ogg asf mpv dv mv4 264 dvr-ms tivo rmvb "
                       "ogm mod flv wmv mp4 mov mpg mp3 mkv ts m1v m2v m4v tp trp m2t m2ts wtv mts "
                       "vro rmp4 mpeg m2p")
            .split(QLatin1Char(' '));
    return known;
}

} // namespace

int SourceScanner::DefaultFilesAtOnce()
{
    return std::max(1, QThread::idealThreadCount());
}

bool SourceScanner::isBlurayDisc(const QString& path) const
{
    return options.checked(QStringLiteral("bluray")) && IsBlurayDiscStructure(path);
}

bool SourceScanner::isBlurayFolder(const QString& path) const
{
    return options.checked(QStringLiteral("bluray")) && IsBlurayStructure(path);
}

void SourceScanner::scanList(const QStringList& list)
{
    m_passedOver.clear();
    if (list.size() > 1) writeLog(QStringLiteral("Sorting %1 items").arg(list.size()));
    for (QString entry : list) {
        if (entry.trimmed().isEmpty()) continue;
        const QString extension = FileExtension(entry);
        // A shortcut is read only when it is a regular file: a named pipe would never answer.
        if ((extension == QLatin1String("lnk") || extension == QLatin1String("desktop")) &&
            SourceFault(WithoutMarker(entry)).isEmpty()) {
            const QString target = ResolveShortcut(WithoutMarker(entry));
            if (!target.isEmpty()) entry = target;
        }
        // A watched folder that went away or cannot be read is said once (until it is back);
        // the other folders are scanned as ever.
        if (folderListed(WithoutMarker(entry))) {
            const QFileInfo folder(WithoutMarker(entry));
            const bool usable = folder.isDir() && folder.isReadable() && folder.isExecutable();
            if (!usable) {
                if (!m_watchedFaultSaid.contains(entry))
                    writeLog(QStringLiteral("Watched folder ") + WithoutMarker(entry) +
                             (folder.exists() ? QStringLiteral(" cannot be read, skipped")
                                              : QStringLiteral(" does not exist, skipped")));
                m_watchedFaultSaid.insert(entry);
                continue;
            }
            m_watchedFaultSaid.remove(entry);
        }
        if (IsDvdDisc(entry) || isBlurayDisc(entry) || isBlurayFolder(entry))
            scanLists.voblist << WithoutMarker(entry);
        else if (QFileInfo(WithoutMarker(entry)).isDir())
            scanLists.folderlist << entry;
        else {
            scanLists.filelist << entry;
            scanLists.named << WithoutMarker(entry).trimmed();
        }
    }
    if (options.checked(QStringLiteral("checkbox12"))) {
        for (const QString& folder : std::as_const(scanLists.folderlist))
            // A listed folder is not searched for a DVD again at every rescan.
            if (!folderListed(WithoutMarker(folder)) && !IsDvdFolder(folder))
                watchFolder(WithoutMarker(folder));
    }
    scanFolders();
}

namespace {

// Sound-only files other than MP3 (which has an option of its own).
const QSet<QString>& SoundExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("m4a"),
        QStringLiteral("aac"),  QStringLiteral("ogg"),  QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("wma"),  QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("ape"),  QStringLiteral("ac3"),
        QStringLiteral("dts"),  QStringLiteral("mka"),  QStringLiteral("amr"),
        QStringLiteral("mp2")};
    return extensions;
}

} // namespace

void SourceScanner::scanFolders()
{
    for (const QString& folder : std::as_const(scanLists.folderlist)) {
        QList<UnnamedEntry> unnamed;
        scanLists.filelist2 = FindFiles(WithoutMarker(folder), QStringLiteral("*"), &unnamed);
        for (const UnnamedEntry& entry : std::as_const(unnamed))
            scanLists.unnamed << PassedOverFile{entry.path, entry.folder ? FolderNameReason()
                                                                         : FileNameReason()};
        // A forced folder forces its files too.
        if (folder.contains(QLatin1Char('*')))
            for (QString& file : scanLists.filelist2)
                file.prepend(QLatin1Char('*'));
        scanLists.filelist << scanLists.filelist2;
    }
    scanLists.folderlist2 << scanLists.folderlist;
    scanLists.folderlist.clear();
    scanFiles();
}

void SourceScanner::scanFiles()
{
    const bool skipConverted = options.checked(QStringLiteral("checkbox13"));
    const auto report = [this](const QString& path, const QString& reason) {
        const PassedOverFile file{path, reason};
        if (m_passedOver.contains(file)) return;
        m_passedOver << file;
        writeLog(QStringLiteral("Passed over: ") + path + QStringLiteral(": ") + reason);
        emit sourcePassedOver(path, reason);
    };
    // A path that cannot be read as a source is reported wherever it was found, before anything
    // opens it. Of the other files passed over, those named directly and recordings of sound
    // (which a user may well have meant to convert) are reported one by one; the rest found in
    // folders (subtitles, pictures, notes, MP3 files while music is not turned into video) are
    // counted for a log line each.
    for (const PassedOverFile& file : std::as_const(scanLists.unnamed))
        report(file.path, file.reason);
    int mp3InFolders = 0;
    QMap<QString, int> othersInFolders;
    const auto passOver = [&](const QString& entry, const QString& reason) {
        const QString extension = FileExtension(entry);
        if (scanLists.named.contains(entry) || SoundExtensions().contains(extension)) {
            report(entry, reason);
            return;
        }
        if (extension == QLatin1String("mp3"))
            ++mp3InFolders;
        else if (!InDiscStructure(entry))
            ++othersInFolders[extension];
    };
    for (QString& entry : scanLists.filelist) {
        const bool forced = entry.contains(QLatin1Char('*'));
        entry = WithoutMarker(entry).trimmed();
        // Files of watched folders are always tested against the history: a restart must not
        // convert them again, whatever "Skip previously  converted files" says. The test
        // reads no file, so a rescan of a tree it leaves out costs little more than the walk.
        const bool watched = !forced && inWatchedFolder(entry);
        const bool done = (skipConverted || watched) && !forced && convertedBefore(entry);
        const QString fault = done ? QString() : SourceFault(entry);
        if (!fault.isEmpty()) {
            report(entry, fault);
            continue;
        }
        if (done) {
            const QString skipped = QLatin1Char('*') + entry;
            if (!m_skipSet.contains(skipped)) {
                m_skipList << skipped;
                m_skipSet.insert(skipped);
                if (watched && !m_skippedSaid.contains(entry)) {
                    m_skippedSaid.insert(entry);
                    writeLog(QStringLiteral("Converted before, skipped: ") + entry);
                }
            }
            continue;
        }
        // An output of ours that another run is still writing, or that a run left behind.
        if (watched && entry.contains(QLatin1String(".kestrova-part."))) continue;
        // A file of a watched folder is taken once its writer is done with it.
        const auto take = [&](QStringList& list) {
            if (!watched || writerDone(entry)) AppendNew(list, entry);
        };
        if (extensions.isDiscImage(entry)) {
            take(scanLists.voblist);
            continue;
        }
        const QString extension = FileExtension(entry);
        if (extension == QLatin1String("vob")) {
            take(scanLists.voblist);
        } else if (KnownVideoExtensions().contains(extension)) {
            if (extension != QLatin1String("mp3") || options.checked(QStringLiteral("doMP3")))
                take(scanLists.videobox);
            else
                passOver(entry, Mp3Reason());
        } else if (extensions.isVideoExtension(entry)) {
            take(scanLists.videobox);
        } else {
            passOver(entry, ExtensionReason(extension));
        }
    }
    // Once, not again for every scan of a watched folder that holds the same files.
    QStringList notes;
    if (mp3InFolders > 0)
        notes << QStringLiteral("Passed over %1 MP3 file(s) in the folders: ").arg(mp3InFolders) +
                     Mp3Reason();
    if (!othersInFolders.isEmpty()) {
        int count = 0;
        QStringList kinds;
        for (auto it = othersInFolders.cbegin(); it != othersInFolders.cend(); ++it) {
            count += it.value();
            kinds << (it.key().isEmpty() ? QStringLiteral("no extension")
                                         : QLatin1Char('.') + it.key()) +
                         QStringLiteral(" (%1)").arg(it.value());
        }
        notes << QStringLiteral("Passed over %1 file(s) in the folders whose extensions are not "
                                "in the list of video extensions: ")
                         .arg(count) +
                     kinds.join(QStringLiteral(", "));
    }
    for (const QString& note : std::as_const(notes))
        if (!m_folderNotes.contains(note)) writeLog(note);
    m_folderNotes = notes;
    scanLists.filelist.clear();
    scanDVD();
    emit skipListChanged();
}

QString RefusedFilesText(const QList<PassedOverFile>& passedOver)
{
    if (passedOver.isEmpty()) return {};
    constexpr qsizetype Named = 3;
    QStringList named;
    for (qsizetype i = 0; i < std::min(passedOver.size(), Named); ++i) {
        const PassedOverFile& file = passedOver.at(i);
        const QString name = QFileInfo(file.path).fileName();
        named << (name.isEmpty() ? file.path : name) + QStringLiteral(": ") + file.reason;
    }
    QString text = QStringLiteral("%1 file(s) refused: ").arg(passedOver.size()) +
                   named.join(QStringLiteral("; "));
    if (passedOver.size() > Named)
        text += QStringLiteral("; and %1 more (see the log)").arg(passedOver.size() - Named);
    return text;
}

void SourceScanner::scanDVD()
{
    for (const QString& entry : std::as_const(scanLists.voblist)) {
        if (IsDvdDisc(entry) || isBlurayDisc(entry)) {
            AppendNew(scanLists.dvdbox, entry);
        } else if (isBlurayFolder(entry)) {
            QString folder = entry;
            for (const char* part : {"/STREAM", "/BDMV"}) {
                const qsizetype at = folder.indexOf(QLatin1String(part));
                if (at >= 0) folder.remove(at, qsizetype(qstrlen(part)));
            }
            AppendNew(scanLists.dvdbox, folder);
        } else if (extensions.isDiscImage(entry)) {
            AppendNew(IsDiscImageFile(entry) ? scanLists.dvdbox : scanLists.videobox, entry);
        } else if (FileExtension(entry) == QLatin1String("vob")) {
            const QString folder = QFileInfo(entry).path();
            if (FindFiles(folder, QStringLiteral("*.ifo")).isEmpty())
                AppendNew(scanLists.videobox, entry); // a loose VOB file
            else
                AppendNew(scanLists.dvdbox, StripVideoTs(folder)); // the whole DVD
        }
    }
    scanLists.voblist.clear();
    views.show(View::Queue); // the scanning view until identification fills the queue
    for (const QString& entry : std::as_const(scanLists.dvdbox)) {
        if (entry.trimmed().isEmpty()) continue;
        writeLog(QStringLiteral("Scanning ") + entry);
        detect(QStringLiteral("dvd"), entry);
    }
    identifyAhead(scanLists.videobox);
    for (const QString& entry : std::as_const(scanLists.videobox)) {
        writeLog(QStringLiteral("Scanning ") + entry);
        detect(QStringLiteral("vid"), entry);
    }
    m_ahead.reset();
    // End of the cycle.
    flags.pendingScanBusy = false;
    views.show(View::Queue);
    RunButtons buttons = m_window.runButtons();
    buttons.go = true;
    buttons.queueBar = true;
    m_window.setRunButtons(buttons);
    emit sizeEstimatesDue();
    m_window.resetCaption();
    // Paths the cycle refused stay on the status line, so that nothing dropped just vanishes.
    m_window.setStatusText(RefusedFilesText(m_passedOver));
    if (queue.currentRow < 1) queue.currentRow = 1;
    emit currentRowDue();
    emit queueChanged();
}

void SourceScanner::detect(const QString& kind, const QString& path)
{
    if (!options.checked(QStringLiteral("savestatus"))) {
        RunButtons buttons = m_window.runButtons();
        buttons.go = buttons.queueBar = false;
        m_window.setRunButtons(buttons);
    }
    if (!isNewSource(path, kind)) return;
    m_engine.waitForEngine();
    flags.previewActive = false;
    if (kind == QLatin1String("dvd"))
        scanDisc(path, VolumeLabel(path));
    else if (kind == QLatin1String("vid"))
        identifyFile(path);
    emit queueChanged();
}

bool SourceScanner::isNewSource(const QString& path, const QString& kind) const
{
    const bool disc = kind == QLatin1String("dvd");
    if (!disc && kind != QLatin1String("vid")) return true;
    const QString label = VolumeLabel(WithoutMarker(path)).toLower();
    for (int row = 1; row < queue.rowCount(); ++row) {
        if (queue.cell(row, Q::SourcePath).compare(path, Qt::CaseInsensitive) != 0) continue;
        if (!disc) return false;
        if ((QLatin1Char(' ') + queue.cell(row, Q::Title).toLower()).contains(label)) return false;
    }
    return true;
}

void SourceScanner::addSkipped(const QStringList& entries)
{
    for (const QString& entry : entries) {
        pendingInput.append(entry);
        const qsizetype at = m_skipList.indexOf(entry);
        if (at >= 0) m_skipList.removeAt(at);
        m_skipSet.remove(entry);
    }
    pendingInput.append(QStringLiteral(" "));
    flags.stopRequested = false;
    scanTimer.start();
    emit skipListChanged();
}

void SourceScanner::addFiles(const QStringList& files)
{
    for (const QString& file : files)
        if (!file.trimmed().isEmpty()) pendingInput.append(file);
    pendingInput.append(QStringLiteral(" "));
    flags.stopRequested = false;
    scanTimer.start();
}

void SourceScanner::addFolder(const QString& folder)
{
    emit freeSpaceDue();
    if (folder.trimmed().isEmpty()) return;
    addFiles({WithTrailingSlash(folder)});
}

} // namespace kestrova

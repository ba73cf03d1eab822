/*
 * Reads DVD chapter data from a disc's title set files and turns it into the queue's "Chapters: "
 * line, with the engine's own CHAPTERS line as a fallback. ReadDiscChapters finds the VIDEO_TS
 * folder, reads each VTS_nn_0.IFO in name order and makes one DiscChain per program chain. When
 * VIDEO_TS.IFO's title table can be read, it gives each chain the disc title number that starts
 * with it. ChaptersForTitle and TitleChapterLine then pick a chain for a scanned title by title
 * number and by length within one frame. ReadIfoChapters wraps the read with the option check,
 * logging and IFOMEMO lines, and always clears the engine-busy flag 100 ms later.
 */
#include "detect/DiscChapters.h"

#include "base/AppLog.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "detect/IfoReader.h"
#include "settings/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace kestrova {

namespace {

// Title set files are small; a larger file is none.
constexpr qint64 MaxIfoSize = 16 * 1024 * 1024;

// The VIDEO_TS folder of a disc folder, whatever its letter case; empty when there is none.
QString VideoTsFolder(const QString& folder)
{
    // cleanPath drops a trailing "/", so "…/VIDEO_TS/" (the form ReadIfoChapters passes) still has
    // "VIDEO_TS" as its file name rather than an empty one.
    const QFileInfo info(QDir::cleanPath(folder));
    if (!info.isDir()) return {};
    if (info.fileName().compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
        return info.absoluteFilePath();
    const QDir dir(folder);
    // Hidden folders count too; the first name that matches in any letter case is taken.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (name.compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(name);
    return {};
}

// A file of a folder by name in any letter case.
QString FileInAnyCase(const QDir& dir, const QString& name)
{
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.absoluteFilePath(entry);
    return {};
}

// Every time is followed by a comma, so the line ends in ","; an empty list gives "Chapters: "
// alone.
QString ChapterLine(const QList<qint64>& startsMs)
{
    QString line = QStringLiteral("Chapters: ");
    for (qint64 start : startsMs)
        line += IfoClock(start) + QLatin1Char(',');
    return line;
}

// "hh:mm:ss.fff" or "h:mm:ss.zzz" as milliseconds; -1 when it is no such time.
qint64 ClockMs(const QString& text)
{
    // Hours take 1 to 3 digits, minutes and seconds 1 to 2 with no range check, and the fraction
    // is optional after "." or ",".
    static const QRegularExpression clock(
        QStringLiteral("^(\\d{1,3}):(\\d{1,2}):(\\d{1,2})(?:[.,](\\d{1,3}))?$"));
    const QRegularExpressionMatch match = clock.match(text.trimmed());
    if (!match.hasMatch()) return -1;
    // The fraction is padded on the right, so it counts as milliseconds: "1:02:03.5" gives (3600 +
    // 120 + 3) * 1000 + 500 = 3723500; no fraction adds "000".
    QString fraction = match.captured(4);
    while (fraction.size() < 3)
        fraction += QLatin1Char('0');
    return (match.captured(1).toLongLong() * 3600 + match.captured(2).toLongLong() * 60 +
            match.captured(3).toLongLong()) *
               1000 +
           fraction.toLongLong();
}

bool WithinOneFrame(const DiscChain& chain, double lengthSeconds)
{
    // A NaN, infinite, zero or negative length never matches, so such a title gets no chain from
    // the files.
    if (!std::isfinite(lengthSeconds) || lengthSeconds <= 0) return false;
    // Example: an NTSC chain of 5423400 ms with frameMs 34 accepts 5423.43 s (a difference of 30
    // ms, within 35).
    const double difference = std::abs(lengthSeconds * 1000.0 - double(chain.lengthMs));
    // The engine counts 30-frame time codes at 29.97 and prints whole milliseconds.
    return difference <= chain.frameMs + 1;
}

} // namespace

DiscChapters ReadDiscChapters(const QString& folder)
{
    DiscChapters disc;
    disc.videoTs = VideoTsFolder(folder);
    if (disc.videoTs.isEmpty()) {
        disc.log.append(
            QStringLiteral("No VIDEO_TS folder in %1").arg(QDir::toNativeSeparators(folder)));
        return disc;
    }
    const QDir dir(disc.videoTs);
    // Only the _0 IFO of each title set is read; the name sort puts sets in number order.
    static const QRegularExpression setFile(QStringLiteral("^VTS_(\\d\\d)_0\\.IFO$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (setFile.match(name).hasMatch()) files.append(name);
    if (files.isEmpty()) {
        disc.log.append(QStringLiteral("No title set file (VTS_nn_0.IFO) in %1")
                            .arg(QDir::toNativeSeparators(disc.videoTs)));
        return disc;
    }

    // Which chain starts which title: from the video manager's title table, when it is read.
    QString reason;
    const QString manager = FileInAnyCase(dir, QStringLiteral("VIDEO_TS.IFO"));
    std::optional<QList<DvdTitleEntry>> titles;
    // A failed read leaves `titles` empty and its reason in `reason`, which the message below
    // uses.
    if (!manager.isEmpty()) titles = ReadDvdTitleTable(manager, &reason);
    if (!titles)
        disc.log.append(manager.isEmpty() ? QStringLiteral("No VIDEO_TS.IFO in %1: titles are "
                                                           "matched to chapters by length")
                                                .arg(QDir::toNativeSeparators(disc.videoTs))
                                          : QStringLiteral("%1: titles are matched to chapters by "
                                                           "length")
                                                .arg(reason));

    for (const QString& name : files) {
        const QString path = dir.absoluteFilePath(name);
        const int set = setFile.match(name).captured(1).toInt();
        QFile file(path);
        QByteArray data;
        if (!file.open(QIODevice::ReadOnly)) {
            disc.log.append(
                QStringLiteral("Chapters not read: %1: %2").arg(name, file.errorString()));
            continue;
        }
        // At most one byte past the limit is read, so an oversized file is detected without
        // reading all of it.
        data = file.read(MaxIfoSize + 1);
        std::optional<TIFO> ifo;
        if (data.size() > MaxIfoSize)
            reason =
                QStringLiteral("more than %1 bytes, too large for an IFO file").arg(MaxIfoSize);
        else
            ifo = ReadIfoData(data, &reason);
        if (!ifo) {
            disc.log.append(QStringLiteral("Chapters not read: %1: %2").arg(name, reason));
            continue;
        }
        // Maps a 0-based chain index to a 1-based disc title number; when several titles start at
        // one chain, the first title keeps it.
        QHash<int, int> titleOfChain;
        if (titles) {
            for (int t = 0; t < titles->size(); ++t) {
                if (titles->at(t).titleSet != set) continue;
                // The chain index is looked up in the same bytes that ReadIfoData parsed.
                const std::optional<int> chain = TitleChainIndex(data, titles->at(t).titleInSet);
                if (chain && !titleOfChain.contains(*chain)) titleOfChain.insert(*chain, t + 1);
            }
        }
        for (int k = 0; k < ifo->chains.size(); ++k) {
            const TProgramChain& source = ifo->chains[k];
            DiscChain chain;
            chain.titleSet = set;
            chain.chainIndex = k;
            chain.titleNumber = titleOfChain.value(k, 0);
            chain.lengthMs = source.playbackMs;
            // Any standard other than "NTSC" gets 40 ms frames.
            chain.frameMs = ifo->standard == QLatin1String("NTSC") ? 34 : 40;
            chain.chapterLine = ChapterLine(source.chapterStartsMs);
            disc.chains.append(chain);
        }
    }
    return disc;
}

QString ChaptersForTitle(const DiscChapters& disc, int titleNumber, double lengthSeconds)
{
    // First pass: the chain bound to this title, used only if its length agrees. Title 0 never
    // matches here, because unbound chains also carry 0.
    for (const DiscChain& chain : disc.chains)
        if (chain.titleNumber == titleNumber && titleNumber > 0 &&
            WithinOneFrame(chain, lengthSeconds))
            return chain.chapterLine;
    // Second pass: the first unbound chain in file order whose length agrees; this also covers a
    // title whose own chain disagrees in length.
    for (const DiscChain& chain : disc.chains)
        if (chain.titleNumber == 0 && WithinOneFrame(chain, lengthSeconds))
            return chain.chapterLine;
    return {};
}

QString TitleChapterLine(const DiscChapters& disc, int titleNumber, double lengthSeconds,
                         const QString& engineChaptersLine)
{
    // Chains from the files win; with no chains (a disc image, or IFO files that could not be
    // read), or no agreeing chain, the engine line is used.
    const QString fromFiles = ChaptersForTitle(disc, titleNumber, lengthSeconds);
    if (!fromFiles.isEmpty()) return fromFiles;
    return ChapterLineFromEngine(engineChaptersLine);
}

QString ChapterLineFromEngine(const QString& line)
{
    const QString text = line.trimmed();
    // The prefix test is case-sensitive; mid(9) skips exactly "CHAPTERS:".
    if (!text.startsWith(QLatin1String("CHAPTERS:"))) return {};
    const QStringList times = text.mid(9).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<qint64> starts;
    for (const QString& time : times) {
        if (time.trimmed().isEmpty()) continue;
        const qint64 ms = ClockMs(time);
        // A single unreadable time empties the whole result rather than dropping that chapter.
        if (ms < 0) return {};
        starts.append(ms);
    }
    // A line with no times gives an empty result, not a bare "Chapters: ".
    if (starts.isEmpty()) return {};
    return ChapterLine(starts);
}

QList<qint64> ChapterStartsMs(const QString& chapterLine)
{
    // mid(10) skips "Chapters: "; SkipEmptyParts drops the empty piece after the trailing comma
    // that ChapterLine writes.
    if (!chapterLine.startsWith(QLatin1String("Chapters: "))) return {};
    QList<qint64> starts;
    for (const QString& time : chapterLine.mid(10).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qint64 ms = ClockMs(time);
        if (ms < 0) return {};
        starts.append(ms);
    }
    return starts;
}

QStringList IfoMemoLines(const DiscChapters& disc)
{
    QStringList lines;
    for (const DiscChain& chain : disc.chains) {
        // Two lines per chain, in chain order: the playing time as seconds text, then the chapter
        // line.
        lines.append(ClockToSecondsFraction(IfoClock(chain.lengthMs)));
        lines.append(chain.chapterLine);
    }
    return lines;
}

DiscChapters ReadIfoChapters(const QString& folder, const Options& options, AppLog& log,
                             Flags& flags, QStringList& ifoMemo)
{
    DiscChapters disc;
    if (options.checked(QStringLiteral("mp4chapters"))) {
        log.write(QStringLiteral(" "));
        log.write(QStringLiteral(" reading chapter information"));
        log.write(QStringLiteral(" "));
        disc = ReadDiscChapters(folder);
        for (const QString& line : disc.log)
            log.write(line);
        ifoMemo = IfoMemoLines(disc);
    }
    // The timer runs whether or not the option is on; because `flags` is its context object, the
    // lambda does not run if `flags` is destroyed first.
    QTimer::singleShot(100, &flags, [&flags] { flags.setEngineBusy(false); });
    return disc;
}

} // namespace kestrova

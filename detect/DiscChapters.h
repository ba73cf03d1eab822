#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {

class AppLog;
class Flags;
class Options;

// The chapters of a DVD, read per disc from its title set files when the disc is scanned, and
// the chapter line a queued title carries (queue column 71: "Chapters: " and "h:mm:ss.zzz,"
// per chapter).

// One program chain of a disc.
struct DiscChain {
    int titleSet = 0;    // nn of VTS_nn_0.IFO
    int chainIndex = 0;  // 0-based in the set's program chain table
    int titleNumber = 0; // the disc's title that starts with this chain; 0 when none does
    qint64 lengthMs = 0; // playing time
    int frameMs = 40;    // one frame of the chain's time codes (33 at 30 frames, 40 at 25)
    QString chapterLine; // "Chapters: 0:00:00.000,0:00:05.000,"
};

// What ReadDiscChapters found on one disc.
struct DiscChapters {
    QString videoTs;         // the VIDEO_TS folder read ("" when there was none)
    QList<DiscChain> chains; // every chain of every readable title set, file and chain order
    QStringList log;         // a line for each file that could not be read, and why
};

// Reads every title set file (VTS_nn_0.IFO, any letter case) of a DVD folder: `folder` is the
// VIDEO_TS folder or the folder holding it. Title numbers come from VIDEO_TS.IFO when it can be
// read. Files that cannot be read are skipped with a line in `log`.
DiscChapters ReadDiscChapters(const QString& folder);

// The chapter line of a disc title of `lengthSeconds` (the engine's ID_DVD_TITLE_n_LENGTH):
// the chain that starts title `titleNumber` when its length agrees within one frame, else the
// first chain not taken by another title whose length agrees within one frame. Empty when no
// chain agrees.
QString ChaptersForTitle(const DiscChapters& disc, int titleNumber, double lengthSeconds);

// The engine's chapter line of a title ("CHAPTERS: 00:00:00.000,00:00:05.000,") in the form of
// queue column 71 ("Chapters: 0:00:00.000,0:00:05.000,"). Empty when `line` is no such line or
// one of its times cannot be read.
QString ChapterLineFromEngine(const QString& line);

// The chapter line a scanned disc title gets: the title's chain (ChaptersForTitle) when the disc
// is a folder whose title set files were read, else the engine's CHAPTERS line of the title in
// column 71's form (a disc image, or a folder without readable IFO files). Empty when neither
// gives one.
QString TitleChapterLine(const DiscChapters& disc, int titleNumber, double lengthSeconds,
                         const QString& engineChaptersLine);

// The chapter starts of a column-71 line in milliseconds; empty for a line that is none.
QList<qint64> ChapterStartsMs(const QString& chapterLine);

// The lines of `IFOMEMO` for a disc: per chain its playing time as seconds text ("5423.400")
// and its chapter line.
QStringList IfoMemoLines(const DiscChapters& disc);

// ReadIfoChapters: with "Insert chapter/scene markers in MP4 files." (`mp4chapters`) checked,
// logs " reading chapter information" between empty lines and replaces `ifoMemo` (the list of
// this disc) with the lines of the disc's chains; files that cannot be read are skipped. In
// every case `engineBusy` is cleared 100 ms later by a timer (the caller waits on it), so the
// event loop keeps running meanwhile. Returns what was read (empty when the option is off).
DiscChapters ReadIfoChapters(const QString& folder, const Options& options, AppLog& log,
                             Flags& flags, QStringList& ifoMemo);

} // namespace kestrova

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kestrova {

// The title table of a disc (`dvdgrid`) and the rules that fill it from the engine's output
// and choose the titles that go into the selection queue. Nothing here runs an engine: the
// disc scanner feeds these functions the identify log of each run.

// Cells of a title row; its columns have the meanings of the queue's (Q::QueueColumn), plus
// column 66, the title number.
constexpr int DiscGridColumns = 100;
constexpr int TitleNumberColumn = 66;
// The most titles a disc may report: a DVD holds at most 99, a Blu-ray's titles are named
// with three digits.
constexpr int MaxDvdTitles = 99;
constexpr int MaxBlurayTitles = 999;

struct DiscTitleSettings {
    bool bluray = false;
    QString label;         // the disc name, without "*"
    QString path;          // the disc path as scanned (folder or image)
    bool noNumber = false; // "Disable track numbering for DVD tracks"
};

using DiscGrid = QList<QStringList>;

// The number of titles the disc probe reported (the last non-empty "ID_DVD_TITLES=" or
// "ID_BLURAY_TITLES=" line), bounded to 0..99 for a DVD and 0..999 for a Blu-ray.
int DiscTitleCount(const QStringList& dvdlog, bool bluray);
// The row index of the title the probe played (its "current title"), or -1.
int DiscCurrentTitle(const QStringList& dvdlog, bool bluray);

// Column 2: disc name + "_" + two (DVD) or three (Blu-ray) digits, or the disc name alone.
QString DiscTitleName(const DiscTitleSettings& settings, int number);
// Column 22: the engine input of title `number`, the disc path quoted for the command line.
QString DiscEngineInput(const DiscTitleSettings& settings, int number);

// Reads identify-log lines into a title row (each match overwrites: the last line wins):
// lengths, video and audio facts, the chapter line (column 71), and the read-error rule (a
// "DVDNAV stream read error!" line naming this title sets its length to "0").
void ReadIdentifyFields(const QStringList& dvdlog, QStringList& row);
// Columns 16 and 17 from the stream lists: the "-aid"/"-sid" lines when there are any.
void SetStreamColumns(QStringList& row, const QStringList& memo1, const QStringList& memo2,
                      const QStringList& memo11, const QStringList& memo21);

// The title table after the disc probe: one row per title with its name, path, engine
// input, length, chapter and angle counts; the probe's current title also gets the facts the
// probe printed about it (with its stream lists).
DiscGrid BuildTitleGrid(const QStringList& dvdlog, const DiscTitleSettings& settings,
                        const QStringList& memo1 = {}, const QStringList& memo2 = {},
                        const QStringList& memo11 = {}, const QStringList& memo21 = {});

// The length a title must exceed to be detail-scanned and queued: `minimum`, or 60 when no
// title is longer, or 6 when still none is.
double TitleThreshold(const DiscGrid& grid, double minimum);
// The title needs its detail scan: a known length above `threshold` and no video facts yet,
// or picked in the track-selection window ("xx" in column 4).
bool NeedsDetailScan(const QStringList& row, double threshold);
// The engine command of a title's detail scan ("the*engine" in front, " -wid " + window id
// at the end): the first picture with the identify lines, which give the title's length,
// streams with their languages and chapter starts. A DVD title is read by number
// ("dvd://N"): navigation never ends a title.
QString DetailScanCommand(const QStringList& row, bool bluray, qulonglong windowId);
// The second try of a detail scan that gave no length: navigation and -identify.
QString DetailRetryCommand(QString command);

// The titles chosen for the queue, in title order; `convert` is false for a title that is
// queued but not to be converted (a duplicate or a play-all title).
struct ChosenTitle {
    int row = 0;
    bool convert = true;
    bool operator==(const ChosenTitle&) const = default;
};
// Without recognition: every detail-scanned title longer than the threshold (minimumPlaytime,
// or 0 after the track selection, with the 60 and 6 second fallbacks).
QList<ChosenTitle> TitlesByLength(const DiscGrid& grid, double minimum);
// "Automatic Movie / Episode recognition": the main feature or the episodes among the
// detail-scanned titles longer than minimumPlaytime (with the same fallbacks: a short disc
// still gives its titles). No candidate gives no title.
QList<ChosenTitle> RecognizeTitles(const DiscGrid& grid, double minimum);

// Whether a Blu-ray is to be read as its stream files: the probe's "[lavf] stream" lines
// (`probeLines`) number fewer than the highest stream number + 1 says the engine missed
// streams. Only with "Enable converting personal Bluray discs".
bool BlurayAccessSwitch(const QStringList& probeLines, bool blurayChecked);
// IsMainFeatureFile: a stream file larger than 1024 x 1024000 bytes, with `blurayChecked`.
bool IsMainFeatureFile(const QString& path, bool blurayChecked);

// KnownProblemDisc's match: the label is on the list (compared cleaned and without case).
bool OnKnownProblemList(const QString& label, const QStringList& list);
// The default list of discs reported to fail (`dvdlist`).
QStringList DefaultKnownProblemDiscs();

} // namespace kestrova

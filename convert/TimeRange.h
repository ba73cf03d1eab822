#pragma once

#include <QString>
#include <QStringList>

namespace kestrova {

class Options;

// What a job converts: the whole title, a time range of it, a range of DVD scenes, or the
// scenes split into several outputs. The part list holds one argument string per engine run;
// the job composes and runs one command per entry, in list order.

// The parts of one job.
struct PartList {
    // `splitbox`: " -chapter 3-7 " for a scene range, one such entry per part of a scene
    // split, or a single time-range entry (" " when the whole title is converted).
    QStringList entries;
    // What the job's ffmpeg extra options get from the time range: " -ss " and " -t " with
    // their values, or nothing.
    QString ffmpegOptions;
};

// The most parts a scene split makes; a DVD title holds at most 999 scenes.
constexpr int MaxSceneParts = 999;

// The part list of a job.
//   queueRow: the job's queue row; reads the length (column 3), the number of scenes (18),
//             the start and end of the range (23, 24) and the scene choice (59 to 63).
//   options:  the trims `trimb`/`trimbv` and `trime`/`trimev`, the test limit
//             `spSkinCheckRadioBox4x`/`limit`.
PartList BuildPartList(const QStringList& queueRow, const Options& options);

// The part suffix of a scene-split output, for a part whose command is being composed.
struct PartName {
    // Goes directly after the output name, before "." and the extension; empty for entries
    // that are not scene parts (no "chapter" in them).
    QString suffix;
    // The "Number(Auto)" field after this part: the next episode number with
    // "Use Episode number for scene split conversions" (`useeps`), else unchanged.
    QString numberField;
};

// The suffix of a part.
//   entry:       the part's entry of the part list.
//   position:    the entry's position in the list, from 1.
//   numberField: the text of the "Number(Auto)" field (`spSkinEdit2`) before this part.
//   options:     `useeps`.
PartName ScenePartName(const QString& entry, int position, const QString& numberField,
                       const Options& options);

// The progress label of a running part of a split: "part 2 of 3".
QString PartLabel(int position, int count);

} // namespace kestrova

#pragma once

#include "catalogue/DeviceRow.h"

#include <QString>
#include <QStringList>

namespace kestrova {

class OutputClaims;
class Options;

// Output folders and names of the conversion jobs: the folder of a job (job column 7), its
// name without extension (job column 8), the shown file name (job column 11) and the full
// path the engine writes.
//
// Every name that reaches the file system is one safe file-name component: no "/" (nor "\"),
// no control characters or line breaks, no leading "-", "." or blank, never empty, and short
// enough for the 255-byte limit of a file name. A name therefore never leaves its folder and
// never becomes a hidden file or an option of an engine.
//
// Folders end with "/". A folder text that is empty means "no usable folder": the paths built
// on it are empty too, and a job with an empty path must not run.

// The longest file name the file system takes, in bytes of its UTF-8 form.
inline constexpr int kMaxFileNameBytes = 255;
// The longest cleaned output name, in UTF-8 bytes: the rest of the 255 bytes is kept for
// the collision number, the part suffix, the extension and the side files named after the
// output ("name.idx", "name.txt").
inline constexpr int kMaxOutputNameBytes = 200;
// The name used when nothing usable is left of a title.
inline constexpr char kFallbackOutputName[] = "NO_NAME";

// The safe form of one file-name component: control characters, line and paragraph
// separators and unpaired surrogates become blanks, "/" and "\" become "-", leading "-", "."
// and blanks are dropped, the text is cut to `maxBytes` UTF-8 bytes (never inside a
// character) and trimmed; "NO_NAME" when nothing is left. A text that is already safe and
// short enough comes back unchanged.
QString SafeNamePart(const QString& text, int maxBytes = kMaxOutputNameBytes);

// The output name of a queue row cleaned for use as a file name (when the job row is made):
// "<" and ">" become blanks, "/" and "\" become "-", ",", "[", "]" and the double quote become
// blanks, every occurrence of `separator` (the separator field `Edit5`; empty: none) becomes a
// blank, every double blank becomes one blank (one pass), and the result is trimmed; then the
// safe form above. "Movie: Part [1]" gives "Movie: Part 1".
QString CleanOutputName(const QString& outputName, const QString& separator);

// Cleans queue column 52 with the separator of `Edit5`, stores it back and returns it. A row
// with fewer cells is first filled up to the queue's column count.
QString CleanQueueOutputName(QStringList& queueRow, const Options& options);

// The folder name of a target device: its model name (device-list column 0) cleaned by
// CleanDeviceName, in its own spelling ("iPod" stays "iPod"), and made safe ("AVC/H264
// Cellphone" gives "AVC-H264 Cellphone").
QString DeviceFolderName(const QString& deviceName);

// The output folder of a target (device-list column 12) with a trailing "/". Empty when the
// column is empty or not an absolute path.
QString DeviceOutputFolder(const DeviceRow& device);

// The folder of a new job (job column 7).
// - `deviceCount`: the number of target devices in the multi-device list (its rows without
//   the title row).
// - `appendMode`: the "append" switch of the settings file (a settings line containing
//   "append" in any letter case).
// With fewer than two devices, or in append mode, the target's output folder; otherwise the
// output folder + DeviceFolderName(model) + "/". Empty when the target has no usable folder.
QString JobOutputFolder(const DeviceRow& device, int deviceCount, bool appendMode);

// Creates `folder` with its missing parents and runs the write test on it. False when the
// folder is empty, cannot be created or cannot be written to.
bool EnsureOutputFolder(const QString& folder);

// The folder of a source path: everything up to and including its last "/". Empty when the
// path is not absolute.
QString SourceFolder(const QString& sourcePath);

// Whether the per-part folder options apply: the part argument does not contain "chapter"
// and the queue type (column 1) contains neither "DVD" nor "BLURAY".
bool FolderAdjustmentApplies(const QStringList& queueRow, const QString& partArgument);

// "(VIDEO) Keep folder structure": the source folder with its drive replaced by the job
// folder. `driveRoot` is the mount point of the volume holding the source ("/" or empty for
// the root volume): "/media/d/Movies/Kids/" on "/media/d" with the job folder
// "/home/u/Videos/" gives "/home/u/Videos/Movies/Kids/". The relative part is taken from the
// cleaned source folder, so it cannot climb out of the job folder; a source folder that is
// not below `driveRoot` (or not absolute) leaves the job folder as it is.
QString KeepStructureFolder(const QString& sourceFolder, const QString& driveRoot,
                            const QString& jobFolder);

// The folder adjustments of one part (run before the part's command is composed). When
// FolderAdjustmentApplies: with `videofolder` the folder becomes the source folder (queue
// column 21); then with `videostructure` it becomes KeepStructureFolder of the source folder
// on its volume and is created with its missing parents. Otherwise `jobFolder` unchanged.
// `partArgument`: the entry of the job's part list (the entries of one job all agree on
// "chapter").
QString AdjustOutputFolder(const QStringList& queueRow, const QString& jobFolder,
                           const QString& partArgument, const Options& options);

// Whether an existing output gets a numbered name: `frename` "Check (and rename) if file
// exists" is checked and `useeps` is not. Otherwise the engine overwrites it.
bool CollisionRenaming(const Options& options);

// The collision check: the name to write in `folder`.
// - `renaming`: CollisionRenaming(options).
// - `sourcePath`: the job's source file (queue column 21); never chosen as output.
// - `partSuffixes`: the suffixes of the job's split parts ("01", "02", ...); empty for a job
//   written as one file.
// A name is taken when folder + name + suffix + "." + extension exists (as anything, a
// dangling link included) for no suffix or any of `partSuffixes`. With renaming, the first of
// name, name + "(1)", name + "(2)", ... that is not taken. Without renaming, `name` itself, so
// an existing file is overwritten, unless that would write onto the source file, through a
// symbolic link or onto a folder: then the first numbered name that is not taken. The
// numbers go on past 99 up to 9999; an empty text when every one is taken. The name is first
// cut so that the longest numbered name with its suffix and extension fits in 255 bytes.
// With `claims`, the name chosen is also claimed for this process (OutputClaims.h): a name
// another run is writing counts as taken and is never written over, renaming or not.
QString UniqueOutputName(const QString& folder, const QString& name, const QString& extension,
                         bool renaming, const QString& sourcePath = {},
                         const QStringList& partSuffixes = {}, OutputClaims* claims = nullptr);

// The part of `name` after its last "/" (the whole name when it has none).
QString FileNamePart(const QString& name);

// The shown file name (job column 11): FileNamePart(name) + "." + extension.
QString ShownFileName(const QString& name, const QString& extension);

// The file the engine writes: folder + name + partSuffix + "." + extension. `partSuffix` is
// the suffix of a split part (empty otherwise). The name with its suffix is put in the safe
// form and cut to fit the 255-byte limit with the extension; "/", "\" and control characters
// of the extension become "-" or are dropped. Empty when `folder` is empty or the extension
// alone leaves no room.
QString OutputPath(const QString& folder, const QString& name, const QString& extension,
                   const QString& partSuffix = {});

// The output of a job.
struct JobOutput {
    QString folder;    // job column 7
    QString name;      // job column 8 (queue column 52 after cleaning)
    QString shownName; // job column 11
    QString path;      // folder + name + "." + extension; empty when no safe path exists
    QString error;     // why `path` is empty
    bool ok() const { return !path.isEmpty(); }
};

// When the job row is made: cleans queue column 52 (stored back), and gives the job's
// folder, name, shown name (the name + "." + extension) and path.
// - `extension`: the format's output extension, without the dot.
// - `deviceCount`, `appendMode`: as for JobOutputFolder.
JobOutput MakeJobOutput(QStringList& queueRow, const DeviceRow& device, const Options& options,
                        const QString& extension, int deviceCount, bool appendMode);

// The collision check of a job that is not a second pass. The folder adjustments come first,
// so the check looks in the folder the engine will write to. `jobFolder` and `jobName` are
// job columns 7 and 8; `extension` is job column 3; `partArgument` and `partSuffixes` as for
// AdjustOutputFolder and UniqueOutputName. The caller stores folder, name and shown name in
// columns 7, 8 and 11, and for a first pass copies the folder and name to the second-pass row.
JobOutput ResolveJobOutput(const QStringList& queueRow, const QString& jobFolder,
                           const QString& jobName, const QString& extension,
                           const QString& partArgument, const Options& options,
                           const QStringList& partSuffixes = {}, OutputClaims* claims = nullptr);

// AMV in AVI (extension "amvx"): the engine writes this file, renamed after each part.
QString AmvTempPath(const QString& folder);

struct AmvPartResult {
    QString name;      // job column 8
    QString shownName; // job column 11
    QString path;      // the file the part was renamed to
    QString error;     // empty when the rename succeeded
    bool ok() const { return error.isEmpty(); }
};

// After a part of an AMV-in-AVI job: the name is normalised like a title and made safe, the
// collision check runs with ".avi", and folder + "temp.amv" is renamed to folder + name +
// ".avi", or with more than one part to folder + name + two-digit `partNumber` + ".avi" (that
// name is checked for collisions too). Without renaming an existing file is replaced.
// `partNumber` counts from 1; `sourcePath` as for UniqueOutputName.
AmvPartResult FinishAmvPart(const QString& folder, const QString& name, int partNumber,
                            int partCount, const QString& sourcePath, const Options& options);

// The output check after a job: true when `finuse` "Ignore file-in-use check" is checked, or
// when folder + name + "." + extension (or, when that does not exist, folder + name + ".mp4")
// exists, is not a folder and is not empty. For "amvx" the ".avi" file is checked.
bool OutputProduced(const QString& folder, const QString& name, const QString& extension,
                    const Options& options);

} // namespace kestrova

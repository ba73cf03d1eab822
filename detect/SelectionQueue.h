#pragma once

#include "base/Grid.h"
#include "detect/QueueRow.h"

#include <optional>

namespace kestrova {

// What the "Selection settings" view shows for the current row of the queue.
struct SelectionView {
    bool valid = false; // the current row is a data row; nothing else is filled otherwise

    QString name;         // "Modify resulting filename:" and the preview window's caption
    bool convert = false; // "Enable selection for conversion"

    // The preview window's aspect selector: shown when the row holds a ratio (see aspectChoice).
    bool hasAspect = false;
    double aspect = 0;

    // Audio selector: one entry per distinct track label; the panel shows when there are
    // entries. The index is -1 when there are no entries.
    QStringList audioEntries;
    int audioIndex = -1;
    bool audioVisible = false;

    // Subtitle selector; the panel shows when the row has a subtitle list.
    QStringList subtitleEntries;
    int subtitleIndex = -1;
    bool subtitleVisible = false;
    bool subtitlesOn = false; // "Subtitles:"

    // The preview window's position bars, in whole seconds, and the texts of its range
    // buttons ("h:mm:ss").
    qint64 maximum = 0;
    qint64 rangeStart = 0;
    qint64 rangeEnd = 0;
    QString startText;
    QString endText;
    QString lengthText; // rangeEnd - rangeStart
    QString maximumText;
    // The hint of the range bar at a playback position: position " (" length " " maximum ")".
    QString rangeHint(double positionSeconds) const;

    // Scenes panel (disc titles with more than one scene). The spin boxes keep their value
    // where the row leaves a field empty.
    bool scenesVisible = false;
    int sceneMaximum = 0;
    std::optional<int> firstScene;
    std::optional<int> lastScene;
    std::optional<int> scenesPerPart;
    bool sceneRangeOn = false; // "Start scene:"
    bool splitOn = false;      // "Split in parts of "

    // Angles panel (disc titles with more than one angle).
    bool anglesVisible = false;
    int angleMaximum = 0;
    std::optional<int> angleNumber;
    bool angleOn = false; // "Select angle:"
};

// The entry of the aspect selector to select for a ratio: `index` into the entries, after
// appending `append` to them when it is not empty.
struct AspectChoice {
    int index = -1;
    QString append;
};

// `StringGrid1`: the titles the user means to convert, one row per source file or disc title.
// Row 0 holds the column titles; data rows start at 1. A data row exists when its column 0
// is not empty; the grid always has at least two rows (an empty row 1 when the queue is
// empty). The selection is the range of rows from `selectionTop` to `selectionBottom`.
//
// The row operations below only read and write the grid, the current row and the selection;
// the window runs them from its handlers. After join() and split() the caller recomputes the
// size estimates (column 36); the other operations leave them valid.
//
// Numbers are read from cells leniently: a cell that is empty, longer than 11 characters or
// not a number (after "," is turned into ".") counts as 0; whole numbers (scene and angle
// counts, track indexes, the rename number) accept at most 8 characters.
class SelectionQueue {
public:
    SelectionQueue();

    // Titles of row 0 and the widths of the columns in pixels: 0 hides a column, -1 is the
    // "Filename" column that fills the rest of the grid.
    static QString columnTitle(int column);
    static int columnWidth(int column);

    Grid grid;
    int currentRow = 1;
    int selectionTop = 1;
    int selectionBottom = 1;

    const QString& cell(int row, int column) const { return grid.cell(row, column); }
    void setCell(int row, int column, const QString& text) { grid.setCell(row, column, text); }
    int rowCount() const { return grid.rowCount(); }
    // What identification found about the source of a data row, for the queue's tip: its file
    // name, "1920x1080, 59.940 frames/s" (display size when known) and the notes, one a line
    // ("10-bit, HDR (HLG)"); empty for a row that is not a data row.
    QString sourceFacts(int row) const;
    // No data row: column 0 of row 1 is empty.
    bool isEmpty() const { return cell(1, Q::Number).isEmpty(); }
    // The row a new title is identified into: the last row when its column 1 is empty,
    // otherwise a row appended for it.
    int identifyRow();

    // --- Rows and selection ---

    // A row of the grid below row 0 whose column 0 is not empty.
    bool isDataRow(int row) const;
    // The selection in order and limited to rows 1 to the last row; first > last when nothing
    // of it lies there.
    int firstSelected() const;
    int lastSelected() const;
    // Makes `row` current and the only selected row.
    void selectRow(int row);
    // At least two rows and a current row of at least 1 (before the current row is loaded).
    void ensureRows();

    // --- Reordering ---

    // A single selected data row from row 2 on / above the last row.
    bool canMoveUp() const;
    bool canMoveDown() const;
    // Exchange the selected row with the one above / below; the moved row stays current and
    // selected. False (nothing changed) when not possible.
    bool moveUp();
    bool moveDown();

    // --- Join, split, duplicate, remove, empty ---

    // "Join selection into 1 file" is offered: the selection spans more than one row from a
    // data row t, and every further selected data row has the display size of t, t's source
    // is an AVI file (the extension of the last input in column 22) unless `joinNonAvi`
    // ("Enable JOIN for non-AVI"), and, for a "DVD" row t, the same source path.
    bool canJoin(bool joinNonAvi) const;
    // Joins the selected rows into the first one: inputs (column 22) and lengths (columns 35
    // and 25) are added up, the emptied rows are deleted and the first row becomes current.
    // The caller checks canJoin() first. Needs a size refresh.
    bool join();
    // Splits each selected data row in two halves overlapping about two seconds: the row keeps
    // the first half (name + ".1"), a copy appended at the end takes the second (name + ".2").
    // Needs a size refresh; the name field then shows the current row's name.
    bool split();
    // Appends a copy of each selected data row at the end of the queue.
    bool duplicate();
    // Empties the selected rows (never row 0) and deletes them; the queue keeps at least one
    // (empty) data row. The caller runs this only while grid clicks are enabled.
    bool remove();
    // Empties rows 1 and below and leaves two rows; row 1 becomes current.
    void emptyQueue();

    // Numbered output names (column 52): prefix + number + suffix, the number counting up from
    // `numberText` and written with at least as many digits as that text has characters. With
    // one or two rows selected every data row is renamed, with three or more the selected
    // ones; with `enabledOnly` rows whose column 34 is not "yes" (any case) are skipped.
    // Returns the number of rows renamed.
    int rename(const QString& prefix, const QString& numberText, const QString& suffix,
               bool enabledOnly);

    // --- Custom subtitles ---

    // Title of the file dialog for the current row: "Select sub for: " + the file name for
    // "VIDEO" rows, else "Select Custom SRT".
    QString customSubtitleCaption() const;
    // The folder of the current row's source (the dialog's first folder unless
    // "Start Directory" asks for the documents folder).
    QString customSubtitleFolder() const;
    // Adds the chosen ".srt" file to the current row's subtitle list, selects it and turns
    // subtitles on. Returns its index in the subtitle selector, or -1 (nothing changed) when
    // there is no current data row or the path is empty or holds a line break. A file that is
    // already in the list is selected without being added twice. The caller then reloads the
    // row (selectionView()).
    int appendCustomSubtitle(const QString& path);

    // --- "Selection settings" edits (only while grid clicks are enabled: the caller checks) ---

    // Every selected data row.
    void setOutputName(const QString& name);
    void setConvert(bool convert);
    void setSplitOn(bool on);
    // The current row. The audio and subtitle choices return the line for a running engine
    // ("switch_audio " / "sub_select " + the entry up to its first blank), empty when nothing
    // was written; the caller sends it only when an engine runs.
    QString chooseAudio(int index, const QString& entry);
    QString setSubtitlesOn(bool on, int index, const QString& entry);
    QString chooseSubtitle(int index, const QString& entry);
    void setSceneRangeOn(bool on);
    // A scene or angle value also turns its option on ("Yes"); the caller checks its box.
    void setFirstScene(int scene);
    void setLastScene(int scene);
    void setScenesPerPart(int scenes);
    void setAngleOn(bool on);
    void setAngleNumber(int angle);

    // --- Loading the current row ---

    SelectionView selectionView() const;
    // The selector entries of a track list (one track a line): one per distinct label, in
    // order, empty lines left out.
    static QStringList trackEntries(const QString& trackList);
    // The aspect selector's entry for a ratio: the first entry containing the ratio with six
    // decimals ("%f"); else the entry ratio + ":1", appended unless already there.
    static AspectChoice aspectChoice(const QStringList& entries, double ratio);

private:
    int currentDataRow() const; // the current row when it is a data row, else -1
    void deleteRow(int row);    // never below two rows
    void setSelectedCells(int column, const QString& text);
};

} // namespace kestrova

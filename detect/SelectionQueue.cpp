/*
 * Keeps the conversion queue as a grid of text cells whose row 0 holds column titles; a later row
 * is a data row only while its Number cell is filled. The selection is currentRow plus two ends
 * stored in either order, which firstSelected and lastSelected order and clamp for the edits that
 * walk the range. Reordering, join, split, duplicate, remove and rename change rows, the settings
 * setters write the selection or the current data row, and selectionView reads the same cells back
 * for the form. Track choices are kept as entry text and as index, and the text wins when read
 * back.
 */
#include "detect/SelectionQueue.h"

#include "base/NumberText.h"
#include "detect/StreamChoice.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Flag cells hold these exact texts; selectionView compares with ==, while rename reads Convert in
// any case.
const QString Yes = QStringLiteral("Yes");
const QString No = QStringLiteral("No");

// A whole number cell: at most 8 characters, else (or when not a whole number) 0.
int ReadWhole(const QString& text)
{
    // For example "  42 " gives 42, while "4.5" and the nine characters "123456789" give 0; a sign
    // is accepted.
    const QString number = text.trimmed();
    if (number.isEmpty() || number.size() > 8) return 0;
    bool ok = false;
    const int value = number.toInt(&ok);
    return ok ? value : 0;
}

// The shortest decimal text that reads back as the same number: 150, 180.5, 0.04.
QString ShortestText(double value)
{
    if (value == 0) return QStringLiteral("0"); // also for -0
    // Format 'f' writes plain decimals, never an exponent.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// The lines of a track list (CR LF or LF), empty lines left out.
QStringList TrackLines(const QString& list)
{
    QStringList lines;
    // For example "a\r\n\r\nb" gives a and b.
    for (QString line : list.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!line.isEmpty()) lines.append(line);
    }
    return lines;
}

// The label a track line shows in its selector: its choice text, whose first word is the
// engine's stream id.
QString TrackLabel(const QString& line)
{
    return StreamChoiceText(line).trimmed();
}

// The selector entry of a row's choice: the entry with the chosen text, else the index cell
// (the index of the chosen line counts lines, which may repeat a text).
int ChosenEntry(const QStringList& entries, const QString& choice, const QString& indexCell);

// The line that switches a running engine to a selector entry: the command and the entry
// up to its first blank.
QString EngineSwitchLine(const QString& command, const QString& entry)
{
    // For example command "switch_audio " and entry "2 English" give "switch_audio 2"; an entry
    // without a blank is used whole.
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    return command + (blank < 0 ? entry : entry.left(blank));
}

// The extension of the last input of an engine input argument (column 22): the quoted path
// and a blank, possibly after input options or other inputs.
QString LastInputExtension(const QString& engineInput)
{
    // For example ' -i "/media/a.avi" ' is trimmed, loses its closing quotes and keeps a.avi after
    // the last slash, giving avi; a name without a dot gives an empty text.
    QString path = engineInput.trimmed();
    while (path.endsWith(QLatin1Char('"')))
        path.chop(1);
    path = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}

// An index cell of a selector with `count` entries: 0 when empty or outside the entries,
// -1 when there are none.
int SelectorIndex(const QString& text, int count)
{
    if (count <= 0) return -1;
    const int index = ReadWhole(text);
    // For example "7" with 3 entries, or an unreadable cell, gives 0.
    return index >= 0 && index < count ? index : 0;
}

std::optional<int> OptionalWhole(const QString& text)
{
    // An empty cell gives nullopt, so an unset value stays apart from 0; unreadable text still
    // gives 0.
    if (text.isEmpty()) return std::nullopt;
    return ReadWhole(text);
}

} // namespace

// Reads lengthText and maximumText, which selectionView fills, so it needs a view built from a
// data row.
QString SelectionView::rangeHint(double positionSeconds) const
{
    return FormatClock(positionSeconds) + QStringLiteral(" (") + lengthText + QLatin1Char(' ') +
           maximumText + QLatin1Char(')');
}

// Row 0 holds the column titles and row 1 starts empty: two rows are the minimum deleteRow and
// emptyQueue keep.
SelectionQueue::SelectionQueue()
    : grid(Q::ColumnCount, 2)
{
    for (int column = 0; column < Q::ColumnCount; ++column)
        grid.setCell(0, column, columnTitle(column));
}

QString SelectionQueue::columnTitle(int column)
{
    switch (column) {
    case Q::Number:
        return QStringLiteral("#");
    case Q::Kind:
        return QStringLiteral("Type");
    case Q::Width:
        return QStringLiteral("Width");
    case Q::Height:
        return QStringLiteral("Height");
    case Q::Duration:
        return QStringLiteral("Duration");
    case Q::Convert:
        return QStringLiteral("Convert");
    case Q::FileSize:
        return QStringLiteral("Filesize");
    case Q::Started:
        return QStringLiteral("Started");
    case Q::Finished:
        return QStringLiteral("Finished");
    case Q::AverageSpeed:
        return QStringLiteral("Av Speed");
    case Q::OutputName:
        return QStringLiteral("Filename");
    case Q::DisplayWidth:
        return QStringLiteral("Width");
    case Q::DisplayHeight:
        return QStringLiteral("Height");
    default:
        return {};
    }
}

int SelectionQueue::columnWidth(int column)
{
    switch (column) {
    case Q::Number:
        return 50;
    case Q::Kind:
        return 45;
    case Q::Duration:
        return 90;
    case Q::Convert:
        return 70;
    case Q::FileSize:
        return 70;
    case Q::OutputName:
        return -1;
    default:
        return 0;
    }
}

QString SelectionQueue::sourceFacts(int row) const
{
    if (!isDataRow(row)) return {};
    // The display size is used only when both display cells are filled, else the picture size; a
    // result may read the file name, then "720x576, 25 frames/s", then the notes.
    QStringList lines{cell(row, Q::FileName)};
    const bool display =
        !cell(row, Q::DisplayWidth).isEmpty() && !cell(row, Q::DisplayHeight).isEmpty();
    const QString width = cell(row, display ? Q::DisplayWidth : Q::Width);
    const QString height = cell(row, display ? Q::DisplayHeight : Q::Height);
    QStringList picture;
    if (!width.isEmpty() && !height.isEmpty()) picture << width + QLatin1Char('x') + height;
    if (!cell(row, Q::FrameRate).isEmpty())
        picture << cell(row, Q::FrameRate) + QStringLiteral(" frames/s");
    if (!picture.isEmpty()) lines << picture.join(QStringLiteral(", "));
    if (!cell(row, Q::SourceNotes).isEmpty()) lines << cell(row, Q::SourceNotes);
    return lines.join(QLatin1Char('\n'));
}

// Reuses the last row while its Kind is empty, such as the blank row left by the constructor or
// emptyQueue, instead of appending; last >= 1 keeps the title row from being reused.
int SelectionQueue::identifyRow()
{
    const int last = rowCount() - 1;
    if (last >= 1 && cell(last, Q::Kind).isEmpty()) return last;
    return grid.appendRow();
}

bool SelectionQueue::isDataRow(int row) const
{
    return row >= 1 && row < rowCount() && !cell(row, Q::Number).isEmpty();
}

int SelectionQueue::firstSelected() const
{
    // For example top 5 and bottom 3 give 3, and row 0 is lifted to 1.
    return std::max(std::min(selectionTop, selectionBottom), 1);
}

int SelectionQueue::lastSelected() const
{
    // Clamped to the last row; with both ends below 1 the range comes out empty.
    return std::min(std::max(selectionTop, selectionBottom), rowCount() - 1);
}

void SelectionQueue::selectRow(int row)
{
    currentRow = row;
    selectionTop = row;
    selectionBottom = row;
}

void SelectionQueue::ensureRows()
{
    if (rowCount() < 2) grid.setRowCount(2);
    if (currentRow < 1) currentRow = 1;
}

int SelectionQueue::currentDataRow() const
{
    return isDataRow(currentRow) ? currentRow : -1;
}

void SelectionQueue::deleteRow(int row)
{
    // With only the title row and one row left, the row is cleared rather than removed.
    if (rowCount() > 2)
        grid.removeRow(row);
    else
        grid.clearRow(row);
}

void SelectionQueue::setSelectedCells(int column, const QString& text)
{
    for (int row = firstSelected(); row <= lastSelected(); ++row)
        if (isDataRow(row)) setCell(row, column, text);
}

// --- Reordering ---

bool SelectionQueue::canMoveUp() const
{
    const int row = firstSelected();
    // Only a single selected data row moves, and row 1 cannot go above the title row.
    return row == lastSelected() && row >= 2 && isDataRow(row);
}

bool SelectionQueue::canMoveDown() const
{
    const int row = firstSelected();
    return row == lastSelected() && row < rowCount() - 1 && isDataRow(row);
}

bool SelectionQueue::moveUp()
{
    if (!canMoveUp()) return false;
    const int row = firstSelected();
    grid.swapRows(row, row - 1);
    selectRow(row - 1);
    return true;
}

bool SelectionQueue::moveDown()
{
    if (!canMoveDown()) return false;
    const int row = firstSelected();
    grid.swapRows(row, row + 1);
    selectRow(row + 1);
    return true;
}

// --- Join, split, duplicate, remove, empty ---

bool SelectionQueue::canJoin(bool joinNonAvi) const
{
    // Needs at least two rows with a data row on top. Only the top row's last input is tested for
    // the avi extension; every data row below must share its display width and height, and for a
    // DVD top row also its SourcePath.
    const int top = firstSelected();
    const int bottom = lastSelected();
    if (top >= bottom || !isDataRow(top)) return false;
    const bool avi =
        LastInputExtension(cell(top, Q::EngineInput)).compare(u"avi", Qt::CaseInsensitive) == 0;
    if (!avi && !joinNonAvi) return false;
    const bool dvd = cell(top, Q::Kind) == QLatin1String("DVD");
    for (int row = top + 1; row <= bottom; ++row) {
        if (!isDataRow(row)) continue;
        if (ParseNumber(cell(row, Q::DisplayWidth)) != ParseNumber(cell(top, Q::DisplayWidth)) ||
            ParseNumber(cell(row, Q::DisplayHeight)) != ParseNumber(cell(top, Q::DisplayHeight)))
            return false;
        if (dvd && cell(row, Q::SourcePath) != cell(top, Q::SourcePath)) return false;
    }
    return true;
}

// Works on the selected range without calling canJoin. Each later data row's engine input is
// appended to the top's and its RangeSeconds added: 150 and 30.5 give "180.5" and a matching
// Duration; the row is then cleared.
bool SelectionQueue::join()
{
    const int top = firstSelected();
    const int bottom = lastSelected();
    if (top >= bottom || !isDataRow(top)) return false;
    for (int row = top + 1; row <= bottom; ++row) {
        if (!isDataRow(row)) continue;
        setCell(top, Q::EngineInput,
                cell(top, Q::EngineInput) + QLatin1Char(' ') + cell(row, Q::EngineInput));
        const double length =
            ParseNumber(cell(top, Q::RangeSeconds)) + ParseNumber(cell(row, Q::RangeSeconds));
        setCell(top, Q::RangeSeconds, ShortestText(length));
        setCell(top, Q::Duration, FormatClock(length));
        grid.clearRow(row);
    }
    // Rows are deleted from the bottom up so the indexes still to be visited stay valid; every row
    // left with an empty engine input goes.
    for (int row = bottom; row >= top; --row)
        if (cell(row, Q::EngineInput).isEmpty()) deleteRow(row);
    selectRow(top < rowCount() ? top : std::max(top - 1, 1));
    return true;
}

// Each selected data row is copied to the end and both become halves. Start 100, end 400 and 300
// seconds give half 150: the copy starts at 249, the row ends at 251, both record 151 seconds, and
// the names get .1 and .2.
bool SelectionQueue::split()
{
    bool changed = false;
    for (int row = firstSelected(); row <= lastSelected(); ++row) {
        if (!isDataRow(row)) continue;
        const int copy = grid.appendRow();
        grid.setRow(copy, grid.row(row));
        const QString name = cell(row, Q::OutputName);
        const double start = ParseNumber(cell(row, Q::RangeStart));
        const double end = ParseNumber(cell(row, Q::RangeEnd));
        const double half = ParseNumber(cell(row, Q::RangeSeconds)) / 2;
        setCell(copy, Q::RangeStart, QString::number(RoundHalfEven(end - half - 1)));
        setCell(row, Q::RangeEnd, QString::number(RoundHalfEven(start + half + 1)));
        for (const int part : {row, copy}) {
            setCell(part, Q::Duration, FormatClock(half + 1));
            setCell(part, Q::RangeSeconds, QString::number(RoundHalfEven(half + 1)));
        }
        setCell(row, Q::OutputName, name + QStringLiteral(".1"));
        setCell(copy, Q::OutputName, name + QStringLiteral(".2"));
        changed = true;
    }
    return changed;
}

bool SelectionQueue::duplicate()
{
    bool changed = false;
    for (int row = firstSelected(); row <= lastSelected(); ++row) {
        if (!isDataRow(row)) continue;
        grid.setRow(grid.appendRow(), grid.row(row));
        changed = true;
    }
    return changed;
}

// Clears every selected row, then deletes the ones left empty; returns whether any of them was a
// data row, and selects the top row clamped to the grid.
bool SelectionQueue::remove()
{
    const int top = firstSelected();
    const int bottom = lastSelected();
    bool hadData = false;
    for (int row = top; row <= bottom; ++row) {
        hadData = hadData || isDataRow(row);
        grid.clearRow(row);
    }
    for (int row = bottom; row >= top; --row)
        if (cell(row, Q::EngineInput).isEmpty()) deleteRow(row);
    if (top <= bottom) selectRow(std::clamp(top, 1, rowCount() - 1));
    return hadData;
}

void SelectionQueue::emptyQueue()
{
    grid.setRowCount(2);
    grid.clearRow(1);
    selectRow(1);
}

// Numbers from numberText, zero-padded to its length: prefix "ep", "07" and no suffix give ep07,
// ep08, up to ep10, and more digits widen the number. The whole queue is renamed unless three or
// more rows are selected; rows skipped by enabledOnly take no number.
int SelectionQueue::rename(const QString& prefix, const QString& numberText, const QString& suffix,
                           bool enabledOnly)
{
    qint64 number = ReadWhole(numberText);
    // At least one digit, also for an empty number field.
    const int width = std::max(int(numberText.size()), 1);
    int first = 1;
    int last = rowCount() - 1;
    if (lastSelected() - firstSelected() + 1 >= 3) {
        first = firstSelected();
        last = lastSelected();
    }
    int renamed = 0;
    for (int row = first; row <= last; ++row) {
        if (!isDataRow(row)) continue;
        if (enabledOnly && cell(row, Q::Convert).compare(u"yes", Qt::CaseInsensitive) != 0)
            continue;
        const QString digits = QString::number(number).rightJustified(width, QLatin1Char('0'));
        setCell(row, Q::OutputName, prefix + digits + suffix);
        ++number;
        ++renamed;
    }
    return renamed;
}

// --- Custom subtitles ---

QString SelectionQueue::customSubtitleCaption() const
{
    const int row = currentDataRow();
    if (row >= 0 && cell(row, Q::Kind) == QLatin1String("VIDEO"))
        return QStringLiteral("Select sub for: ") + cell(row, Q::FileName);
    return QStringLiteral("Select Custom SRT");
}

QString SelectionQueue::customSubtitleFolder() const
{
    // The folder keeps its trailing slash; a path without a slash gives an empty text.
    const int row = currentDataRow();
    if (row < 0) return {};
    const QString& source = cell(row, Q::SourcePath);
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : source.left(slash + 1);
}

// Returns -1 without a current data row, or for an empty path or one holding a line break, which
// would split the line-based track cell. The "SRT File:" line is added once, the cell rejoined
// with CR LF, and its index found among the same deduplicated labels selectionView uses; subtitles
// are then turned on with that choice.
int SelectionQueue::appendCustomSubtitle(const QString& path)
{
    const int row = currentDataRow();
    if (row < 0 || path.isEmpty() || path.contains(QLatin1Char('\n')) ||
        path.contains(QLatin1Char('\r')))
        return -1;
    const QString entry = QStringLiteral("SRT File:") + path;
    QStringList lines = TrackLines(cell(row, Q::SubtitleTracks));
    if (!lines.contains(entry)) lines.append(entry);
    setCell(row, Q::SubtitleTracks, lines.join(QStringLiteral("\r\n")));
    const int index = int(trackEntries(cell(row, Q::SubtitleTracks)).indexOf(TrackLabel(entry)));
    setCell(row, Q::SubtitlesOn, QStringLiteral("YES"));
    setCell(row, Q::SubtitleChoice, entry);
    setCell(row, Q::SubtitleIndex, QString::number(index));
    return index;
}

// --- "Selection settings" edits ---

void SelectionQueue::setOutputName(const QString& name)
{
    // Writes every selected data row, not only the current one.
    setSelectedCells(Q::OutputName, name);
}

void SelectionQueue::setConvert(bool convert)
{
    setSelectedCells(Q::Convert, convert ? Yes : No);
}

void SelectionQueue::setSplitOn(bool on)
{
    setSelectedCells(Q::SplitOn, on ? Yes : No);
}

QString SelectionQueue::chooseAudio(int index, const QString& entry)
{
    const int row = currentDataRow();
    // A negative index, when no entry is chosen, changes nothing and returns an empty line for the
    // engine.
    if (row < 0 || index < 0) return {};
    setCell(row, Q::AudioChoice, entry);
    setCell(row, Q::AudioIndex, QString::number(index));
    return EngineSwitchLine(QStringLiteral("switch_audio "), entry);
}

QString SelectionQueue::setSubtitlesOn(bool on, int index, const QString& entry)
{
    const int row = currentDataRow();
    if (row < 0) return {};
    // This flag is stored as YES or NO, unlike the Yes and No of the others; selectionView
    // compares with YES.
    setCell(row, Q::SubtitlesOn, on ? QStringLiteral("YES") : QStringLiteral("NO"));
    // With a negative index only the on flag changes.
    return chooseSubtitle(index, entry);
}

QString SelectionQueue::chooseSubtitle(int index, const QString& entry)
{
    const int row = currentDataRow();
    if (row < 0 || index < 0) return {};
    setCell(row, Q::SubtitleChoice, entry);
    setCell(row, Q::SubtitleIndex, QString::number(index));
    return EngineSwitchLine(QStringLiteral("sub_select "), entry);
}

void SelectionQueue::setSceneRangeOn(bool on)
{
    setCell(currentDataRow(), Q::SceneRangeOn, on ? Yes : No);
}

void SelectionQueue::setFirstScene(int scene)
{
    const int row = currentDataRow();
    // Setting either scene bound turns the scene range on.
    setCell(row, Q::FirstScene, QString::number(scene));
    setCell(row, Q::SceneRangeOn, Yes);
}

void SelectionQueue::setLastScene(int scene)
{
    const int row = currentDataRow();
    setCell(row, Q::LastScene, QString::number(scene));
    setCell(row, Q::SceneRangeOn, Yes);
}

void SelectionQueue::setScenesPerPart(int scenes)
{
    const int row = currentDataRow();
    // Setting scenes per part turns splitting on.
    setCell(row, Q::ScenesPerPart, QString::number(scenes));
    setCell(row, Q::SplitOn, Yes);
}

void SelectionQueue::setAngleOn(bool on)
{
    setCell(currentDataRow(), Q::AngleOn, on ? Yes : No);
}

void SelectionQueue::setAngleNumber(int angle)
{
    const int row = currentDataRow();
    // Choosing an angle turns angle selection on.
    setCell(row, Q::AngleNumber, QString::number(angle));
    setCell(row, Q::AngleOn, Yes);
}

// --- Loading the current row ---

namespace {

int ChosenEntry(const QStringList& entries, const QString& choice, const QString& indexCell)
{
    // Text wins over the index: entries a, b, c with choice "b " give 1; an absent choice with
    // index "2" gives 2, and "9" gives 0.
    const int byText = int(entries.indexOf(choice.trimmed()));
    return byText >= 0 ? byText : SelectorIndex(indexCell, int(entries.size()));
}

} // namespace

// Empty and repeated labels are dropped, so an entry's position can differ from its line's
// position in the list.
QStringList SelectionQueue::trackEntries(const QString& trackList)
{
    QStringList entries;
    for (const QString& line : TrackLines(trackList)) {
        const QString label = TrackLabel(line);
        if (!label.isEmpty() && !entries.contains(label)) entries.append(label);
    }
    return entries;
}

// First an entry containing the ratio with six decimals, such as 1.777778; else the shortest text
// of the ratio with ":1", such as "2.35:1". When neither is present, the index is one past the end
// and the entry text is returned for adding.
AspectChoice SelectionQueue::aspectChoice(const QStringList& entries, double ratio)
{
    const QString sixDecimals = QString::number(ratio, 'f', 6);
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).contains(sixDecimals)) return {i, {}};
    const QString entry = ShortestText(ratio) + QStringLiteral(":1");
    const int present = int(entries.indexOf(entry));
    if (present >= 0) return {present, {}};
    return {int(entries.size()), entry};
}

SelectionView SelectionQueue::selectionView() const
{
    SelectionView view;
    const int row = currentDataRow();
    // Without a current data row the view is returned before valid is set.
    if (row < 0) return view;
    view.valid = true;
    view.name = cell(row, Q::OutputName);
    view.convert = cell(row, Q::Convert) == Yes;

    view.aspect = ParseNumber(cell(row, Q::Aspect));
    // An aspect of 0 or below counts as none.
    view.hasAspect = view.aspect > 0;

    view.audioEntries = trackEntries(cell(row, Q::AudioTracks));
    view.audioVisible = !view.audioEntries.isEmpty();
    view.audioIndex =
        ChosenEntry(view.audioEntries, cell(row, Q::AudioChoice), cell(row, Q::AudioIndex));

    // The subtitle selector shows whenever the cell has text, even if it yields no labels, while
    // audio needs at least one label.
    view.subtitleVisible = !cell(row, Q::SubtitleTracks).isEmpty();
    view.subtitleEntries = trackEntries(cell(row, Q::SubtitleTracks));
    view.subtitleIndex = ChosenEntry(view.subtitleEntries, cell(row, Q::SubtitleChoice),
                                     cell(row, Q::SubtitleIndex));
    view.subtitlesOn = view.subtitleVisible && cell(row, Q::SubtitlesOn) == QLatin1String("YES");

    view.maximum = RoundHalfEven(ParseNumber(cell(row, Q::Length)));
    view.rangeStart = RoundHalfEven(ParseNumber(cell(row, Q::RangeStart)));
    view.rangeEnd = RoundHalfEven(ParseNumber(cell(row, Q::RangeEnd)));
    view.startText = FormatClock(double(view.rangeStart));
    view.endText = FormatClock(double(view.rangeEnd));
    // The length comes from the rounded bounds, not from RangeSeconds.
    view.lengthText = FormatClock(double(view.rangeEnd - view.rangeStart));
    view.maximumText = FormatClock(double(view.maximum));

    // Scene and angle fields are filled only for more than one scene or angle; otherwise they keep
    // the view's defaults.
    const int scenes = ReadWhole(cell(row, Q::Scenes));
    if (scenes > 1) {
        view.scenesVisible = true;
        view.sceneMaximum = scenes;
        view.firstScene = OptionalWhole(cell(row, Q::FirstScene));
        view.lastScene = OptionalWhole(cell(row, Q::LastScene));
        view.scenesPerPart = OptionalWhole(cell(row, Q::ScenesPerPart));
        view.sceneRangeOn = cell(row, Q::SceneRangeOn) == Yes;
        view.splitOn = cell(row, Q::SplitOn) == Yes;
    }
    const int angles = ReadWhole(cell(row, Q::Angles));
    if (angles > 1) {
        view.anglesVisible = true;
        view.angleMaximum = angles;
        view.angleNumber = OptionalWhole(cell(row, Q::AngleNumber));
        view.angleOn = cell(row, Q::AngleOn) == Yes;
    }
    return view;
}

} // namespace kestrova

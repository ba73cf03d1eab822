#include "catalogue/DeviceListCheck.h"

#include "base/Grid.h"
#include "catalogue/FormatTable.h"
#include "catalogue/MultiDeviceList.h"
#include "settings/Options.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kestrova {

namespace {

using R = DeviceRow;

bool HasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// A whole number within the range of the control `option`, times `factor`.
QString NumberProblem(const QString& value, const char* option, int factor = 1)
{
    const OptionDef* d = Options::definition(QLatin1String(option));
    const qint64 low = qint64(d->min) * factor;
    const qint64 high = qint64(d->max) * factor;
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,10}$"));
    bool inRange = false;
    if (whole.match(value).hasMatch()) {
        const qint64 number = value.toLongLong();
        inRange = number >= low && number <= high;
    }
    if (inRange) return {};
    return QStringLiteral("is not a whole number from %1 to %2").arg(low).arg(high);
}

// The number of entries of the selector `option`, as a whole number from 1.
QString EntryProblem(const QString& value, const char* option)
{
    const OptionDef* d = Options::definition(QLatin1String(option));
    const qsizetype count = d->items.size();
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,3}$"));
    if (whole.match(value).hasMatch() && value.toInt() >= 1 && value.toInt() <= count) return {};
    return QStringLiteral("is not a whole number from 1 to %1").arg(count);
}

QString TextProblem(const QString& value)
{
    return HasControlCharacter(value) ? QStringLiteral("holds a control character") : QString();
}

// The cell's value as a message shows it: control characters as "\x.." escapes.
QString Shown(const QString& value)
{
    QString shown;
    for (const QChar c : value.left(80)) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (value.size() > 80) shown += QStringLiteral("...");
    return shown;
}

QString ColumnName(int column)
{
    const QString title = MultiDeviceList::titleRow()[column];
    switch (column) {
    case R::ScreenRatingOn:
        return QStringLiteral("Screenrating on");
    case R::ScreenRating:
        return QStringLiteral("Screenrating");
    case R::FullUpscaling:
        return QStringLiteral("Full upscaling");
    case R::ConstantQuality:
        return QStringLiteral("CRF on");
    case R::QualityValue:
        return QStringLiteral("CRF");
    default:
        return title.isEmpty() ? QString::number(column) : title;
    }
}

} // namespace

QString DeviceCellProblem(int column, const QString& value, const FormatTable& formats)
{
    if (value.isEmpty()) return {};
    switch (column) {
    case R::Model:
    case R::Brand:
        return TextProblem(value);
    case R::Resolution: {
        static const QRegularExpression size(QStringLiteral("^ *[0-9]{1,5} *x *[0-9]{1,5} *$"));
        return size.match(value).hasMatch() ? QString()
                                            : QStringLiteral("is not a frame size \"W x H\"");
    }
    case R::VideoRate:
        return NumberProblem(value, "vq");
    case R::AudioRate:
        return NumberProblem(value, "aq");
    case R::Format:
        return formats.indexOf(ResolvedFormatCode(value)) >= 0
                   ? QString()
                   : QStringLiteral("is not a conversion format");
    case R::FrameRate:
        return NumberProblem(value, "frps");
    case R::Brightness:
        return NumberProblem(value, "jvtrackbar2", 5);
    case R::Contrast:
        return NumberProblem(value, "jvtrackbar3", 5);
    case R::Channels:
        return EntryProblem(value, "ac");
    case R::Volume:
        return NumberProblem(value, "jvtrackbar1");
    case R::Passes:
        return EntryProblem(value, "pass");
    case R::Output:
        if (HasControlCharacter(value)) return QStringLiteral("holds a control character");
        return value.startsWith(QLatin1Char('/')) ? QString()
                                                  : QStringLiteral("is not an absolute folder");
    case R::ScreenRatingOn:
    case R::FullUpscaling:
    case R::ConstantQuality:
        return value == QLatin1String("Yes") ? QString() : QStringLiteral("is not \"Yes\"");
    case R::ScreenRating:
        return NumberProblem(value, "rating");
    case R::QualityValue:
        return NumberProblem(value, "dCRFvalue");
    default:
        return {}; // not used
    }
}

QString DeviceListProblem(const Grid& grid, const FormatTable& formats, const QString& file)
{
    const int columns = grid.columnCount();
    if (columns != R::ColumnCount)
        return QStringLiteral("%1, line 1: a device list has %2 columns, not %3")
            .arg(file)
            .arg(int(R::ColumnCount))
            .arg(columns);
    if (grid.rowCount() < 2)
        return QStringLiteral("%1, line 2: the list holds no device").arg(file);
    for (int row = 1; row < grid.rowCount(); ++row)
        for (int column = 0; column < columns; ++column) {
            const QString& value = grid.cell(row, column);
            const QString problem = DeviceCellProblem(column, value, formats);
            if (problem.isEmpty()) continue;
            const qint64 line = 3 + qint64(row) * columns + column;
            return QStringLiteral("%1, line %2, column %3 (%4): \"%5\" %6")
                .arg(file)
                .arg(line)
                .arg(column)
                .arg(ColumnName(column), Shown(value), problem);
        }
    return {};
}

bool ReadDeviceList(MultiDeviceList& list, const QByteArray& bytes, const FormatTable& formats,
                    const QString& file, QString* error)
{
    Grid grid(R::ColumnCount, 2);
    QString reason;
    QString problem;
    if (bytes.trimmed().isEmpty())
        problem = file + QStringLiteral(": the file is empty");
    else if (!ReadCellList(grid, bytes, &reason))
        problem = file + QStringLiteral(": ") + reason;
    else
        problem = DeviceListProblem(grid, formats, file);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    list.fromGrid(grid);
    return true;
}

GridLoad LoadDeviceList(MultiDeviceList& list, const QString& path, const FormatTable& formats,
                        QString* error)
{
    if (!QFileInfo::exists(path)) return GridLoad::Missing;
    QFile file(path);
    // A list the grids can hold is far smaller; a larger file is not read into memory.
    const qint64 MaxBytes = qint64(64) << 20;
    QString problem;
    QByteArray bytes;
    if (!file.open(QIODevice::ReadOnly))
        problem = file.errorString();
    else if (file.size() > MaxBytes)
        problem = QStringLiteral("the file is larger than a device list can be");
    else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) problem = file.errorString();
    }
    if (!problem.isEmpty()) {
        if (error) *error = path + QStringLiteral(": ") + problem;
        return GridLoad::Failed;
    }
    return ReadDeviceList(list, bytes, formats, path, error) ? GridLoad::Loaded : GridLoad::Failed;
}

} // namespace kestrova

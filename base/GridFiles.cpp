#include "base/GridFiles.h"
#include "base/WholeFile.h"

#include "base/Grid.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

namespace kestrova {

namespace {

const char CellEnd = 0x00;
const char RowEnd = 0x01;

// A file of garbage can hold a row per byte or two, and a grid row costs far more than that,
// so the rows read are limited to about 4 million cells, counting two cells of cost per row
// (at most about 250 MB for a grid of empty cells): 55,000 rows of the 73-column queue. The
// program's own grids stay far below.
const qint64 MaxCells = qint64(1) << 22;
// No grid of the program has more than a few dozen columns.
const qint64 MaxColumns = qint64(1) << 14;

void SetError(QString* error, const QString& text)
{
    if (error) *error = text;
}

QString WithPath(const QString& path, const QString& text)
{
    return path + QStringLiteral(": ") + text;
}

// Decodes cells one by one. A U+FEFF at the start of a cell is text of the cell, not a
// byte-order mark to be dropped.
class CellDecoder {
public:
    QString operator()(QByteArrayView bytes) { return m_decoder.decode(bytes); }

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                       QStringDecoder::Flag::ConvertInitialBom};
};

// The cell's text as it goes into a file: the bytes that end cells or lines become blanks.
QByteArray CellBytes(const QString& cell, char first, char second)
{
    QByteArray bytes = cell.toUtf8();
    for (char& byte : bytes)
        if (byte == first || byte == second) byte = ' ';
    return bytes;
}

// A count line: a whole number of decimal digits, blanks around it allowed. Large values are
// held at a bound far above anything a file can hold. -1 when the line is no whole number.
qint64 CountValue(QByteArrayView line)
{
    line = line.trimmed();
    if (line.startsWith('+')) line = line.sliced(1);
    if (line.isEmpty()) return -1;
    const qint64 bound = qint64(1) << 40;
    qint64 value = 0;
    for (const char digit : line) {
        if (digit < '0' || digit > '9') return -1;
        value = std::min(value * 10 + (digit - '0'), bound);
    }
    return value;
}

// The lines of a text one by one: LF, CR LF and a lone CR end a line; the text after the last
// line end is a line when it is not empty.
class LineReader {
public:
    explicit LineReader(QByteArrayView text)
        : m_text(text)
    {}

    bool next(QByteArrayView& line)
    {
        if (m_next >= m_text.size()) return false;
        qsizetype end = m_next;
        while (end < m_text.size() && m_text[end] != '\n' && m_text[end] != '\r')
            ++end;
        line = m_text.sliced(m_next, end - m_next);
        if (end + 1 < m_text.size() && m_text[end] == '\r' && m_text[end + 1] == '\n') ++end;
        m_next = end + 1;
        return true;
    }

private:
    QByteArrayView m_text;
    qsizetype m_next = 0;
};

// Writes the whole file or leaves the old one.
bool WriteFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QString reason;
    if (SaveWholeFile(path, bytes, &reason)) return true;
    SetError(error, WithPath(path, reason));
    return false;
}

GridLoad ReadFile(const QString& path, QByteArray& bytes, QString* error)
{
    if (!QFileInfo::exists(path)) return GridLoad::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, WithPath(path, file.errorString()));
        return GridLoad::Failed;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        SetError(error, WithPath(path, file.errorString()));
        return GridLoad::Failed;
    }
    return GridLoad::Loaded;
}

} // namespace

QByteArray GridStreamBytes(const Grid& grid)
{
    QByteArray bytes;
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int column = 0; column < grid.columnCount(); ++column) {
            if (column > 0) bytes += CellEnd;
            bytes += CellBytes(grid.cell(row, column), CellEnd, RowEnd);
        }
        bytes += RowEnd;
    }
    return bytes;
}

bool ReadGridStream(Grid& grid, const QByteArray& bytes, QString* error)
{
    const int columns = grid.columnCount();
    // Every row end closes a row; the text after the last one is an incomplete row.
    const qint64 rowEnds = std::count(bytes.cbegin(), bytes.cend(), RowEnd);
    const qint64 maxRows = std::max<qint64>(1, MaxCells / (columns + 2));
    const int rows = int(std::min(rowEnds, maxRows));
    const bool complete = bytes.isEmpty() || bytes.back() == RowEnd;

    Grid read(columns, rows);
    CellDecoder decode;
    const char* data = bytes.constData();
    qsizetype start = 0;
    int row = 0;
    int column = 0;
    for (qsizetype i = 0; i < bytes.size() && row < rows; ++i) {
        if (data[i] != CellEnd && data[i] != RowEnd) continue;
        if (column < columns)
            read.setCell(row, column, decode(QByteArrayView(data + start, i - start)));
        start = i + 1;
        if (data[i] == CellEnd) {
            ++column;
        } else {
            ++row;
            column = 0;
        }
    }
    grid = std::move(read);

    if (rowEnds > maxRows) {
        SetError(error, QStringLiteral("too many rows; only the first %1 were read").arg(rows));
        return false;
    }
    if (!complete) {
        SetError(error, QStringLiteral("the last row is incomplete and was not read"));
        return false;
    }
    return true;
}

QByteArray CellListBytes(const Grid& grid)
{
    QByteArray bytes = QByteArray::number(grid.columnCount()) + "\r\n" +
                       QByteArray::number(grid.rowCount()) + "\r\n";
    for (int row = 0; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            bytes += CellBytes(grid.cell(row, column), '\r', '\n') + "\r\n";
    return bytes;
}

bool ReadCellList(Grid& grid, const QByteArray& bytes, QString* error)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3); // a byte-order mark
    LineReader reader(text);
    QByteArrayView line;

    const qint64 columns = reader.next(line) ? CountValue(line) : -1;
    if (columns < 1 || columns > MaxColumns) {
        SetError(
            error,
            QStringLiteral("the column count is not a whole number from 1 to %1").arg(MaxColumns));
        return false;
    }
    const qint64 declaredRows = reader.next(line) ? CountValue(line) : -1;
    if (declaredRows < 1) {
        SetError(error, QStringLiteral("the row count is not a whole number of at least 1"));
        return false;
    }

    // The rows come from the cells the file holds, never from the count alone.
    qint64 cellsHeld = 0;
    for (LineReader counter = reader; counter.next(line);)
        ++cellsHeld;
    const qint64 cellsDeclared = columns * declaredRows;
    const qint64 rowsHeld =
        std::min(declaredRows, std::max<qint64>(1, (cellsHeld + columns - 1) / columns));
    const qint64 maxRows = std::max<qint64>(1, MaxCells / (columns + 2));
    const int rows = int(std::min(rowsHeld, maxRows));

    Grid read(int(columns), rows);
    const qint64 cells = std::min({cellsHeld, cellsDeclared, rows * columns});
    CellDecoder decode;
    for (qint64 index = 0; index < cells && reader.next(line); ++index)
        read.setCell(int(index / columns), int(index % columns), decode(line));
    grid = std::move(read);

    if (rowsHeld > maxRows) {
        SetError(error, QStringLiteral("too many rows; only the first %1 were read").arg(rows));
        return false;
    }
    if (cellsHeld < cellsDeclared) {
        SetError(error, QStringLiteral("the file ends after %1 of its %2 cells")
                            .arg(cellsHeld)
                            .arg(cellsDeclared));
        return false;
    }
    return true;
}

bool SaveGridStream(const Grid& grid, const QString& path, QString* error)
{
    return WriteFile(path, GridStreamBytes(grid), error);
}

GridLoad LoadGridStream(Grid& grid, const QString& path, QString* error)
{
    QByteArray bytes;
    const GridLoad result = ReadFile(path, bytes, error);
    if (result != GridLoad::Loaded) return result;
    QString problem;
    if (ReadGridStream(grid, bytes, &problem)) return GridLoad::Loaded;
    SetError(error, WithPath(path, problem));
    return GridLoad::Failed;
}

bool SaveCellList(const Grid& grid, const QString& path, QString* error)
{
    return WriteFile(path, CellListBytes(grid), error);
}

GridLoad LoadCellList(Grid& grid, const QString& path, QString* error)
{
    QByteArray bytes;
    const GridLoad result = ReadFile(path, bytes, error);
    if (result != GridLoad::Loaded) return result;
    QString problem;
    if (ReadCellList(grid, bytes, &problem)) return GridLoad::Loaded;
    SetError(error, WithPath(path, problem));
    return GridLoad::Failed;
}

} // namespace kestrova

/*
 * Builds the queue grid with its column titles in row 0, and answers which title and width each
 * column gets and which row a newly identified title is written into.
 */
#include "convert/SelectionQueue.h"

namespace kestrova {

// Two rows to begin with: the titles and an empty row 1, which isEmpty reads as an empty queue.
SelectionQueue::SelectionQueue()
    : grid(Q::ColumnCount, 2)
{
    for (int column = 0; column < Q::ColumnCount; ++column)
        grid.setCell(0, column, columnTitle(column));
}

QString SelectionQueue::columnTitle(int column)
{
    // Both width/height pairs share the titles "Width" and "Height"; any column without a case
    // gets an empty title.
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
    // Only six columns have a case; every other column, the width and height columns among them,
    // gets 0.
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

int SelectionQueue::identifyRow()
{
    const int last = rowCount() - 1;
    // last >= 1 keeps the titles row from being reused. In a new queue, rowCount is 2, so last is
    // 1; if its Kind cell is empty, row 1 is returned. Once that cell is filled, appendRow
    // supplies the row.
    if (last >= 1 && cell(last, Q::Kind).isEmpty()) return last;
    return grid.appendRow();
}

} // namespace kestrova

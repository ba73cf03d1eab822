#include "convert/JobList.h"

namespace kestrova {

JobList::JobList()
    : grid(J::ColumnCount, 2)
{
    clear();
}

QString JobList::columnTitle(int column)
{
    switch (column) {
    case J::Number:
        return QStringLiteral("#");
    case J::Tool:
        return QStringLiteral("tool");
    case J::Code:
        return QStringLiteral("code");
    case J::Ext:
        return QStringLiteral("ext");
    case J::ExtraOptions:
        return QStringLiteral("aspect/fps");
    case J::VideoCodec:
        return QStringLiteral("vf");
    case J::Input:
        return QStringLiteral("infile");
    case J::OutFolder:
        return QStringLiteral("outfolder");
    case J::OutName:
        return QStringLiteral("outfile");
    case J::FileName:
        return QStringLiteral("Filename");
    case J::Length:
        return QStringLiteral("Length");
    case J::DeviceCaps:
        return QStringLiteral("Device");
    case J::ResolutionShown:
        return QStringLiteral("Resolution");
    case J::Status:
        return QStringLiteral("Status");
    case J::Started:
        return QStringLiteral("Started");
    case J::Finished:
        return QStringLiteral("Finished");
    case J::OutputPath:
        return QStringLiteral("Output");
    default:
        return {};
    }
}

bool JobList::isVisibleColumn(int column)
{
    return column == J::Number || column == J::FileName ||
           (column >= J::Length && column <= J::OutputPath);
}

int JobList::jobCount() const
{
    int count = 0;
    for (int row = 1; row < grid.rowCount(); ++row)
        if (!grid.cell(row, J::Number).isEmpty()) ++count;
    return count;
}

void JobList::clear()
{
    grid.setRowCount(2);
    grid.clearRow(1);
    for (int column = 0; column < J::ColumnCount; ++column)
        grid.setCell(0, column, columnTitle(column));
    currentRow = 1;
}

int JobList::appendJobRow()
{
    const int last = grid.rowCount() - 1;
    if (last >= 1 && grid.cell(last, J::Number).isEmpty()) return last;
    return grid.appendRow();
}

} // namespace kestrova

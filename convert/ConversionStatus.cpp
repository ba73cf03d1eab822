/*
 * Saves the job list to a status file in the settings folder and reads it back, with the cells of
 * columns the view does not show emptied on both paths. Saving passes ConversionStatusGrid to
 * SaveGridStream. Loading first checks that the path is a regular file, then that it loads, then
 * that its first row carries every shown column's title. A file that fails is set aside before the
 * failure is reported. Only a Loaded result replaces the job list and makes row 1 current.
 */
#include "convert/ConversionStatus.h"

#include "base/Grid.h"
#include "base/WholeFile.h"
#include "convert/JobList.h"

#include <QFileInfo>

namespace kestrova {

namespace {

const char* const StatusFile = "laststatus_state.txt";

void EmptyHiddenColumns(Grid& grid)
{
    // Starts at 1 because row 0 is the title row, which keeps all its cells; HasJobTitles reads
    // that row after loading.
    for (int row = 1; row < grid.rowCount(); ++row)
        for (int column = 0; column < grid.columnCount(); ++column)
            if (!JobList::isVisibleColumn(column)) grid.setCell(row, column, QString());
}

// The title row of a job list: the saved file is one when every shown column has its title.
bool HasJobTitles(const Grid& grid)
{
    for (int column = 0; column < grid.columnCount(); ++column)
        if (JobList::isVisibleColumn(column) &&
            grid.cell(0, column) != JobList::columnTitle(column))
            return false;
    return true;
}

} // namespace

QString ConversionStatusPath(const QString& settingsFolder)
{
    // The name is appended directly, so the folder text must already end with a separator for the
    // file to land inside it.
    return settingsFolder + QLatin1String(StatusFile);
}

Grid ConversionStatusGrid(const JobList& jobs)
{
    Grid grid = jobs.grid;
    EmptyHiddenColumns(grid);
    return grid;
}

bool SaveConversionStatus(const JobList& jobs, const QString& settingsFolder, QString* error)
{
    return SaveGridStream(ConversionStatusGrid(jobs), ConversionStatusPath(settingsFolder), error);
}

GridLoad LoadConversionStatus(JobList& jobs, const QString& settingsFolder, QString* message)
{
    const QString path = ConversionStatusPath(settingsFolder);
    const QFileInfo file(path);
    // A dangling symlink does not exist but is still treated as present, so it is reported as not
    // a regular file rather than Missing.
    if (!file.exists() && !file.isSymLink()) return GridLoad::Missing;
    QString problem;
    Grid grid(jobs.grid.columnCount(), 2);
    // A named pipe or a folder would be no status (and a pipe would wait for a writer).
    GridLoad result = file.isFile() ? LoadGridStream(grid, path, &problem) : GridLoad::Failed;
    // LoadGridStream may fail without a reason; this gives such a failure a reason that names the
    // file.
    if (result == GridLoad::Failed && problem.isEmpty())
        problem = path + QStringLiteral(": not a regular file");
    if (result == GridLoad::Loaded && !HasJobTitles(grid)) {
        result = GridLoad::Failed;
        problem = path + QStringLiteral(": not a saved job list");
    }
    // If the stream reports Missing, the job list is left alone and nothing is renamed.
    if (result == GridLoad::Missing) return result;
    if (result == GridLoad::Failed) {
        QString reason;
        // Only a regular file is renamed; a folder or pipe is reported without touching it.
        const QString aside = file.isFile() ? SetFileAside(path, &reason) : QString();
        if (message)
            *message = QStringLiteral("The conversion status of the last run was not loaded: ") +
                       problem +
                       (aside.isEmpty()
                            ? (reason.isEmpty()
                                   ? QString()
                                   : QStringLiteral("; it could not be renamed (%1)").arg(reason))
                            : QStringLiteral("; the file was renamed to ") + aside);
        return result;
    }
    EmptyHiddenColumns(grid);
    // A status holding only the title row still gets one job row, so row 1 can be made current.
    if (grid.rowCount() < 2) grid.setRowCount(2);
    jobs.grid = grid;
    jobs.currentRow = 1;
    return GridLoad::Loaded;
}

} // namespace kestrova

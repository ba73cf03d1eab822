#pragma once

#include "base/GridFiles.h"

#include <QString>

namespace kestrova {

class Grid;
class JobList;

// The conversion status of the last run ("Save conversion status on close"): the job list as
// the status view shows it, kept as a GridStream in "laststatus_state.txt" of the settings
// folder.

QString ConversionStatusPath(const QString& settingsFolder);

// The job list as it is saved: every row, with each job row's cells of the columns the view
// does not show (JobList::isVisibleColumn) emptied; the title row as it is.
Grid ConversionStatusGrid(const JobList& jobs);

// Replaces the file whole or leaves it as it was; false with the reason (naming the file).
bool SaveConversionStatus(const JobList& jobs, const QString& settingsFolder, QString* error);

// Reads the saved status into `jobs`. Missing: no file, `jobs` as it was. Failed: the file is
// no saved status (cut short, not a job list, unreadable); it is renamed to "<name>.broken"
// (see SetFileAside) so that nothing is lost or read again, `jobs` is as it was and `message`
// says what happened. Loaded: `jobs` holds the saved rows, hidden columns empty, row 1
// current.
GridLoad LoadConversionStatus(JobList& jobs, const QString& settingsFolder, QString* message);

} // namespace kestrova

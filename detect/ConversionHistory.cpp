#include "detect/ConversionHistory.h"

namespace kestrova {

// The in-memory table only; the files, the lock and the rules of each step come with the
// history's own work.

ConversionHistory::ConversionHistory(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_database.setRow(0, {QStringLiteral("#"), QStringLiteral("Date"), QStringLiteral("Device"),
                          QStringLiteral("Name")});
}

void ConversionHistory::load() {}

bool ConversionHistory::notdone(const QString&) const
{
    return true;
}

bool ConversionHistory::recorded(const QString&) const
{
    return false;
}

void ConversionHistory::add2FileList(const QString&, const QString&) {}

void ConversionHistory::recordOutput(const QString&) {}

int ConversionHistory::importPaths(const QStringList&)
{
    return 0;
}

void ConversionHistory::removeRows(const QList<int>&) {}

void ConversionHistory::ignoreProfile(const QList<int>&) {}

void ConversionHistory::clear() {}

int ConversionHistory::search(const QString&, int) const
{
    return -1;
}

void ConversionHistory::addWatchedFolder(const QString&) {}

void ConversionHistory::watchDropped(const QStringList&) {}

void ConversionHistory::removeWatchedFolder(int) {}

void ConversionHistory::clearWatchedFolders() {}

bool ConversionHistory::save()
{
    return true;
}

} // namespace kestrova

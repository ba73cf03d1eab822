#include "detect/FolderMonitor.h"

namespace kestrova {

// The timer's ticks and its interval come with the watched folders' own work.

FolderMonitor::FolderMonitor(Flags& flags, const Options& options, SourceScanner& scanner,
                             QObject* parent)
    : QObject(parent)
    , m_flags(flags)
    , m_options(options)
    , m_scanner(scanner)
{}

void FolderMonitor::monitorTimerTick() {}

void FolderMonitor::monitorvalueChange() {}

} // namespace kestrova

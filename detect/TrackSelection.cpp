// The user's choice of a disc's titles, and the preview of a title.
#include "detect/TrackSelection.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/NumberText.h"
#include "base/WorkingFolders.h"
#include "detect/QueueRow.h"
#include "engine/EngineHost.h"

#include <QEventLoop>

#include <algorithm>

namespace kestrova {

TrackSelection::TrackSelection(AppLog& log, EngineHost& engine, QObject* parent)
    : QObject(parent)
    , m_log(log)
    , m_engine(engine)
{
    connect(&m_previewRunner, &EngineRunner::lineRead, this,
            [this](const QString& line, bool) { previewLine(line); });
    connect(&m_previewRunner, &EngineRunner::terminated, this, &TrackSelection::previewTerminated);
}

TrackSelection::~TrackSelection()
{
    // The runner kills a preview still running when it goes.
    disconnect(&m_previewRunner, nullptr, this, nullptr);
}

bool TrackSelection::choose(DiscGrid& grid, const QString& discName)
{
    if (m_open) {
        m_log.write(QStringLiteral("Track selection for ") + discName +
                    QStringLiteral(" not shown: another one is open"));
        return false;
    }
    m_entries.clear();
    m_inputs.clear();
    m_discName = discName;
    m_longest = -1;
    for (int r = 0; r < grid.size(); ++r) {
        const QStringList& row = grid[r];
        Entry entry;
        entry.row = r;
        entry.number = row.value(TitleNumberColumn).toInt();
        entry.text = row.value(Q::Kind) + QStringLiteral(" - ") + row.value(Q::Title) +
                     QStringLiteral(" - ") + row.value(Q::Duration);
        if (!row.value(Q::Length).isEmpty() &&
            (m_longest < 0 ||
             ParseNumber(row[Q::Length]) > ParseNumber(grid[m_entries[m_longest].row][Q::Length])))
            m_longest = int(m_entries.size());
        m_entries << entry;
        m_inputs << row.value(Q::EngineInput);
    }
    if (m_longest >= 0) m_entries[m_longest].checked = true;

    m_open = true;
    m_accepted = false;
    emit opened();
    if (ask)
        ask(*this);
    else
        ok();
    if (m_open) {
        QEventLoop loop;
        connect(this, &TrackSelection::closed, &loop, &QEventLoop::quit);
        if (m_open) loop.exec();
    }
    // The program ended every event loop (it is closing): nothing is chosen.
    if (m_open) {
        m_log.write(QStringLiteral("Track selection ended with the program: nothing of ") +
                    m_discName + QStringLiteral(" is queued"));
        close(false);
    }
    if (!m_accepted) return false;

    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.row >= grid.size()) continue;
        QStringList& row = grid[entry.row];
        if (entry.checked) {
            row[Q::VideoFormat] = QStringLiteral("xx");
            continue;
        }
        const QString number = row.value(TitleNumberColumn);
        row = QStringList(DiscGridColumns);
        row[TitleNumberColumn] = number;
    }
    return true;
}

void TrackSelection::setChecked(int entry, bool checked)
{
    if (entry >= 0 && entry < m_entries.size()) m_entries[entry].checked = checked;
}

bool TrackSelection::checkTitles(const QList<int>& numbers)
{
    for (const int number : numbers)
        if (std::none_of(m_entries.cbegin(), m_entries.cend(),
                         [number](const Entry& entry) { return entry.number == number; }))
            return false;
    for (Entry& entry : m_entries)
        entry.checked = numbers.contains(entry.number);
    return true;
}

QString TrackSelection::titleList() const
{
    QStringList titles;
    for (const Entry& entry : m_entries)
        titles << entry.text;
    return titles.join(QStringLiteral("; "));
}

void TrackSelection::ok()
{
    if (!m_open) return;
    close(true);
}

void TrackSelection::cancel()
{
    if (!m_open) return;
    m_log.write(QStringLiteral("Track selection cancelled: nothing of ") + m_discName +
                QStringLiteral(" is queued"));
    close(false);
}

void TrackSelection::windowClosed()
{
    if (!m_open) return;
    m_log.write(QStringLiteral("Track selection window closed: nothing of ") + m_discName +
                QStringLiteral(" is queued"));
    close(false);
}

void TrackSelection::close(bool accepted)
{
    stopPreview();
    m_accepted = accepted;
    m_open = false;
    emit closed();
}

QString TrackSelection::previewCommand(int entry, qulonglong windowId) const
{
    QString input = m_inputs.value(entry).trimmed();
    // The title is read by number; the scheme comes after the quoted disc path, which may
    // hold anything.
    const qsizetype at = input.lastIndexOf(QLatin1String(" dvdnav://"));
    if (at >= 0) input.replace(at, 10, QStringLiteral(" dvd://"));
    // XVideo where the display has it, else plain X11 scaled to the panel (-zoom).
    return QuoteArgument(m_engine.folders().engineFolder + QStringLiteral("mplayer3.exe")) +
           QStringLiteral(" -vo xv,x11 -zoom -slave -nokeepaspect ") + input +
           QStringLiteral(" -wid ") + QString::number(windowId);
}

bool TrackSelection::startPreview(int entry, qulonglong windowId)
{
    if (previewPlaying() || entry < 0 || entry >= m_entries.size()) return false;
    m_previewEntry = entry;
    m_previewPrinted = false;
    m_previewPlayed = false;
    m_previewStopped = false;
    m_previewLastLine.clear();
    m_previewRunner.setWorkingDirectory(m_engine.folders().engineFolder);
    m_previewRunner.setCommandLine(previewCommand(entry, windowId));
    QString error;
    if (!m_previewRunner.run(&error)) {
        m_log.write(QStringLiteral("The preview of ") + m_entries[entry].text +
                    QStringLiteral(" could not start: ") + error);
        m_previewEntry = -1;
        return false;
    }
    return true;
}

void TrackSelection::stopPreview()
{
    if (!previewPlaying()) return;
    m_previewStopped = true;
    m_previewRunner.terminate();
}

void TrackSelection::previewLine(const QString& line)
{
    if (line.trimmed().isEmpty()) return;
    if (!line.trimmed().startsWith(QLatin1String("Exiting..."))) m_previewLastLine = line.trimmed();
    if (line.contains(QLatin1String("Starting playback"))) m_previewPlayed = true;
    if (m_previewPrinted) return;
    m_previewPrinted = true;
    emit previewShowing();
}

void TrackSelection::previewTerminated(int)
{
    // An engine that ended without playing, unasked, could not read the title.
    if (!m_previewPlayed && !m_previewStopped && m_previewEntry >= 0 &&
        m_previewEntry < m_entries.size())
        m_log.write(
            QStringLiteral("The preview could not play ") + m_entries[m_previewEntry].text +
            (m_previewLastLine.isEmpty() ? QString() : QStringLiteral(": ") + m_previewLastLine));
    m_previewEntry = -1;
    emit previewEnded();
}

} // namespace kestrova

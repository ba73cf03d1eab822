/*
 * Answers a disc's track selection with the titles given by --titles. parse reads the numbers, and
 * answer installs a callback on the scanner that checks them and confirms, or records what is
 * missing and cancels. problem then reports, after the scan, whether the callback ran and found
 * every number. The callback captures this object, so it must live through the scan.
 */
#include "app/cli/TitleChoice.h"

#include "app/MainCore.h"
#include "detect/TrackSelection.h"

#include <algorithm>

namespace kestrova::cli {

bool TitleChoice::parse(const QString& list, QString* error)
{
    // For "1,3,3" this keeps 1 and 3 once each; "1,,3", "0" and "x" are refused, and error must be
    // a valid pointer.
    m_numbers.clear();
    for (const QString& part : list.split(QLatin1Char(','))) {
        bool ok = false;
        const int number = part.trimmed().toInt(&ok);
        if (!ok || number < 1) {
            *error = QStringLiteral("--titles takes title numbers joined by \",\": ") + list;
            m_numbers.clear();
            return false;
        }
        if (!m_numbers.contains(number)) m_numbers << number;
    }
    return true;
}

void TitleChoice::answer(MainCore& core)
{
    if (!isSet()) return;
    // Turning "askscanx" on makes the disc scan call the ask callback set below.
    core.options.setChecked(QStringLiteral("askscanx"), true);
    core.scanner.discs.selection.ask = [this](TrackSelection& selection) {
        m_asked = true;
        // When all the numbers can be checked, the selection is confirmed as the window's OK would
        // be.
        if (selection.checkTitles(m_numbers)) {
            selection.ok();
            return;
        }
        // Records each number that no entry of the disc has, for the message.
        for (const int number : std::as_const(m_numbers))
            if (std::none_of(selection.entries().cbegin(), selection.entries().cend(),
                             [number](const TrackSelection::Entry& entry) {
                                 return entry.number == number;
                             }))
                m_missing << number;
        m_titles.clear();
        for (const TrackSelection::Entry& entry : selection.entries())
            m_titles += QStringLiteral("\n  %1\t%2").arg(entry.number).arg(entry.text);
        // The selection is cancelled, so no titles of this disc are queued.
        selection.cancel();
    };
}

QString TitleChoice::problem(const QString& path) const
{
    if (!isSet()) return {};
    // The callback never ran, so the path gave no disc selection to answer.
    if (!m_asked) return QStringLiteral("--titles: no disc titles to choose from in ") + path;
    if (m_missing.isEmpty()) return {};
    QStringList numbers;
    for (const int number : m_missing)
        numbers << QString::number(number);
    return QStringLiteral("no title ") + numbers.join(QStringLiteral(", ")) +
           QStringLiteral(" on ") + path + QStringLiteral("; its titles:") + m_titles;
}

} // namespace kestrova::cli

#pragma once

#include "base/EngineRunner.h"
#include "detect/DiscTitles.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kestrova {

class AppLog;
class EngineHost;

// The choice of a disc's titles by the user (`TForm5` without its widgets): one entry per
// title with its check, the selection-window flag on which the disc scan waits, and the
// preview with the window's own engine runner (`JvCreateProcess1`). The disc scan calls
// choose(); whoever answers is given by `ask`: the window opens itself and answers later
// through ok() or cancel(); the command line and the tests answer at once.
class TrackSelection : public QObject {
    Q_OBJECT
public:
    struct Entry {
        int row = 0;    // the title's row of the title table
        int number = 0; // the title number
        QString text;   // kind + " - " + title name + " - " + length clock text
        bool checked = false;
    };

    TrackSelection(AppLog& log, EngineHost& engine, QObject* parent = nullptr);
    ~TrackSelection() override;

    // Asked once the entries are filled and the flag is set; it answers with ok() or cancel(),
    // at once or later. Without it the pre-checked longest title is taken, as if OK had been
    // pressed.
    std::function<void(TrackSelection&)> ask;

    // The title table's choice: fills the entries (the longest title checked, the first of
    // equal lengths), asks, and waits on the event loop until the flag is cleared. OK marks
    // the checked titles "xx" in column 4 and empties the rows of the others; false when the
    // choice was cancelled (the grid is then left as it was).
    bool choose(DiscGrid& grid, const QString& discName);

    const QList<Entry>& entries() const { return m_entries; }
    int longestEntry() const { return m_longest; }
    void setChecked(int entry, bool checked);
    // Checks exactly the titles with these numbers; false (nothing changed) when one of them
    // is not on the disc.
    bool checkTitles(const QList<int>& numbers);
    // The disc's titles as one text ("1 Dvd_01 (0:00:12), 2 ..."), for messages.
    QString titleList() const;

    // The selection-window flag: set while the choice is open.
    bool isOpen() const { return m_open; }
    // "OK": a playing preview is stopped, the checks stand, the flag is cleared.
    void ok();
    // "Cancel": a playing preview is stopped, nothing of this disc is queued, the flag is
    // cleared. The rest of the queue stays as it is.
    void cancel();
    // The window was closed without OK or Cancel (the window manager's close): as Cancel.
    void windowClosed();

    // --- Preview ----------------------------------------------------------------------------
    // The preview command of an entry: the player in the engine folder, the video output, the
    // title's engine input read by title number, and " -wid " + the video panel's window.
    QString previewCommand(int entry, qulonglong windowId) const;
    // Starts the preview of an entry in the given window; false (logged) when it cannot start.
    bool startPreview(int entry, qulonglong windowId);
    // "Stop": ends the preview's engine, and no other.
    void stopPreview();
    bool previewPlaying() const { return m_previewRunner.isRunning(); }
    EngineRunner& previewRunner() { return m_previewRunner; }

signals:
    void opened();
    void closed();
    // The preview engine printed its first line: the video panel is shown, the button reads
    // "Stop".
    void previewShowing();
    // The preview engine ended: the panel is hidden, the button reads "Preview" again.
    void previewEnded();

private:
    void close(bool accepted);
    void previewLine(const QString& line);
    void previewTerminated(int exitCode);

    AppLog& m_log;
    EngineHost& m_engine;
    EngineRunner m_previewRunner;
    QList<Entry> m_entries;
    QStringList m_inputs; // the engine input of each entry
    QString m_discName;
    int m_longest = -1;
    bool m_open = false;
    bool m_accepted = false;
    // The preview that runs: whether it printed, whether it played, whether Stop ended it.
    int m_previewEntry = -1;
    bool m_previewPrinted = false;
    bool m_previewPlayed = false;
    bool m_previewStopped = false;
    QString m_previewLastLine;
};

} // namespace kestrova

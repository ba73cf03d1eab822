#pragma once

#include <QObject>
#include <QString>

namespace kestrova {

class AppLog;

// The buttons of a conversion run and the queue's row buttons.
struct RunButtons {
    bool go = false, skip = false, wait = false, stop = false;
    bool discSkip = false; // `skip2`: ends the running title scan of a disc
    bool queueBar = false; // `cbuttons`: join, move, remove, duplicate, split
};

// What the main window shows of the core's work besides the grids and the options: the
// status line, the caption, the run buttons, the caption of "Wait", the last engine command
// line (`Edit1`) and the failures the user must see. Subsystems write it; windows bind to it.
class WindowState : public QObject {
    Q_OBJECT
public:
    explicit WindowState(AppLog& log, QObject* parent = nullptr);

    const QString& statusText() const { return m_statusText; }
    void setStatusText(const QString& text);

    const QString& caption() const { return m_caption; }
    void setCaption(const QString& text);
    // The caption back to the application title.
    void resetCaption();

    const RunButtons& runButtons() const { return m_buttons; }
    void setRunButtons(const RunButtons& buttons);

    const QString& waitCaption() const { return m_waitCaption; } // "Wait" or "Waiting"
    void setWaitCaption(const QString& caption);

    const QString& lastCommandLine() const { return m_lastCommandLine; } // `Edit1`
    void setLastCommandLine(const QString& commandLine);

    // `spaceleft`: the free space where the files go, a panel of the status bar.
    const QString& freeSpaceText() const { return m_freeSpaceText; }
    void setFreeSpaceText(const QString& text);

    // The application's error dialog.
    void raiseError(const QString& message);
    // A failure the user must hear of (a save that failed): a log line, written even while a
    // stop is pending, and the error dialog.
    void reportFailure(const QString& message);

signals:
    void statusTextChanged(const QString& text);
    void captionChanged(const QString& text);
    void runButtonsChanged();
    void waitCaptionChanged(const QString& caption);
    void lastCommandLineChanged(const QString& commandLine);
    void freeSpaceTextChanged(const QString& text);
    void errorRaised(const QString& message);

private:
    AppLog& m_log;
    QString m_statusText;
    QString m_caption;
    RunButtons m_buttons;
    QString m_waitCaption = QStringLiteral("Wait");
    QString m_lastCommandLine;
    QString m_freeSpaceText;
};

} // namespace kestrova

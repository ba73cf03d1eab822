#pragma once

#include "base/LineAssembler.h"

#include <QObject>
#include <QProcess>
#include <QString>

namespace kestrova {

// The settings folder of the player and encoder builds of an engine program:
// "<the program's folder>/mplayer", which also holds the subtitle font. Every engine runs
// with MPLAYER_HOME set to it (see docs/platform.md).
QString PlayerSettingsFolder(const QString& program);

// The child-process component: starts one engine at a time in its own process group,
// with standard output and standard error merged into one stream, and delivers that
// stream as line reports (see LineAssembler) on the user-interface thread. Text can be
// queued for the engine's standard input.
class EngineRunner : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype PieceSize = 1024;         // output is read in pieces of this size
    static constexpr qsizetype MaxPendingOutput = 65536; // waiting output beyond this is dropped
    static constexpr qsizetype MaxPendingInput = 1024;   // standard input that may wait

    explicit EngineRunner(QObject* parent = nullptr);
    ~EngineRunner() override;

    void setCommandLine(const QString& commandLine) { m_commandLine = commandLine; }
    const QString& commandLine() const { return m_commandLine; }
    void setWorkingDirectory(const QString& folder) { m_workingDirectory = folder; }
    const QString& workingDirectory() const { return m_workingDirectory; }

    // Sets `process` up to run `commandLine` as this runner runs engines (merged output, the
    // engine's own process group and settings folder, ended with the program); false when the
    // command line is empty. Also for engines run beside the runner.
    static bool Prepare(QProcess& process, const QString& commandLine,
                        const QString& workingDirectory);

    // Starts the command line. Refuses while a process runs ("Cannot perform this
    // operation when process is running"); returns false with the reason when the
    // process cannot be created.
    bool run(QString* error);

    bool isRunning() const;
    pid_t processId() const; // also the process group; 0 when none runs

    // Queues text plus CR LF for the engine's standard input. False when no engine runs
    // or when the text would make more than 1024 bytes wait; the text is then lost.
    bool writeLn(const QString& text);

    // Console interrupt (Ctrl+C) to the engine's process group.
    void interrupt();

    // Force-ends the engine's process group.
    void terminate();

signals:
    // OnRead: a snapshot of the current output line.
    void lineRead(const QString& line, bool startsOnNewLine);
    // OnTerminate: after the process ended and all its output was delivered.
    void terminated(int exitCode);

private:
    void readOutput();
    void processFinished();
    void report(const QByteArray& line, bool startsOnNewLine);

    QProcess* m_process = nullptr;
    LineAssembler m_assembler;
    QString m_commandLine;
    QString m_workingDirectory;
    QString m_fileName;
    pid_t m_pid = 0;
    bool m_reading = false;
    bool m_finishPending = false;
};

} // namespace kestrova

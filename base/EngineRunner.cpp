#include "base/EngineRunner.h"

#include "base/CommandLine.h"
#include "base/EngineProcessTable.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace kestrova {

namespace {

// Runs in the child between fork and exec (async-signal-safe calls only).
void PrepareEngineProcess()
{
    // Each engine leads its own process group, so that an interrupt or a kill reaches the
    // engine and every helper it starts, and nothing else.
    ::setpgid(0, 0);
    // A program started in the background of a shell has interrupts ignored, and ignored
    // signals stay ignored across exec: the engine must still end cleanly on Ctrl+C.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
        ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // An engine does not outlive the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

QString PlayerSettingsFolder(const QString& program)
{
    return QFileInfo(program).absoluteDir().filePath(QStringLiteral("mplayer"));
}

EngineRunner::EngineRunner(QObject* parent)
    : QObject(parent)
    , m_assembler([this](const QByteArray& line, bool flag) { report(line, flag); })
{}

EngineRunner::~EngineRunner()
{
    if (m_process) {
        m_process->disconnect(this);
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            EngineProcessTable::instance().remove(m_pid);
        }
        m_process->waitForFinished(1000);
        delete m_process;
    }
}

bool EngineRunner::isRunning() const
{
    return m_process != nullptr;
}

pid_t EngineRunner::processId() const
{
    return m_pid;
}

bool EngineRunner::Prepare(QProcess& process, const QString& commandLine,
                           const QString& workingDirectory)
{
    QStringList args = SplitCommandLine(commandLine);
    if (args.isEmpty()) return false;
    const QString program = args.takeFirst();
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProgram(program);
    process.setArguments(args);
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    // The player and the encoder read their settings from the folder of their own beside
    // them, never from the user's ~/.mplayer (one broken line there fails every run), and
    // create nothing in the home folder. The launchers say the same; this covers engine
    // folders unpacked before they did. Every engine is named by its full path.
    if (QFileInfo(program).isAbsolute()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MPLAYER_HOME"), PlayerSettingsFolder(program));
        process.setProcessEnvironment(environment);
    }
    process.setChildProcessModifier(PrepareEngineProcess);
    return true;
}

bool EngineRunner::run(QString* error)
{
    if (isRunning()) {
        if (error) *error = QStringLiteral("Cannot perform this operation when process is running");
        return false;
    }
    auto* process = new QProcess(this);
    if (!Prepare(*process, m_commandLine, m_workingDirectory)) {
        delete process;
        if (error) *error = QStringLiteral("Empty command line");
        return false;
    }
    const QString program = process->program();

    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(-1)) {
        if (error)
            *error = QStringLiteral("Unable to start %1: %2").arg(program, process->errorString());
        delete process;
        return false;
    }

    m_process = process;
    m_pid = pid_t(process->processId());
    m_fileName = QFileInfo(program).fileName();
    m_finishPending = false;
    m_assembler.reset();
    EngineProcessTable::instance().add(m_fileName, m_pid);
    connect(process, &QProcess::readyReadStandardOutput, this, &EngineRunner::readOutput);
    connect(process, &QProcess::finished, this, &EngineRunner::processFinished);
    return true;
}

void EngineRunner::report(const QByteArray& line, bool startsOnNewLine)
{
    emit lineRead(QString::fromLocal8Bit(line), startsOnNewLine);
}

void EngineRunner::readOutput()
{
    // A handler of a line may wait on the event loop; output that arrives meanwhile is
    // left for this loop, so lines are never reported out of order.
    if (m_reading || !m_process) return;
    m_reading = true;
    char piece[PieceSize];
    while (m_process && m_process->bytesAvailable() > 0) {
        if (m_process->bytesAvailable() > MaxPendingOutput) {
            m_process->readAll(); // the waiting output is dropped
            break;
        }
        const qint64 got = m_process->read(piece, PieceSize);
        if (got <= 0) break;
        m_assembler.feed(piece, got);
    }
    m_reading = false;
    if (m_finishPending) processFinished();
}

void EngineRunner::processFinished()
{
    if (!m_process) return;
    if (m_reading) {
        m_finishPending = true;
        return;
    }
    m_finishPending = false;
    readOutput(); // drain what the pipe still held
    if (m_reading || !m_process) return;

    m_assembler.finish();
    const int exitCode =
        m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    EngineProcessTable::instance().remove(m_pid);
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;
    m_pid = 0;
    emit terminated(exitCode);
}

bool EngineRunner::writeLn(const QString& text)
{
    if (!m_process) return false;
    const QByteArray bytes = text.toLocal8Bit() + "\r\n";
    if (m_process->bytesToWrite() + bytes.size() > MaxPendingInput) return false;
    return m_process->write(bytes) == bytes.size();
}

void EngineRunner::interrupt()
{
    if (m_pid > 0) ::kill(-m_pid, SIGINT);
}

void EngineRunner::terminate()
{
    if (m_pid > 0) ::kill(-m_pid, SIGKILL);
}

} // namespace kestrova

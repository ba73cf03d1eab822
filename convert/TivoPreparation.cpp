#include "convert/TivoPreparation.h"

#include "base/CommandLine.h"
#include "convert/JobList.h"
#include "detect/SourceProbe.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace kestrova {

namespace {

QString Unquoted(const QString& argument)
{
    QString text = argument.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// Whether FFprobe finds a video stream in the file.
bool HasVideoStream(const QString& engineFolder, const QString& path)
{
    QString probe = engineFolder + QStringLiteral("ffprobe.exe");
    if (!QFileInfo(probe).isExecutable()) probe = QStringLiteral("ffprobe");
    QProcess process;
    process.start(probe, {QStringLiteral("-v"), QStringLiteral("error"),
                          QStringLiteral("-select_streams"), QStringLiteral("v"),
                          QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
                          QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitCode() == 0 && process.readAllStandardOutput().contains("video");
}

} // namespace

QString TivoIntermediateFolder(const QString& outputFolder, const QString& deviceName)
{
    QString folder = outputFolder;
    if (!deviceName.isEmpty() && folder.contains(deviceName))
        folder.replace(folder.lastIndexOf(deviceName), deviceName.size(),
                       QStringLiteral("Inbetween File"));
    else
        folder = QDir(folder).filePath(QStringLiteral("Inbetween File"));
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString TivoCopyName(const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    const QByteArray identity = info.absoluteFilePath().toUtf8() + '\n' +
                                QByteArray::number(info.size()) + '\n' +
                                QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QByteArray digest =
        QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex().left(12);
    QString base = info.completeBaseName().left(60);
    for (QChar& c : base)
        if (c == QLatin1Char('/') || c.unicode() < 0x20) c = QLatin1Char('_');
    return base + QLatin1Char('-') + QString::fromLatin1(digest) + QStringLiteral("-tivo.mpg");
}

QString TivoInputPath(const QString& inputArgument)
{
    return Unquoted(inputArgument);
}

bool TivoRecordingIsTransport(const QString& inputArgument)
{
    QFile file(Unquoted(inputArgument));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(16);
    return head.size() == 16 && head.startsWith("TiVo") && (quint8(head.at(7)) & 0x20) != 0;
}

QString PlaceTivoCopy(const QString& copy, const QString& target)
{
    if (QFileInfo(target).isDir()) return target + QStringLiteral(" is a folder");
    QFile::remove(target);
    if (::link(QFile::encodeName(copy).constData(), QFile::encodeName(target).constData()) == 0)
        return {};
    QFile source(copy);
    if (source.copy(target)) return {};
    return QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + source.errorString();
}

QString TivoDecoderCommand(const QString& engineFolder, const QString& copy,
                           const QString& inputArgument)
{
    return QuoteArgument(engineFolder + QStringLiteral("tivo.exe")) +
           QStringLiteral(" --mak - --out ") + QuoteArgument(copy) + QLatin1Char(' ') +
           inputArgument;
}

TivoCopy PrepareTivoCopy(const TivoPreparation& r)
{
    TivoCopy result;
    const auto log = [&](const QString& line) {
        if (r.log) r.log(line);
    };
    const QString source = Unquoted(r.inputArgument);
    const QString folder = TivoIntermediateFolder(r.outputFolder, r.deviceName);
    result.path = folder + TivoCopyName(source);
    log(QStringLiteral("processing TiVo file"));
    if (r.status) r.status(QStringLiteral("Changing TiVo file to Standard MPEG format"));
    log(QStringLiteral("Changing TiVo file to Standard MPEG format"));
    log(QFileInfo(source).fileName() + QStringLiteral(" to ") + QFileInfo(result.path).fileName());
    result.command = TivoDecoderCommand(r.engineFolder, result.path, r.inputArgument);
    log(result.command);
    if (r.commandShown) r.commandShown(result.command);
    if (r.dryRun) {
        result.ok = true;
        return result;
    }
    if (QFileInfo(result.path).isFile() && HasVideoStream(r.engineFolder, result.path)) {
        result.ok = result.reused = true;
        return result;
    }
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("Cannot create the folder ") + folder;
        return result;
    }
    QProcess decoder;
    decoder.setProcessChannelMode(QProcess::MergedChannels);
    decoder.start(r.engineFolder + QStringLiteral("tivo.exe"),
                  {QStringLiteral("--mak"), QStringLiteral("-"), QStringLiteral("--out"),
                   result.path, source});
    if (!decoder.waitForStarted(10000)) {
        result.error =
            QStringLiteral("The TiVo decoder could not be started: ") + decoder.errorString();
        return result;
    }
    decoder.write(r.accessKey.toUtf8() + '\n');
    decoder.closeWriteChannel();
    QStringList words;
    // Progress lines go to the status line and the bar; the others are the decoder's words.
    const auto read = [&](const QByteArray& raw) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QLatin1String("Decoding TiVo recording:"))) {
            if (!line.isEmpty()) words << line;
            return;
        }
        if (r.status) r.status(line);
        static const QRegularExpression percent(QStringLiteral(": (\\d+)%"));
        if (const QRegularExpressionMatch m = percent.match(line); m.hasMatch() && r.percent)
            r.percent(m.captured(1).toInt());
    };
    bool stopped = false;
    // The window stays live meanwhile: its Stop and Skip end the decoder.
    while (!decoder.waitForFinished(100)) {
        QCoreApplication::processEvents();
        if (r.stopRequested && r.stopRequested()) {
            stopped = true;
            decoder.terminate();
            if (!decoder.waitForFinished(3000)) decoder.kill();
            decoder.waitForFinished();
            break;
        }
        while (decoder.canReadLine())
            read(decoder.readLine());
    }
    for (const QByteArray& raw : decoder.readAll().split('\n'))
        read(raw);
    for (const QString& line : words)
        log(line);
    const bool invalid = words.join(QLatin1Char('\n')).contains(QLatin1String("Invalid MAK"));
    if (stopped || decoder.exitStatus() != QProcess::NormalExit || decoder.exitCode() != 0) {
        QFile::remove(result.path + QStringLiteral(".partial"));
        result.invalidKey = invalid;
        result.error = invalid           ? QString::fromLatin1(kTivoInvalidKeyMessage)
                       : stopped         ? QStringLiteral("The TiVo decoding was stopped")
                       : words.isEmpty() ? QStringLiteral("The TiVo decoder failed")
                                         : words.last();
        return result;
    }
    if (!HasVideoStream(r.engineFolder, result.path)) {
        QFile::remove(result.path);
        result.error = QStringLiteral("The decoded TiVo copy holds no video stream");
        return result;
    }
    result.ok = true;
    return result;
}

void TivoKeyRequests::jobMade()
{
    if (m_asked || !key().isEmpty()) return;
    m_asked = true;
    const std::optional<QString> answer =
        ask("Tivo conversion, information required", "Please enter your Tivo Media Access Key");
    if (answer && !answer->isEmpty() && m_access.keep) m_access.keep(*answer);
    if (m_access.ask && m_access.openPage) m_access.openPage(QString::fromLatin1(kTivoKeyPage));
}

bool TivoKeyRequests::retry(const QString& recording)
{
    if (m_access.forget) m_access.forget();
    const std::optional<QString> answer =
        ask("Incorrect Tivo Media Access Key (MAK)", "Please try again");
    if (answer && !answer->isEmpty() && m_access.keep) {
        m_access.keep(*answer);
        return true;
    }
    m_abandoned.insert(recording);
    return false;
}

std::optional<QString> TivoKeyRequests::ask(const char* title, const char* prompt)
{
    if (!m_access.ask) return std::nullopt;
    std::optional<QString> answer =
        m_access.ask(QString::fromLatin1(title), QString::fromLatin1(prompt));
    if (answer) *answer = answer->trimmed();
    return answer;
}

void FillPictureFromCopy(JobList& jobs, Grid& queue, const QString& input, const SourceFacts& copy)
{
    const ProbeStream* video = copy.video();
    if (!video || video->width <= 0 || video->height <= 0) return;
    const auto ratio = [](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(':'));
        const double a = parts.value(0).toDouble(), b = parts.value(1).toDouble();
        return parts.size() == 2 && a > 0 && b > 0 ? a / b : 0.0;
    };
    double aspect = ratio(video->displayAspect);
    if (aspect <= 0) {
        const double sample = ratio(video->sampleAspect);
        aspect = double(video->width) / video->height * (sample > 0 ? sample : 1.0);
    }
    const QString width = QString::number(video->width);
    const QString height = QString::number(video->height);
    const QString aspectText = QString::number(aspect, 'f', 4);
    const auto fill = [](Grid& grid, int row, int column, const QString& value) {
        if (grid.cell(row, column).toDouble() <= 0) grid.setCell(row, column, value);
    };
    for (int row = 1; row < jobs.rowCount(); ++row) {
        if (jobs.cell(row, J::Input) != input) continue;
        fill(jobs.grid, row, J::SourceWidth, width);
        fill(jobs.grid, row, J::SourceHeight, height);
        const int q = jobs.cell(row, J::QueueRow).toInt();
        if (q < 1 || q >= queue.rowCount()) continue;
        fill(queue, q, Q::Width, width);
        fill(queue, q, Q::Height, height);
        fill(queue, q, Q::Aspect, aspectText);
        fill(queue, q, Q::IdentifiedAspect, aspectText);
    }
}

void PointJobsAtCopy(JobList& jobs, const QString& input, const QString& copy)
{
    const QString quoted = QuoteArgument(copy);
    for (int row = 1; row < jobs.rowCount(); ++row)
        if (jobs.cell(row, J::Input) == input) jobs.setCell(row, J::Input, quoted);
}

} // namespace kestrova

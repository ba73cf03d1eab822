#include "convert/EngineMessages.h"

#include "convert/ConversionProgress.h"

#include <QList>
#include <QRegularExpression>

#include <utility>

namespace kestrova {

namespace {

// The lines of MEncoder and FFmpeg that state why they stop, each with the side it blames.
// Lines that name a file ("Failed to open X.", "X: Permission denied") are placed by the file.
struct FaultPattern {
    const char* pattern;
    FaultSide side;
};

const FaultPattern Patterns[] = {
    // MEncoder's command line and encoders.
    {R"(^Option \S+: .+ doesn't exist\.?$)", FaultSide::Settings},
    {R"(^Option \S+: Unknown suboption)", FaultSide::Settings},
    {R"(^Error parsing option on the command line)", FaultSide::Settings},
    {R"( is not an M(Encoder|Player) option$)", FaultSide::Settings},
    {R"(^Cannot find codec '.*' in libavcodec)", FaultSide::Settings},
    {R"(^Couldn't find video filter ')", FaultSide::Settings},
    {R"(^x264 \[error\]: )", FaultSide::Settings},
    // FFmpeg's command line, filters and encoders.
    {R"(^Unrecognized option ')", FaultSide::Settings},
    {R"(^Error splitting the argument list)", FaultSide::Settings},
    {R"(No such filter: ')", FaultSide::Settings},
    {R"(^Unknown (en|de)coder ')", FaultSide::Settings},
    {R"(Undefined constant or missing '\(' in)", FaultSide::Settings},
    {R"(Error initializing filter ')", FaultSide::Settings},
    {R"(Error while opening encoder for output stream)", FaultSide::Settings},
    {R"(Specified channel layout '.*' is not supported)", FaultSide::Settings},
    {R"(Unable to find a suitable output format for)", FaultSide::Settings},
    {R"(Requested output format '.*' is not a suitable output format)", FaultSide::Settings},
    // The source.
    {R"(^(?!Error while decoding).*: Invalid data found when processing input$)",
     FaultSide::Source},
    {R"(moov atom not found)", FaultSide::Source},
    {R"(^File not found: ')", FaultSide::Source},
    {R"(^Cannot open file/device\.)", FaultSide::Source},
    {R"(^Cannot open demuxer\.)", FaultSide::Source},
    {R"(this file format is not recognized/supported)", FaultSide::Source},
    {R"(^Video stream is mandatory!)", FaultSide::Source},
    {R"(^Stream map '.*' matches no streams)", FaultSide::Source},
    {R"(^Output file #\d+ does not contain any stream)", FaultSide::Source},
    // The output: the file, its folder and disk, and a container that refuses the streams.
    {R"(No space left on device|Disk quota exceeded|File too large)", FaultSide::Output},
    {R"(^Cannot open output file ')", FaultSide::Output},
    {R"(Could not write header for output file)", FaultSide::Output},
    {R"(Could not find tag for codec .* in stream)", FaultSide::Output},
    {R"(Error writing trailer of)", FaultSide::Output},
    {R"(^av_interleaved_write_frame\(\): )", FaultSide::Output},
};

// A file the engine could not open, with the system's reason ("/v/x.mp4: Permission denied"),
// or MEncoder's "Failed to open /v/x.mp4.". The engines are given absolute paths (FFmpeg's
// with "file:" in front); the program's own messages ("Cannot write to the output folder /v:
// Read-only file system") name no file this way.
const QRegularExpression& FileFault()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(?:((?:file:)?/.*): (?:No such file or directory|Permission denied|)"
                       R"(Read-only file system|Is a directory|Not a directory|)"
                       R"(Operation not permitted|Input/output error)|Failed to open (/.*)\.)$)"));
    return re;
}

// "[psp @ 0x5643ce88f180] PSP mode ..." shows as "[psp] PSP mode ...".
QString WithoutAddresses(const QString& line)
{
    static const QRegularExpression address(QStringLiteral(R"( @ 0x[0-9a-fA-F]+\])"));
    QString text = line;
    return text.replace(address, QStringLiteral("]")).trimmed();
}

// FFmpeg names a file "file:" + path when told so.
bool NamesFile(const QString& named, const QString& path)
{
    if (path.isEmpty()) return false;
    QString file = named.trimmed();
    if (file.startsWith(QLatin1String("file:"))) file.remove(0, 5);
    return file == path ||
           file.startsWith(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
}

// The patterns, compiled once.
const QList<std::pair<QRegularExpression, FaultSide>>& CompiledPatterns()
{
    static const QList<std::pair<QRegularExpression, FaultSide>> compiled = [] {
        QList<std::pair<QRegularExpression, FaultSide>> list;
        for (const FaultPattern& p : Patterns)
            list.append({QRegularExpression(QLatin1String(p.pattern)), p.side});
        return list;
    }();
    return compiled;
}

} // namespace

QString EngineFault::message() const
{
    switch (side) {
    case FaultSide::None:
        return {};
    case FaultSide::Source:
        return QStringLiteral("The source cannot be read: ") + line;
    case FaultSide::Settings:
        return QStringLiteral("The engine refused the conversion settings: ") + line;
    case FaultSide::Output:
        return QStringLiteral("The output cannot be written: ") + line;
    }
    return {};
}

EngineFault FaultOfLine(const QString& line, const QString& source)
{
    const QString text = WithoutAddresses(line);
    // A pipe between the engines fails because the other end did.
    if (text.contains(QLatin1String("Broken pipe")) || text.startsWith(QLatin1String("pipe:")) ||
        text.startsWith(QLatin1String("Kestrova encoder:")))
        return {};
    // A full disk is the output's, whatever file the line names.
    static const QRegularExpression full(
        QStringLiteral("No space left on device|Disk quota exceeded|File too large"));
    if (full.match(text).hasMatch()) return {FaultSide::Output, text};
    const QRegularExpressionMatch file = FileFault().match(text);
    if (file.hasMatch()) {
        const QString named = file.captured(1).isEmpty() ? file.captured(2) : file.captured(1);
        return {NamesFile(named, source) ? FaultSide::Source : FaultSide::Output, text};
    }
    for (const auto& [pattern, side] : CompiledPatterns())
        if (pattern.match(text).hasMatch()) return {side, text};
    return {};
}

EngineFault FullOutputDisk(const QString& outputFolder, const std::optional<FreeSpace>& space)
{
    if (!space || space->bytesAvailable >= 1024 * 1024) return {};
    return {FaultSide::Output, QStringLiteral("the disk of %1 is full (%2 KB free)")
                                   .arg(outputFolder)
                                   .arg(space->bytesAvailable / 1024)};
}

void EngineMessages::add(const QString& line, bool startsOnNewLine)
{
    // A snapshot that does not start a line completes the one kept last.
    if (startsOnNewLine) {
        if (m_lastKept) m_previous = m_lines.last();
    } else if (m_lastKept) {
        m_lines.removeLast();
        if (m_lastCause) m_causes.removeLast();
    }
    m_lastKept = false;
    m_lastCause = false;
    const QString text = line.trimmed();
    if (text.isEmpty() || ProgressLineForm(line) != ProgressForm::None) return;
    if (m_causes.size() < KeptCauses && FaultOfLine(text, {}).side != FaultSide::None) {
        // A header the container refused follows the container's own words.
        const bool header = text.contains(QLatin1String("Could not write header"));
        m_causes << (header && m_previous.startsWith(QLatin1Char('[')) &&
                             !m_causes.contains(m_previous)
                         ? m_previous + QLatin1Char('\n') + text
                         : text);
        m_lastCause = true;
    }
    m_lines << text;
    m_lastKept = true;
    if (m_lines.size() > Kept) m_lines.removeFirst();
}

QString EngineMessages::summary() const
{
    static const char* const errorWords[] = {
        "error",       "cannot",    "can't",           "could not", "couldn't", "failed",
        "invalid",     "no such",   "not found",       "unknown",   "no space", "denied",
        "unsupported", "read-only", "not supported",   "corrupt",   "unable",   "not exist",
        "no video",    "no stream", "no usable output"};
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        const QString lower = m_lines[i].toLower();
        for (const char* word : errorWords)
            if (lower.contains(QLatin1String(word))) return m_lines[i];
    }
    return m_lines.isEmpty() ? QString() : m_lines.last();
}

bool EngineMessages::causeUnsaid() const
{
    if (!m_causes.isEmpty()) return false;
    const QString said = summary();
    return said.isEmpty() || said.startsWith(QLatin1String("Kestrova encoder: No usable output"));
}

EngineFault EngineMessages::fault(const QString& source) const
{
    EngineFault first;
    for (const QString& cause : m_causes) {
        // A refused header: the container's words, when they came before it.
        const QStringList parts = cause.split(QLatin1Char('\n'));
        EngineFault found = FaultOfLine(parts.last(), source);
        if (found.side == FaultSide::None) continue;
        if (parts.size() > 1) found.line = WithoutAddresses(parts.first());
        if (found.line.contains(QLatin1String("No space left on device"))) return found;
        if (first.side == FaultSide::None) first = found;
    }
    return first;
}

} // namespace kestrova

// Engine output lines: any text, line by line, goes through the identify parser in each scan
// kind, and through the number and clock readers, without a crash or undefined behaviour;
// the row keeps its 73 cells and the chapter list its prefix.
//
// The first byte chooses the state: bit 0 a running probe ("ffmpeg2" in the command line),
// bit 1 a running conversion, bit 2 the preview, bit 3 a scan cycle. The rest is the output.
#include "base/NumberText.h"
#include "detect/IdentifyParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t state = data[0];
    const bool probe = state & 1, converting = state & 2, preview = state & 4, scanning = state & 8;
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
            .split(QLatin1Char('\n'));

    for (const char* kind : {"video", "dvd", "bluray"}) {
        IdentifyParser parser;
        parser.scanKind = QString::fromLatin1(kind);
        if (probe) parser.engineCommandLine = QStringLiteral("\"/e/ffmpeg2.exe\" -i \"/v/a.mkv\"");
        QStringList row(73);
        for (const QString& line : lines) {
            for (int pass = IdentifyParser::IdentifyPasses(line, converting); pass > 0; --pass) {
                const IdentifyResult result =
                    parser.parseIdentifyLine(QLatin1Char(' ') + line, &row, preview, scanning);
                if (result.previewSizeChanged) {
                    const QSize video = parser.previewVideoSize;
                    if (video.width() <= 0 || video.height() <= 0) std::abort();
                    const QRect picture =
                        IdentifyParser::FitPreviewPicture(656, 512, video.width(), video.height());
                    if (picture.width() > 640 || picture.height() > 496) std::abort();
                }
                if (result.action == IdentifyResult::PlaybackPosition && !preview) std::abort();
                if (result.action == IdentifyResult::KillAllEngines && preview) std::abort();
            }
            if (row.size() != 73) std::abort();
        }
        if (!parser.chapterList.startsWith(QLatin1String("Chapters: "))) std::abort();

        // The same text as runner reports: snapshots joined into complete lines.
        for (const QString& report : lines) {
            parser.statusAction(QLatin1Char(' ') + report, preview, scanning);
            const QString complete = parser.completedLine(report);
            if (!complete.isEmpty()) parser.parseIdentifyLine(QLatin1Char(' ') + complete, &row);
        }
        const QString last = parser.takePendingLine();
        if (!last.isEmpty()) parser.parseIdentifyLine(QLatin1Char(' ') + last, &row);
        if (!parser.takePendingLine().isNull()) std::abort();

        IdentifyParser::ApplyProbeLog(parser.dvdlog, row);
        IdentifyParser::ApplyProbeLog(lines, row);
        parser.completeRow(row, 1, QStringLiteral("/nonexistent/a.mkv"),
                           QStringLiteral("\"/nonexistent/a.mkv\""));
        if (row.size() != 73) std::abort();
    }

    for (const QString& line : lines) {
        PlaybackPosition(line);
        if (ConversionPosition(line) < 0) std::abort();
        ParseNumber(line);
        ParseInteger(line);
        ClockToSeconds(line);
        ClockToSecondsFraction(line);
        FormatClock(ParseNumber(line));
        FormatClockMs(ParseNumber(line));
    }
    return 0;
}

// An engine's console output during a conversion: any bytes, in pieces, go through the line
// assembler as the runner reads them, then through the progress reader and the kept engine
// messages, without a crash or undefined behaviour. The progress stays within its bar, the
// kept messages within their bound.
//
// The first byte chooses the engine (bit 0: ffmpeg, else the encoder), a disc input (bit 1)
// and the piece size (the upper bits: 1 to 505 bytes); the rest is the output. The timer ticks
// after every eighth piece.
#include "base/LineAssembler.h"
#include "convert/ConversionProgress.h"
#include "convert/EngineMessages.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestrova;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t state = data[0];
    RunContext context;
    context.conversionActive = true;
    context.commandLine = (state & 1)
                              ? QStringLiteral("\"/e/ffmpeg.exe\" -i \"/v/a.mkv\" -y \"/o/a.mp4\"")
                              : QStringLiteral("\"/e/mencoder.exe\" \"/v/a.mkv\" -o \"/o/a.avi\"");
    if (state & 2) context.commandLine += QStringLiteral(" -dvd-device \"/media/dvd\"");
    const qsizetype piece = 1 + (state >> 2) * 8;

    ConversionProgress progress;
    progress.startJob(0);
    progress.startPart(600, 600, QStringLiteral("1 of 1 : "), 0);
    EngineMessages messages;
    qint64 now = 0;
    LineAssembler assembler([&](const QByteArray& bytes, bool startsOnNewLine) {
        const QString line = QString::fromLocal8Bit(bytes);
        progress.lineRead(line, context);
        messages.add(line, startsOnNewLine);
        ReadProgressPosition(line, context.commandLine);
        if (progress.value() < 0 || progress.value() > progress.maximum()) std::abort();
        if (messages.lines().size() > EngineMessages::Kept) std::abort();
    });
    const char* text = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    for (qsizetype at = 0; at < length; at += piece) {
        assembler.feed(text + at, std::min(piece, length - at));
        if ((at / piece) % 8 != 7) continue;
        now += ConversionProgress::TickMilliseconds;
        progress.tick(now, context);
        if (progress.value() < 0 || progress.value() > progress.maximum()) std::abort();
    }
    assembler.finish();
    progress.tick(now + ConversionProgress::TickMilliseconds, context);
    progress.finishPart(context.commandLine);
    messages.summary();
    progress.endJob(now, JobEndContext{});
    return 0;
}

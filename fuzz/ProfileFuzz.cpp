// A saved profile: any bytes are refused or load as targets whose commands carry the same
// options as a clean profile of the same values. The clean profile has the free texts (model,
// brand, output folder) with their quotes, dashes and other marks replaced by letters, so a
// text that smuggled an option into a command line shows as an option the clean one lacks.
#include "base/CommandLine.h"
#include "catalogue/DeviceListCheck.h"
#include "catalogue/FormatTable.h"
#include "catalogue/MultiDeviceList.h"
#include "convert/CommandComposition.h"
#include "convert/JobList.h"
#include "detect/QueueRow.h"
#include "detect/SelectionQueue.h"
#include "settings/Options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kestrova;

namespace {

const FormatTable& Formats()
{
    static const FormatTable formats = [] {
        FormatTable table;
        table.load();
        return table;
    }();
    return formats;
}

// The words of a command line that stand outside double quotes and start with "-".
QStringList OptionWords(const QString& line)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool wordQuoted = false;
    const auto flush = [&] {
        if (!wordQuoted && word.startsWith(QLatin1Char('-'))) words << word;
        word.clear();
        wordQuoted = false;
    };
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            wordQuoted = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            flush();
            continue;
        }
        word += c;
    }
    flush();
    return words;
}

// The option words of every command a dry run of `dq` composes for one 720p clip.
QStringList Commands(MultiDeviceList dq)
{
    Options options;
    SelectionQueue queue;
    const int q = 1;
    const auto set = [&](int column, const char* text) {
        queue.setCell(q, column, QLatin1String(text));
    };
    set(Q::Number, "00001");
    set(Q::Kind, "VIDEO");
    set(Q::Title, "clip");
    set(Q::Length, "60");
    set(Q::VideoCodec, "h264");
    set(Q::VideoBitRate, "2000000");
    set(Q::Width, "1280");
    set(Q::Height, "720");
    set(Q::FrameRate, "29.97");
    set(Q::Aspect, "1.7778");
    set(Q::IdentifiedAspect, "1.7778");
    set(Q::AudioChoice, "1 English (aac)");
    set(Q::SubtitlesOn, "NO");
    set(Q::SourcePath, "/in/clip.mp4");
    set(Q::EngineInput, "\"/in/clip.mp4\" ");
    set(Q::RangeStart, "0");
    set(Q::RangeEnd, "60");
    set(Q::Convert, "Yes");
    set(Q::RangeSeconds, "60");
    set(Q::OutputName, "clip");
    set(Q::DisplayWidth, "1280");
    set(Q::DisplayHeight, "720");
    JobList jobs;
    CompositionSettings settings;
    settings.engineFolder = QStringLiteral("/engines/");
    settings.settingsFolder = QStringLiteral("/settings/");
    settings.appendMode = true; // no folder is made
    CompositionHooks hooks;
    CompositionContext context{jobs, queue, dq, Formats(), options, settings, hooks};
    BuildJobList(context);
    QStringList words;
    JobComposer composer(context);
    for (int row = 1; row < jobs.rowCount(); ++row) {
        const JobPlan plan = composer.begin(row);
        words << QStringLiteral("job %1: %2").arg(row).arg(int(plan.outcome));
        if (plan.outcome != JobPlan::Outcome::Run) continue;
        for (int part = 0; part < composer.partCount(); ++part) {
            const PartCommand command = composer.composePart(part);
            words << (command.ok() ? OptionWords(command.commandLine)
                                   : QStringList{QStringLiteral("no command")});
        }
    }
    return words;
}

// A model or brand keeps its letters, digits and blanks (device rules read them); anything
// else becomes a letter. An output folder keeps only its separators.
QString Plain(const QString& text, bool folder)
{
    QString plain = text;
    for (QChar& c : plain) {
        const bool kept =
            folder ? c == QLatin1Char('/')
                   : (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char(' ')));
        if (!kept) c = QLatin1Char('a');
    }
    return plain;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MultiDeviceList dq;
    QString error;
    if (!ReadDeviceList(dq, bytes, Formats(), QStringLiteral("fuzz.prf"), &error)) {
        if (error.isEmpty()) std::abort(); // a refusal always says why
        return 0;
    }
    if (dq.deviceCount() > 8) return 0; // each target composes a job: keep a run short
    MultiDeviceList clean = dq;
    for (int row = 1; row < clean.rowCount(); ++row)
        for (const int column : {DeviceRow::Model, DeviceRow::Brand, DeviceRow::Output})
            clean.row(row)[column] = Plain(clean.row(row)[column], column == DeviceRow::Output);
    const QStringList loaded = Commands(dq);
    const QStringList plain = Commands(clean);
    if (loaded != plain) {
        std::fprintf(stderr, "options differ:\n%s\n---\n%s\n", qPrintable(loaded.join('\n')),
                     qPrintable(plain.join('\n')));
        std::abort();
    }
    return 0;
}

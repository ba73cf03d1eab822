#include "convert/StreamOptions.h"

#include "base/CommandLine.h"
#include "base/NumberText.h"
#include "catalogue/DeviceRow.h"
#include "detect/QueueRow.h"
#include "detect/TitleText.h"
#include "settings/Options.h"

#include <QLocale>

#include <cmath>

namespace kestrova {

namespace {

QString Cell(const QStringList& row, int column)
{
    return row.value(column);
}

bool Checked(const Options& options, const char* name)
{
    return options.checked(QLatin1String(name));
}

// The decimal text of a number with at most 15 significant digits and no exponent: 25,
// 23.976, 29.97.
QString DecimalText(double value)
{
    if (value == 0 || !std::isfinite(value)) return QStringLiteral("0");
    const QString text = QString::number(value, 'g', 15);
    if (!text.contains(QLatin1Char('e'))) return text;
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString ReplaceFirst(QString text, const QString& what, const QString& with)
{
    const qsizetype at = text.indexOf(what);
    if (at >= 0) text.replace(at, what.size(), with);
    return text;
}

// The text up to and including its first blank; empty when it has no blank.
QString UpToFirstBlank(const QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.left(blank + 1);
}

// A value written unquoted into a command line (aspect, track id, angle). A double quote in
// it would open a quoted stretch and swallow the arguments after it (the output path among
// them), so double quotes are dropped; every real value is free of them.
QString Unquoted(QString text)
{
    return text.remove(QLatin1Char('"'));
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Replaces every `what` by `with`, except where `what` ends in a digit and another digit
// follows: "=2000" stands for the rate 2000, not for the first digits of "=20000".
QString ReplaceEveryRate(QString text, const QString& what, const QString& with)
{
    if (what.isEmpty()) return text;
    const bool endsInDigit = IsDigit(what.back());
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(what, from);
        if (at < 0) break;
        const qsizetype after = at + what.size();
        if (endsInDigit && after < text.size() && IsDigit(text.at(after))) {
            from = after;
            continue;
        }
        text.replace(at, what.size(), with);
        from = at + with.size();
    }
    return text;
}

// The rate a source is converted to when `maximum` is below its own rate: a whole part of
// the source's rate (50 to 25, 59.94 to 29.97, 120 to 30), so that every output frame shows
// the source's frames at even steps. Taking the maximum itself would give uneven motion (50
// to 30 keeps 3 frames of 5, in steps of 2 and 1). The part must keep at least four fifths of
// the maximum's frames, NTSC rates alike (48 to 24 under 30, 23.976 to 11.988 under 15; but
// 29.97 stays 25 under 25, not 14.985); where none does, the maximum it is (`maximumText`).
QString RateWithinMaximum(double source, double maximum, const QString& maximumText)
{
    if (!(source > maximum) || maximum <= 0) return maximumText;
    const double part = source / std::ceil(source / maximum - 1e-9);
    if (part < 0.8 * maximum * 0.999) return maximumText; // 11.988 for 15, as 12 is
    return DecimalText(std::round(part * 1000) / 1000);
}

} // namespace

QString ForcedSubtitleText(const Options& options)
{
    return Checked(options, "forcedx") ? QStringLiteral(" -forcedsubsonly") : QString();
}

QString BuiltInFontArgument(const QString& engineFolder)
{
    return QStringLiteral(" -font ") +
           QuoteArgument(engineFolder + QStringLiteral("mplayer/subfont.ttf"));
}

QString JobSubtitleFile(const QString& settingsFolder, const QString& outputName)
{
    return settingsFolder + QStringLiteral("Temp/") + outputName + QStringLiteral(".srt");
}

// --- Frame rate ---

FrameRate ComposeFrameRate(const QStringList& queueRow, const DeviceRow& device,
                           const QString& jobTemplate, qint64 outW, qint64 outH,
                           const Options& options)
{
    FrameRate rate;
    const double source = ParseNumber(Cell(queueRow, Q::FrameRate));
    const double target = ParseNumber(device[DeviceRow::FrameRate]);
    rate.sourceRate = source;

    // The base rate: the lower of the two, within 5 to 30 frames per second; below the
    // source's rate, a whole part of it.
    double base = target < source ? target : source;
    if (base < 5) base = 5;
    if (base > 30) base = 30;
    if (!jobTemplate.contains(QLatin1String("-ofps ")))
        rate.baseText = RateWithinMaximum(source, base, DecimalText(base));

    // A template that sets a rate itself keeps it.
    if (jobTemplate.contains(QLatin1String("fps"))) return rate;

    const bool keepRate = Checked(options, "nodrop") || Checked(options, "nofps");
    const qint64 rating = device[DeviceRow::ScreenRatingOn] == QLatin1String("Yes")
                              ? ParseInteger(device[DeviceRow::ScreenRating])
                              : 0;
    QString text;
    if (rating != 0) {
        // Frames per second from the screen rating: the rating spread over the pixels of
        // the target, never above the source rate and never below 2.
        qint64 n = RoundHalfEven(double(rating) / double(outW) / double(outH));
        if (double(n) > source) n = qint64(std::trunc(source));
        if (n < 2) n = 2;
        if (!keepRate) text = QString::number(n);
    } else if ((target < source || Checked(options, "lockfps")) && !keepRate &&
               !rate.baseText.isEmpty()) {
        text = rate.baseText;
    }
    if (!text.isEmpty()) {
        rate.option = QStringLiteral(" -ofps ") + text;
        rate.ffmpegRate = QStringLiteral(" -r ") + text;
    }
    return rate;
}

QString PartFrameRate(const FrameRate& rate, const QString& deviceName, const QString& input,
                      const QString& jobTemplate, double timeSaverSpeed, const Options& options)
{
    QString option = rate.option;
    const QString lowerInput = input.toLower();
    if (!(QLatin1Char(' ') + deviceName.toLower()).contains(QLatin1String("innotab"))) {
        // Inverse telecine back to film speed; the time saver speeds the film up as well.
        const QString telecine =
            (timeSaverSpeed > 0 ? QString::number(RoundHalfEven(timeSaverSpeed * 24000))
                                : QStringLiteral("24000")) +
            QStringLiteral("/1001");
        const bool interlacedRate = rate.sourceRate > 26;
        const auto telecineWhen = [&](const char* name, bool inputMatches) {
            if (Checked(options, name) && option.trimmed().isEmpty() && inputMatches &&
                interlacedRate)
                option = QStringLiteral("-ofps ") + telecine;
        };
        telecineWhen("ivtc_dvd", input.contains(QLatin1String("-dvd-device")));
        telecineWhen("ivtc_br", input.contains(QLatin1String("-bluray-device")));
        telecineWhen("ivtc_mkv", lowerInput.contains(QLatin1String(".mkv\"")));
    }
    if (lowerInput.contains(QLatin1String(".wmv\"")) && !rate.baseText.isEmpty())
        option = QStringLiteral(" -ofps ") + rate.baseText;
    if (jobTemplate.contains(QLatin1String("-ovc copy"))) option.clear();
    return option;
}

// --- Bit rate ---

LoggedText CapVideoBitRate(const QString& jobTemplate, const QString& sourceBitRate,
                           const QList<DeviceRow>& targets, const QString& deviceName,
                           const Options& options)
{
    LoggedText result{jobTemplate, {}};
    const qint64 source = RoundHalfEven(ParseNumber(sourceBitRate) / 1000);
    if (!Checked(options, "same_bitrate") || source <= 400) return result;
    const QString sourceText = QString::number(source);
    for (const DeviceRow& target : targets) {
        if (!SameDeviceName(CleanDeviceName(target[DeviceRow::Model]), deviceName)) continue;
        const QString profile = target[DeviceRow::VideoRate];
        if (!sourceBitRate.trimmed().isEmpty() && source != 0)
            result.log.append(QStringLiteral("Profile bitrate: ") + profile +
                              QStringLiteral(" Kbps,Source video bitrate: ") + sourceText +
                              QStringLiteral(" Kbps"));
        // Lowers "bitrate=", "vbitrate=" and "vbv_maxrate=" together.
        if (source != 0 && source < ParseInteger(profile))
            result.text = ReplaceEveryRate(result.text, QLatin1Char('=') + profile,
                                           QLatin1Char('=') + sourceText);
    }
    return result;
}

// --- Per-job extra options ---

LoggedText ComposeExtraOptions(const QStringList& queueRow, const QString& jobTemplate,
                               const QString& deviceName, const QString& engineFolder,
                               const QString& settingsFolder, const Options& options)
{
    LoggedText result;
    QString& out = result.text;
    const bool rawAudio = jobTemplate.toLower().contains(QLatin1String("rawaudio"));
    const QString input = Cell(queueRow, Q::EngineInput);
    const bool wmvInput = input.toLower().contains(QLatin1String(".wmv\""));
    const bool noAudioId = Checked(options, "noaid");

    // Aspect. "innotab" devices always get 4:3.
    const QString aspect = Cell(queueRow, Q::Aspect);
    if (!aspect.isEmpty() && !aspect.startsWith(QLatin1Char('0')) &&
        !jobTemplate.contains(QLatin1String("aspect")) && !rawAudio) {
        out += QStringLiteral(" -aspect ") + Unquoted(aspect);
        if ((QLatin1Char(' ') + deviceName.toLower()).contains(QLatin1String("innotab")))
            out = QStringLiteral(" -aspect 1.33");
    }

    // Audio track: its id is the first word of the chosen track text.
    const QString audio = Cell(queueRow, Q::AudioChoice);
    if (!audio.isEmpty()) {
        if (audio.trimmed().size() == 3) {
            const bool flvOutput = (Cell(queueRow, Q::OutputName) + QLatin1Char('"'))
                                       .toLower()
                                       .contains(QLatin1String(".flv\""));
            if (!flvOutput && !noAudioId && !wmvInput)
                out += QStringLiteral(" -aid ") + Unquoted(audio);
        } else if (!noAudioId && !wmvInput) {
            const QString id = UpToFirstBlank(audio);
            if (!id.trimmed().isEmpty()) out += QStringLiteral(" -aid ") + Unquoted(id);
        }
    }

    // Subtitles.
    if (!rawAudio) {
        const bool subtitlesOn = Cell(queueRow, Q::SubtitlesOn) == QLatin1String("YES");
        const QString subtitle = Cell(queueRow, Q::SubtitleChoice);
        const QString font = BuiltInFontArgument(engineFolder);
        const QString forced = ForcedSubtitleText(options);
        if (!subtitlesOn) {
            out += QStringLiteral(" -forcedsubsonly ");
            if (input.contains(QLatin1String("-device")))
                out += QStringLiteral(" -noautosub") + forced;
            else
                out += QStringLiteral(" -sid 990 -noautosub");
        } else {
            if (subtitle.contains(QLatin1String("(DVDSUB)"))) out += QStringLiteral("*NOASS*");
            // A track of the source, not a side-car file. An id that comes out empty is left
            // out: " -sid " alone would take the next option as its value.
            if (!subtitle.contains(QLatin1String("ile")) && !subtitle.isEmpty()) {
                const QString id =
                    subtitle.trimmed().size() == 3 ? subtitle : UpToFirstBlank(subtitle);
                if (!id.trimmed().isEmpty()) out += QStringLiteral(" -sid ") + Unquoted(id);
            }
            if (Checked(options, "export_subs"))
                out += QStringLiteral(" -vobsuboutindex 0 -vobsubout ");
            else
                out += QStringLiteral(" -subfont-autoscale 1 -spuaa 4") + font;
            const QString padded = QLatin1Char(' ') + subtitle;
            if (padded.contains(QLatin1String("SRT File:"))) {
                const QString path =
                    ReplaceFirst(subtitle, QStringLiteral("SRT File:"), QString()).trimmed();
                out += QStringLiteral(" -sub ") + QuoteArgument(path) +
                       QStringLiteral(" -subfont-autoscale 1 -spuaa 4") + font;
            }
            if (padded.contains(QLatin1String("SUB File:"))) {
                const QString path =
                    ReplaceFirst(subtitle, QStringLiteral("SUB File:"), QString()).trimmed();
                out += QStringLiteral(" -vobsub ") + QuoteArgument(path);
            }
        }
        out += forced;
        if (!subtitlesOn) {
            result.log.append(QStringLiteral("No subtitles selected"));
            const QString overlayFile =
                QuoteArgument(JobSubtitleFile(settingsFolder, Cell(queueRow, Q::OutputName)));
            if (Checked(options, "cc")) {
                out += QStringLiteral(" -subcc -subfont-autoscale 3 -subfont-text-scale 2 "
                                      "-spuaa 4") +
                       font;
                result.log.append(QStringLiteral("Closed Captions enabled"));
            } else if (Checked(options, "watermarkx")) {
                result.log.append(QStringLiteral("Watermark enabled"));
                out += QStringLiteral(" -sub ") + overlayFile +
                       QStringLiteral(" -subfont-autoscale 3 -subfont-text-scale 2 -subpos 100 "
                                      "-spuaa 4") +
                       font;
            } else if (Checked(options, "extrasubx")) {
                result.log.append(QStringLiteral("Overlay enabled"));
                out += QStringLiteral(" -sub ") + overlayFile +
                       QStringLiteral(" -subfont-autoscale 3 -subfont-text-scale 7 -subpos 50 "
                                      "-subwidth 70 -spuaa 4") +
                       font;
            } else if (!out.contains(QLatin1String("-forcedsubsonly"))) {
                out += QStringLiteral(" -forcedsubsonly");
            }
        }
    }

    // DVD angle.
    if (Cell(queueRow, Q::AngleOn) == QLatin1String("Yes"))
        out += QStringLiteral(" -dvdangle ") + Unquoted(Cell(queueRow, Q::AngleNumber));
    return result;
}

// --- Audio ---

SampleRateFix CheckSampleRateFix(const QStringList& queueRow)
{
    SampleRateFix fix;
    const QString rate = Cell(queueRow, Q::AudioSampleRate);
    if (rate.startsWith(QLatin1Char('8')) || rate.startsWith(QLatin1String("11"))) {
        fix.applies = true;
        fix.log.append(QStringLiteral("audio adjustment fix enabled"));
    }
    return fix;
}

LoggedText ApplyMultiChannelAudio(const QString& commandLine, const QString& audioTrack)
{
    struct Marker {
        const char* mark;
        const char* logLine;
    };
    static const Marker markers[] = {
        {"(5.1)", "Multi-channel AC3 Audio"},       {"(ADTS)", "Multi-channel ADTS Audio"},
        {"(TRUEHD)", "Multi-channel TRUEHD Audio"}, {"(DTS)", "Multi-channel DTS Audio"},
        {"(DCA)", "Multi-channel DCA Audio"},
    };
    const QString channels6 = QStringLiteral("channels=6");
    const QString option6 = QStringLiteral("-channels 6 ");
    LoggedText result{commandLine, {}};
    QString& line = result.text;
    const auto addChannelOption = [&] {
        if (line.contains(channels6) && !line.contains(QLatin1String("-channels 6")))
            line = ReplaceFirst(line, QStringLiteral("-af "), QStringLiteral("-channels 6 -af "));
    };

    const Marker* match = nullptr;
    for (const Marker& marker : markers) {
        if (audioTrack.contains(QLatin1String(marker.mark))) {
            match = &marker;
            break;
        }
    }
    if (match) {
        result.log.append(QLatin1String(match->logLine));
        if (line.contains(channels6)) {
            result.log.append(QStringLiteral("Multi-channel conversion"));
        } else {
            result.log.append(QStringLiteral("Stereo selected"));
            line = ReplaceFirst(line, option6, QString());
        }
        addChannelOption();
    } else if (line.contains(channels6)) {
        result.log.append(QStringLiteral("Multi-channel conversion"));
        addChannelOption();
    } else {
        result.log.append(QStringLiteral("Stereo selected"));
        line = ReplaceFirst(line, option6, QString());
        line = ReplaceFirst(line, channels6, QStringLiteral("channels=2"));
    }
    return result;
}

} // namespace kestrova

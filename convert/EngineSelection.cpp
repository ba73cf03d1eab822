// SelectEngine: the engine build that runs a composed command, in place of "the*engine", and
// the option patches that depend on that build or that every conversion gets last.
// ApplyDiscQuirks: per-disc access for DVDs whose default access fails.
#include "convert/EngineSelection.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/EngineRunner.h"
#include "base/NumberText.h"
#include "convert/StreamOptions.h"
#include "detect/TitleText.h"
#include "settings/Options.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// clang-format off
const QList<EngineChoiceGroup> kEngineGroups{
    {"dvd",    "scan",    {"dvd_scan_1x", "dvd_scan_2x", "dvd_scan_3x"},
                          {"dvd-scan_1", "dvd-scan_2", "dvd-scan_3"}, 1},
    {"dvd",    "preview", {"dvd_preview_1", "dvd_preview_2", "dvd_preview_3"},
                          {"dvd-preview_1", "dvd-preview_2", "dvd-preview_3"}, 2},
    {"dvd",    "convert", {"dvd_convert_1", "dvd_convert_2", "dvd_convert_3"},
                          {"dvd-convert_1", "dvd-convert_2", "dvd-convert_3"}, 2},
    {"video",  "scan",    {"video_scan_1", "video_scan_2", "video_scan_3"},
                          {"videoscan1", "videoscan2", "videoscan3"}, 3},
    {"video",  "preview", {"video_preview_1", "video_preview_2", "video_preview_3"},
                          {"videopreview1", "videopreview2", "videopreview3"}, 3},
    {"video",  "convert", {"video_convert_1", "video_convert_2", "video_convert_3"},
                          {"videoconvert1", "videoconvert2", "videoconvert3"}, 3},
    {"bluray", "scan",    {"bluray_scan_1", "bluray_scan_2", "bluray_scan_3"},
                          {"blurayscan1", "blurayscan2", "blurayscan3"}, 3},
    {"bluray", "preview", {"bluray_preview_1", "bluray_preview_2", "bluray_preview_3"},
                          {"bluraypreview1", "bluraypreview2", "bluraypreview3"}, 3},
    {"bluray", "convert", {"bluray_convert_1", "bluray_convert_2", "bluray_convert_3"},
                          {"blurayconvert1", "blurayconvert2", "blurayconvert3"}, 3},
};

const QList<QStringList> kOtherRadioGroups{
    {QStringLiteral("speed0"), QStringLiteral("speed1"), QStringLiteral("speed2")},
    {QStringLiteral("radiobutton4"), QStringLiteral("RadioButton5")},
    {QStringLiteral("radiobutton1"), QStringLiteral("radiobutton2"), QStringLiteral("radiobutton3"),
     QStringLiteral("RADIOBUTTON15"), QStringLiteral("radiobutton4x"),
     QStringLiteral("radiobutton12")},
    // The subtitle font of Matroska sources: the file's own fonts or the chosen one (both may
    // be off).
    {QStringLiteral("mkvembeddedx"), QStringLiteral("enablefonta")},
};

// Commercial DVDs whose structure protection makes the default access fail (the engine
// hangs or reads the wrong title). Each row holds the access that reads the disc: drive
// root instead of VIDEO_TS, menu navigation or not, and the build to force. Rows are data:
// add one when a disc is reported, with the values that made it convert.
const QList<DiscQuirk> kDiscQuirks{
    //  label                    strip  dvdnav  engine
    {"RATATOUILLE",                 1,     0,      1},
    {"CARS_WS",                     1,     0,      1},
    {"PIRATES_WORLDS_END",          1,     0,      2},
    {"THE_BOURNE_ULTIMATUM",        0,     0,      2},
};

// Discs whose title scan fails with player build 1; the disc title scan sets
// `pickyDiscScan` for them so that build 2 scans them.
const char* const kPickyDiscLabels[] = {
    "RATATOUILLE",
    "CARS_WS",
    "PIRATES_WORLDS_END",
};

// The disc whose conversion reads the drive root even with fast access on.
const char* const kDriveRootLabels[] = {
    "THE_BOURNE_ULTIMATUM",
};
// clang-format on

// Replaces the first occurrence of `text` anywhere, quoted paths included.
void ReplaceFirst(QString& line, const QString& text, const QString& by)
{
    const qsizetype at = line.indexOf(text);
    if (at >= 0) line.replace(at, text.size(), by);
}

bool Has(const QString& line, const char* text)
{
    return line.contains(QLatin1String(text));
}

QString S(const char* text)
{
    return QString::fromLatin1(text);
}

const EngineChoiceGroup* FindGroup(const QString& kind, const QString& stage)
{
    for (const EngineChoiceGroup& g : kEngineGroups)
        if (kind == QLatin1String(g.kind) && stage == QLatin1String(g.stage)) return &g;
    return nullptr;
}

// The engine token of step 4: "mplayer_0n" or "mencoder_0n", or empty for an unknown kind
// or stage. May patch the line where the rules for a kind and stage say so.
QString ChooseToken(QString& line, const QString& kind, const QString& stage,
                    const EngineSelectionInput& in)
{
    const Options& o = in.options;
    const bool player = stage == QLatin1String("scan") || stage == QLatin1String("preview");
    const bool encoder = stage == QLatin1String("convert") || stage == QLatin1String("crop");
    const bool crop = stage == QLatin1String("crop");

    if (kind == QLatin1String("bluray") && stage == QLatin1String("convert")) {
        // The conversion template asked for the volume of ordinary files; Blu-ray sound
        // is levelled ten times lower.
        const double value = o.number(S("volnormvalue"));
        const QString ordinary = S("volnorm=1:") + ShortestDecimalText(value / 100);
        if (line.contains(ordinary))
            ReplaceOption(line, ordinary, S("volnorm=1:") + ShortestDecimalText(value / 1000));
    }

    QString token;
    const EngineChoiceGroup* group = FindGroup(kind, crop ? S("convert") : stage);
    if (group && (player || encoder)) {
        int choice = 0;
        for (int i = 0; i < 3; ++i)
            if (o.checked(S(group->options[i]))) choice = i + 1;
        if (choice == 0) choice = group->defaultChoice; // a group is never left empty
        token = S(player ? "mplayer_0" : "mencoder_0") + QString::number(choice);
    }

    if (kind == QLatin1String("dvd") && stage == QLatin1String("scan") && in.pickyDiscScan &&
        token == QLatin1String("mplayer_01"))
        token = S("mplayer_02");
    if (kind == QLatin1String("video") && stage == QLatin1String("scan") &&
        Has(line.toLower(), ".m4v\"") && o.checked(S("fixm4v")))
        token = S("mplayer_01");
    if (kind == QLatin1String("bluray") && crop && Has(line.toLower(), "-demuxer lavf"))
        ReplaceEveryOption(line, S("-demuxer lavf"), QString());
    return token;
}

// "mencoder_03" -> "mencoder3", "mplayer_01" -> "mplayer".
QString ExecutableName(const QString& token)
{
    QString name = token.section(QLatin1Char('_'), 0, 0);
    const int build = token.right(1).toInt();
    if (build > 1) name += QString::number(build);
    return name;
}

bool ContainsAny(const QString& text, std::initializer_list<const char*> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](const char* p) { return Has(text, p); });
}

QString EncoderThreadText(const Options& o)
{
    return QString::number(o.integer(S("corecount")));
}

// Encoder threads for the libavcodec encoders that can use them.
void AddEncoderThreads(QString& line, const Options& o)
{
    if (!o.checked(S("enable_corecount"))) return;
    if (ContainsAny(line, {"ffmpeg.exe", "ffmpeg2.exe"})) return;
    if (ContainsAny(line.toLower(), {"=msmpeg", "=h263", "=libamr", "=flv", "=wmv", "=mjpeg",
                                     "-lavcopts threads="}))
        return;
    ReplaceOption(line, S("-lavcopts "), S("-lavcopts threads=") + EncoderThreadText(o) + S(":"));
}

// The user's subtitle font in place of the built-in one.
void ApplySubtitleFonts(QString& line, const EngineSelectionInput& in)
{
    const Options& o = in.options;
    const QString builtIn = BuiltInFontArgument(in.engineFolder).mid(1);
    const QString chosen = in.subtitleFontPath.isEmpty()
                               ? QString()
                               : S("-font ") + QuoteArgument(in.subtitleFontPath);
    if (Has(line, "-subcc -")) {
        if (Has(line, "mencoder3.exe")) ReplaceOption(line, S("-subcc -"), S("-subcc 1 -"));
        if (o.checked(S("enablefontb")) && !chosen.isEmpty()) ReplaceFirst(line, builtIn, chosen);
    }
    if (Has(line.toLower(), ".mkv\"")) {
        if (o.checked(S("mkvembeddedx")))
            ReplaceFirst(line, S(" ") + builtIn, S(" -embeddedfonts "));
        if (o.checked(S("enablefonta")) && !chosen.isEmpty()) ReplaceFirst(line, builtIn, chosen);
    }
}

void Log(QStringList* logLines, const char* message)
{
    if (!logLines) return;
    *logLines << S(" ") << S(message) << S(" ");
}

// The patches every conversion command gets last, in their order.
void ConversionPatches(QString& line, const QString& token, int decoderThreads,
                       const EngineSelectionInput& in, QStringList* logLines)
{
    const Options& o = in.options;
    const bool build1 = token.contains(QLatin1String("01"));
    const bool build3 = token.contains(QLatin1String("03"));

    // A restarted conversion comes through here a second time: options already present
    // are not inserted again.
    if (o.checked(S("enabledrc")) && !Has(line, "-a52drc ")) {
        ReplaceOption(line, S(" -"),
                      S(" -a52drc ") + ShortestDecimalText(o.number(S("spSkinSpinEdit10"))) +
                          S(" -"));
        Log(logLines, " Dynamic Range Control enabled");
    }
    if (o.checked(S("enableSpeed")) && !Has(line, "-speed ")) {
        ReplaceOption(line, S(" -"),
                      S(" -speed ") + ShortestDecimalText(o.number(S("spSkinSpinEdit9"))) +
                          S(" -srate 48000 -"));
        ReplaceOption(line, S("-af "), S("-af scaletempo,"));
        Log(logLines, " Time Saver enabled");
    }
    if (!build1 && o.checked(S("enable_corecount")) &&
        !ContainsAny(line, {"lavdopts", "ffmpeg.exe", "ffmpeg2.exe"}))
        ReplaceFirst(line, S(".exe\""),
                     S(".exe\" -lavdopts threads=") + QString::number(decoderThreads));
    if (o.checked(S("spSkinCheckRadioBox14")))
        ReplaceOption(line, S("-subfont-text-scale 2"),
                      S("-subfont-text-scale ") +
                          ShortestDecimalText(o.number(S("spSkinSpinEdit6"))));
    if (build3) {
        AddEncoderThreads(line, o);
        if (o.checked(S("utf_subs"))) ReplaceOption(line, S(" -"), S(" -utf8 -"));
        if (!Has(line.toLower(), "-demuxer") && o.checked(S("decoder_fix")))
            ReplaceOption(line, S(" -vf "), S(" -demuxer lavf -vf "));
        ApplySubtitleFonts(line, in);
    }
    if (!build1) {
        AddEncoderThreads(line, o);
        const QString lower = line.toLower();
        if (Has(lower, "-xvidencopts") && !Has(lower, "-xvidencopts threads="))
            ReplaceOption(line, S("-xvidencopts "),
                          S("-xvidencopts threads=") + EncoderThreadText(o) + S(":"));
    }
    if (Has(line.toLower(), ".dvr-ms") && !Has(line.toLower(), "-demuxer lavf"))
        line += S(" -demuxer lavf");
    if (o.checked(S("spSkinCheckRadioBox15")) && !Has(line, "-delay ")) {
        line += S(" -delay ") + ShortestDecimalText(o.number(S("spSkinSpinEdit7")) / 1000);
        Log(logLines, " Audio Delay enabled");
    }
    if (o.checked(S("nodrop")) && !Has(line, "-mc 0 -noskip ")) line += S(" -mc 0 -noskip ");
    if (o.checked(S("dvdnav"))) ReplaceOption(line, S("dvdnav:"), S("dvd:"));
    if (o.checked(S("cache")) && Has(line, "mencoder")) line += S(" -cache 16348");

    const QString filter = o.text(S("deintcmd")).trimmed();
    const bool audioCopy = Has(line, "-ovc copy") && Has(line, ".mp3\"");
    // The finishing rules may have put the filter in already; it is never applied twice.
    if (o.checked(S("deint")) && !Has(line, "pp=") && !audioCopy && !o.checked(S("nodrop")) &&
        !filter.isEmpty() && !line.contains(S("-vf ") + filter)) {
        if (Has(line, "-vf"))
            ReplaceOption(line, S("-vf "), S("-vf ") + filter + S(","));
        else
            ReplaceFirst(line, S(".exe\" "), S(".exe\" -vf ") + filter + S(" "));
    }

    if (Has(line, "-lavdopts threads=") && !ContainsAny(line, {"ffmpeg.exe", "ffmpeg2.exe"})) {
        if (Has(line, "-dvd-device "))
            ReplaceFirst(line, S(".exe\""), S(".exe\" -vc mpeg12,"));
        else
            ReplaceFirst(line, S(".exe\""), S(".exe\" -vc ffh264,mpeg12,ffvc1,"));
    }
    if (!build3) ReplaceOption(line, S("profile=baseline:"), QString());

    if (o.checked(S("speed0"))) {
        ReplaceOption(line, S("subq=4:subme=4"), S("subq=1:subme=1"));
        ReplaceOption(line, S("me=hex"), S("me=dia"));
        ReplaceOption(line, S("me=umh"), S("me=hex"));
    }
    if (o.checked(S("speed1"))) ReplaceOption(line, S(":me="), S(":partitions=none:me="));
    if (o.checked(S("speed2"))) {
        ReplaceOption(line, S("subq=4:subme=4"), S("subq=9:subme=9"));
        ReplaceOption(line, S("me=hex"), S("me=umh"));
        ReplaceOption(line, S("me=dia"), S("me=hex"));
    }
}

bool LabelListed(const QString& label, const char* const* begin, const char* const* end)
{
    const QString wanted = NormalizedDiscLabel(label);
    if (wanted.isEmpty()) return false;
    return std::any_of(begin, end,
                       [&](const char* l) { return NormalizedDiscLabel(S(l)) == wanted; });
}

} // namespace

const QList<EngineChoiceGroup>& EngineChoiceGroups()
{
    return kEngineGroups;
}

bool CheckRadioOption(Options& options, const QString& name)
{
    QList<QStringList> groups = kOtherRadioGroups;
    for (const EngineChoiceGroup& g : kEngineGroups)
        groups << QStringList{S(g.options[0]), S(g.options[1]), S(g.options[2])};
    for (const QStringList& group : groups) {
        if (!group.contains(name)) continue;
        for (const QString& member : group)
            if (member != name) options.setChecked(member, false);
        options.setChecked(name, true);
        return true;
    }
    return false;
}

int DecoderThreadCount(int corecount)
{
    return int(std::max<qint64>(1, RoundHalfEven(corecount / 2.0)));
}

QString ShortestDecimalText(double value)
{
    if (!std::isfinite(value)) return S("0");
    const double rounded = std::round(value * 1e6) / 1e6;
    if (rounded == 0) return S("0"); // also for -0
    return QString::number(rounded, 'f', QLocale::FloatingPointShortest);
}

QString SelectEngineCommand(const QString& commandLine, QString kind, const QString& stage,
                            const EngineSelectionInput& in, QStringList* logLines)
{
    const Options& o = in.options;
    QString line = commandLine;
    ReplaceEveryOption(line, S("-aid ?"), QString()); // an audio track never resolved
    if (kind == QLatin1String("video*")) kind = S("video");
    const int decoderThreads = DecoderThreadCount(o.integer(S("corecount")));

    QString token = ChooseToken(line, kind, stage, in);
    if (Has(line, "format=mkv")) token = S("mencoder_03"); // only build 3 writes Matroska
    if (!token.isEmpty())
        ReplaceOption(line, S(kEnginePlaceholder),
                      QuoteArgument(in.engineFolder + ExecutableName(token) + S(".exe")));

    if (Has(line, "acodec=ac3:") && Has(line, "mencoder3.exe"))
        ReplaceOption(line, S("acodec=ac3:"), S("acodec=ac3_fixed:"));
    if (Has(line, "channels=6:") && !Has(line, "-channels 6"))
        ReplaceOption(line, S("-af "), S("-channels 6 -af "));
    ReplaceEveryOption(line, S(",,"), S(","));

    if (stage == QLatin1String("preview")) {
        if (Has(line.toLower(), "dvd-device")) line = ReadDriveRootInput(line);
        if (Has(line, "-dvd-device")) ReplaceOption(line, S("-demuxer lavf "), QString());
    }
    if (stage == QLatin1String("scan") && Has(line.toLower(), ".avi") &&
        Has(line.toLower(), "-demuxer lavf"))
        ReplaceEveryOption(line, S("-demuxer lavf"), QString());
    if (stage == QLatin1String("convert"))
        ConversionPatches(line, token, decoderThreads, in, logLines);

    const QString lower = line.toLower();
    if ((Has(lower, "-sid") || Has(lower, "mplayer/subfont.ttf")) && !Has(lower, "-sid 990"))
        ApplySubtitleFonts(line, in);

    if (o.checked(S("audiorate"))) {
        if (Has(line.toLower(), ".mts\""))
            ReplaceOption(line, S("-oac"), S("-demuxer lavf -oac"));
        else
            ReplaceOption(line, S("-oac"), S("-srate 48000 -oac"));
    }
    return line;
}

const QList<DiscQuirk>& DiscQuirkTable()
{
    return kDiscQuirks;
}

QString NormalizedDiscLabel(const QString& label)
{
    return CleanTitle(label).toLower();
}

QString ApplyDiscQuirksTo(const QString& commandLine, const QString& label, const Options& options,
                          QStringList* logLines, const QList<DiscQuirk>& table)
{
    const QString name = NormalizedDiscLabel(label);
    int stripVideoTs = options.checked(S("fast")) ? 0 : 1;
    int useDvdnav = options.checked(S("dvdnav")) ? 0 : 1;
    int engine = 0;
    for (const DiscQuirk& quirk : table) {
        if (name.isEmpty() || NormalizedDiscLabel(S(quirk.label)) != name) continue;
        stripVideoTs = quirk.stripVideoTs;
        useDvdnav = quirk.useDvdnav;
        engine = quirk.engine;
        if (logLines)
            *logLines << S(" ") << S("*** - ") + name + S(" is very picky. please be patient - ***")
                      << S(" ");
        break;
    }

    QString line = commandLine;
    if (!Has(line, "dvd-device")) return line;
    if (engine != 0) {
        // The executable comes first in the line, so the first match is always its name.
        ReplaceFirst(line, S("er2.exe"), S("er.exe"));
        ReplaceFirst(line, S("er3.exe"), S("er.exe"));
        if (engine == 2) ReplaceFirst(line, S("er.exe"), S("er2.exe"));
    }
    if (Has(line, "/mencoder")) {
        if (useDvdnav == 1)
            ReplaceOption(line, S("dvd:"), S("dvdnav:"));
        else
            ReplaceOption(line, S("dvdnav:"), S("dvd:"));
        if (stripVideoTs == 1) line = ReadDriveRootInput(line);
    }
    return line;
}

void ApplyDiscQuirks(EngineRunner& runner, const Options& options, AppLog& log,
                     const QString& label)
{
    QStringList logLines;
    runner.setCommandLine(ApplyDiscQuirksTo(runner.commandLine(), label, options, &logLines));
    for (const QString& message : logLines)
        log.write(message);
}

bool IsPickyDiscLabel(const QString& label)
{
    return LabelListed(label, std::begin(kPickyDiscLabels), std::end(kPickyDiscLabels));
}

bool NeedsDriveRootAccess(const QString& label)
{
    return LabelListed(label, std::begin(kDriveRootLabels), std::end(kDriveRootLabels));
}

bool ApplyFirstRunEngineChoice(const QString& line, bool conversionRun, bool& firstRun,
                               Options& options)
{
    if (!firstRun || conversionRun) return false;
    if (!(S(" ") + line.trimmed()).contains(QLatin1String("AMD Athlon"))) return false;
    CheckRadioOption(options, S("dvd_convert_3"));
    firstRun = false;
    return true;
}

} // namespace kestrova

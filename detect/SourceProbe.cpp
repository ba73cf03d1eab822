/*
 * Runs FFprobe as a child process on one source, turns its JSON answer into SourceFacts, and
 * writes those facts into a queue row. start resets the state and launches the query for streams,
 * format and chapters. When the process ends, processEnded parses the answer into m_facts; for a
 * PQ video without mastering data it starts a second run for the first frame's side data, which
 * ApplyFirstFrame merges into the same facts. collect waits on a local event loop for the end of
 * the last run or for a deadline counted from start, keeps the facts and cancels. ApplySourceFacts
 * then overwrites the row's cells only where they are empty or differ from the facts, and returns
 * a text for each change.
 */
#include "detect/SourceProbe.h"

#include "base/NumberText.h"
#include "base/SourceRate.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <sys/prctl.h>

namespace kestrova {

namespace {

// Queue columns read and written here (the full list is convert/QueueRow.h; the detection
// pieces stay free of the queue's headers).
enum Column {
    Length = 3,
    Width = 7,
    Height = 8,
    FrameRate = 9,
    Aspect = 10,
    AudioTracks = 16,
    VideoOutput = 20,
    RangeStart = 23,
    RangeEnd = 24,
    Duration = 25,
    RangeSeconds = 35,
    SourceNotes = 37,
    Colour = 38,
    DisplayWidth = 53,
    DisplayHeight = 54,
    Chapters = 71,
    IdentifiedAspect = 72,
    // ApplySourceFacts does nothing with a row shorter than this, so every index above is in range
    // there.
    RowSize = 73,
};

// More than any real answer; a larger one is not read.
constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;

// A JSON number or a number in a JSON text (FFprobe prints some numbers as texts).
double Number(const QJsonValue& value)
{
    // A JSON number is returned as it is, and anything else is read as text. So "29.97" gives
    // 29.97, while "N/A", an object, or a result that is infinite or NaN gives 0.
    if (value.isDouble()) return value.toDouble();
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0;
}

// A time in seconds that a file may hold (TS files start at up to 26.5 hours); 0 otherwise.
double Time(const QJsonValue& value)
{
    const double seconds = Number(value);
    // The bound is the same on both sides, so negative start times pass. For example, 95000 s
    // passes and 2e6 gives 0.
    return std::fabs(seconds) < 1e6 ? seconds : 0;
}

// Rounds to the nearest integer, so "1.6" gives 2. Magnitudes of a billion or more give 0, so the
// conversion to int cannot overflow.
int Integer(const QJsonValue& value)
{
    const double number = Number(value);
    return std::fabs(number) < 1e9 ? int(std::lround(number)) : 0;
}

// The quarter turn nearest to a clockwise angle, as FFmpeg's automatic rotation applies it:
// 90, 180 or 270 within a degree, else 0.
int QuarterTurn(double clockwise)
{
    // Non-finite or huge angles are refused before round and fmod see them.
    if (!std::isfinite(clockwise) || std::fabs(clockwise) > 1e6) return 0;
    // Rounding to whole degrees before the test means 89.6 becomes 90 and counts, while 89.4
    // becomes 89 and does not. A negative result is folded into 0..360, so -90 becomes 270.
    double degrees = std::fmod(std::round(clockwise), 360.0);
    if (degrees < 0) degrees += 360.0;
    for (const int turn : {90, 180, 270})
        if (std::fabs(degrees - turn) < 1.0) return turn;
    return 0;
}

// The display matrix gives the angle counter-clockwise; the "rotate" tag of older files
// gives it clockwise.
int Rotation(const QJsonObject& stream)
{
    // The first Display Matrix entry decides and the tag is not read then. Its angle is negated,
    // so a matrix rotation of -90 gives a clockwise 90.
    for (const QJsonValue& entry : stream[QLatin1String("side_data_list")].toArray()) {
        const QJsonObject data = entry.toObject();
        if (data[QLatin1String("side_data_type")].toString() == QLatin1String("Display Matrix"))
            return QuarterTurn(-Number(data[QLatin1String("rotation")]));
    }
    const QJsonValue tag = stream[QLatin1String("tags")].toObject()[QLatin1String("rotate")];
    bool ok = false;
    const double clockwise =
        tag.isDouble() ? tag.toDouble() : tag.toString().trimmed().toDouble(&ok);
    // A tag that is missing or unreadable gives no rotation, and a tag of "90" as text counts like
    // the number.
    return tag.isDouble() || ok ? QuarterTurn(clockwise) : 0;
}

// "16:9" as a number; 0 for "0:1", "N/A" and the like.
double Ratio(const QString& text)
{
    // Text without a colon gives 0. Both parts must parse and be positive, so "16:9" gives 1.7778
    // and "0:1" gives 0.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return 0;
    bool okNum = false, okDen = false;
    const double num = text.left(colon).toDouble(&okNum);
    const double den = text.mid(colon + 1).toDouble(&okDen);
    return okNum && okDen && num > 0 && den > 0 ? num / den : 0;
}

// The shape of the picture as shown, width over height, before any rotation.
double DisplayAspect(const ProbeStream& video)
{
    // The display aspect is preferred. Otherwise the value is width × sample aspect / height:
    // 720x576 with a sample aspect of 16:15 gives 768/576 = 1.3333. A missing sample aspect counts
    // as 1.
    const double display = Ratio(video.displayAspect);
    if (display > 0) return display;
    if (video.width <= 0 || video.height <= 0) return 0;
    const double sample = Ratio(video.sampleAspect);
    return double(video.width) * (sample > 0 ? sample : 1.0) / video.height;
}

// "1280x720 => 1280x720 Planar YV12" with each size written height first.
QString SwappedSizes(const QString& text)
{
    // The word boundaries keep the pattern to whole sizes, so "1280x720 => 1280x720 Planar YV12"
    // becomes "720x1280 => 720x1280 Planar YV12".
    static const QRegularExpression size(QStringLiteral("\\b(\\d+)x(\\d+)\\b"));
    QString swapped = text;
    swapped.replace(size, QStringLiteral("\\2x\\1"));
    return swapped;
}

// "34000/50000" in units of 1/`unit`, as x265's master-display takes it; -1 when not a number.
long long InUnits(const QJsonValue& value, double unit)
{
    // A JSON number is printed with 17 significant digits so that one text parser handles both
    // forms. Without a slash, left(-1) yields the whole text and the denominator is 1, so "0.68"
    // in units of 1/50000 gives 34000, as "34000/50000" does.
    const QString text =
        value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString().trimmed();
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    bool okNum = false, okDen = true;
    const double num = text.left(slash).toDouble(&okNum);
    const double den = slash < 0 ? 1.0 : text.mid(slash + 1).toDouble(&okDen);
    if (!okNum || !okDen || den <= 0 || num < 0) return -1;
    const double units = num / den * unit;
    return std::isfinite(units) && units < 1e12 ? std::llround(units) : -1;
}

// The mastering display of a side data entry in x265's form; empty when a value is missing.
QString MasteringDisplay(const QJsonObject& data)
{
    QString text;
    // Appends one "label(a,b)" group, or refuses the whole pair when either value is unreadable.
    const auto pair = [&](const char* label, const char* x, const char* y, double unit) {
        const long long a = InUnits(data[QLatin1String(x)], unit);
        const long long b = InUnits(data[QLatin1String(y)], unit);
        if (a < 0 || b < 0) return false;
        text += QStringLiteral("%1(%2,%3)").arg(QLatin1String(label)).arg(a).arg(b);
        return true;
    };
    // The && chain stops at the first missing pair, so a partial text is never returned.
    // Chromaticities are in 1/50000 and luminances in 1/10000, so a max_luminance of "1000/1"
    // gives L(10000000,…).
    if (pair("G", "green_x", "green_y", 50000) && pair("B", "blue_x", "blue_y", 50000) &&
        pair("R", "red_x", "red_y", 50000) && pair("WP", "white_point_x", "white_point_y", 50000) &&
        pair("L", "max_luminance", "min_luminance", 10000))
        return text;
    return {};
}

// The HDR metadata and Dolby Vision record of a side data list (a stream's or a frame's).
void ReadSideData(const QJsonArray& list, SourceColour& colour)
{
    // For mastering and light level, the first values found win: later entries do not replace
    // them. Because ReadColour reads the stream's list before ApplyFirstFrame reads the frame's,
    // container values take precedence. Each valid Dolby Vision record overwrites the previous
    // one.
    for (const QJsonValue& entry : list) {
        const QJsonObject data = entry.toObject();
        const QString type = data[QLatin1String("side_data_type")].toString();
        if (type == QLatin1String("Mastering display metadata")) {
            if (colour.mastering.isEmpty()) colour.mastering = MasteringDisplay(data);
        } else if (type == QLatin1String("Content light level metadata")) {
            // Both counts are replaced together, and only while neither is set; negative values
            // are clamped to 0.
            if (colour.maxContentLight == 0 && colour.maxFrameLight == 0) {
                colour.maxContentLight = std::max(0, Integer(data[QLatin1String("max_content")]));
                colour.maxFrameLight = std::max(0, Integer(data[QLatin1String("max_average")]));
            }
        } else if (type == QLatin1String("DOVI configuration record")) {
            const int profile = Integer(data[QLatin1String("dv_profile")]);
            if (profile < 0 || profile > 99) continue;
            colour.dvProfile = profile;
            colour.dvLevel = Integer(data[QLatin1String("dv_level")]);
            colour.dvCompatibility = Integer(data[QLatin1String("dv_bl_signal_compatibility_id")]);
            colour.dvBaseLayer = Integer(data[QLatin1String("bl_present_flag")]) != 0;
        }
    }
}

// Bits per sample of a pixel format: "yuv420p10le" 10, "p010le" 10, "yuv420p" 8, "rgb48be" 16
// (the digits before the byte order give the bits per sample, or per pixel when above 16).
int PixelDepth(const QString& format)
{
    // Only two digits directly before "le" or "be" at the end count. "yuv420p" has none and gives
    // 8, and "rgb48be" gives 48, which is capped to 16.
    static const QRegularExpression deep(QStringLiteral("(\\d{2})(le|be)$"));
    const QRegularExpressionMatch match = deep.match(format);
    if (!match.hasMatch()) return 8;
    const int bits = match.captured(1).toInt();
    return bits > 16 ? 16 : std::max(bits, 8);
}

// The colour of a video stream.
SourceColour ReadColour(const QJsonObject& stream)
{
    SourceColour colour;
    // Values that FFprobe leaves open, and any value holding a blank, become empty, so the colour
    // fields hold only single-word names.
    const auto name = [&stream](const char* key) {
        const QString value = stream[QLatin1String(key)].toString().trimmed();
        // FFprobe says "unknown" (or "reserved", "unspecified") for what the file leaves open.
        static const QStringList open{QStringLiteral("unknown"), QStringLiteral("unspecified"),
                                      QStringLiteral("reserved")};
        return open.contains(value) || value.contains(QLatin1Char(' ')) ? QString() : value;
    };
    colour.trc = name("color_transfer");
    colour.primaries = name("color_primaries");
    colour.matrix = name("color_space");
    colour.range = name("color_range");
    colour.pixels = name("pix_fmt");
    // Only these two transfer names set a transfer; NeedsFirstFrame tests for "pq".
    if (colour.trc == QLatin1String("smpte2084"))
        colour.transfer = QStringLiteral("pq");
    else if (colour.trc == QLatin1String("arib-std-b67"))
        colour.transfer = QStringLiteral("hlg");
    // bits_per_raw_sample is used only from 9 to 16. A value of 8, 0 or none falls back to the
    // pixel format, so "yuv420p10le" still gives 10.
    const int raw = Integer(stream[QLatin1String("bits_per_raw_sample")]);
    colour.depth = raw > 8 && raw <= 16 ? raw : PixelDepth(colour.pixels);
    ReadSideData(stream[QLatin1String("side_data_list")].toArray(), colour);
    return colour;
}

rates::FrameRate Rate(const QString& text)
{
    return rates::ParseRate(text.trimmed().toStdString());
}

} // namespace

// Returns the address of an element of streams, so the pointer is meaningful only while that list
// keeps its size. ApplyFirstFrame turns it back into an index.
const ProbeStream* SourceFacts::video() const
{
    for (const ProbeStream& stream : streams)
        if (stream.type == QLatin1String("video") && !stream.attachedPicture) return &stream;
    return nullptr;
}

SourceFacts ParseProbeOutput(const QByteArray& json)
{
    SourceFacts facts;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Unparsable text or a non-object document leaves valid false.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return facts;
    const QJsonObject root = document.object();
    const QJsonValue streams = root[QLatin1String("streams")];
    const QJsonValue format = root[QLatin1String("format")];
    // Either part is enough: an answer holding only a format object is valid with no streams.
    if (!streams.isArray() && !format.isObject()) return facts;

    for (const QJsonValue& value : streams.toArray()) {
        const QJsonObject object = value.toObject();
        ProbeStream stream;
        // A missing or non-numeric index falls back to the stream's position in the answer.
        stream.index = object[QLatin1String("index")].isDouble()
                           ? Integer(object[QLatin1String("index")])
                           : int(facts.streams.size());
        stream.type = object[QLatin1String("codec_type")].toString();
        stream.codec = object[QLatin1String("codec_name")].toString();
        stream.width = Integer(object[QLatin1String("width")]);
        stream.height = Integer(object[QLatin1String("height")]);
        stream.sampleAspect = object[QLatin1String("sample_aspect_ratio")].toString();
        stream.displayAspect = object[QLatin1String("display_aspect_ratio")].toString();
        stream.baseRate = object[QLatin1String("r_frame_rate")].toString();
        stream.averageRate = object[QLatin1String("avg_frame_rate")].toString();
        stream.fieldOrder = object[QLatin1String("field_order")].toString();
        stream.rotation = Rotation(object);
        stream.attachedPicture =
            Integer(
                object[QLatin1String("disposition")].toObject()[QLatin1String("attached_pic")]) !=
            0;
        stream.channels = Integer(object[QLatin1String("channels")]);
        stream.sampleRate = Integer(object[QLatin1String("sample_rate")]);
        stream.language =
            object[QLatin1String("tags")].toObject()[QLatin1String("language")].toString();
        // duration stays -1 only when the key is absent; a present but unreadable value gives 0.
        if (object.contains(QLatin1String("duration")))
            stream.duration = Number(object[QLatin1String("duration")]);
        stream.startTime = Time(object[QLatin1String("start_time")]);
        if (stream.type == QLatin1String("video")) stream.colour = ReadColour(object);
        facts.streams << stream;
    }
    const QJsonObject formatObject = format.toObject();
    const double duration = Number(formatObject[QLatin1String("duration")]);
    // Only durations strictly between 0 and a billion seconds are kept.
    facts.duration = duration > 0 && duration < 1e9 ? duration : 0;
    facts.startTime = Time(formatObject[QLatin1String("start_time")]);
    facts.formatName = formatObject[QLatin1String("format_name")].toString();
    facts.brand = formatObject[QLatin1String("tags")]
                      .toObject()[QLatin1String("major_brand")]
                      .toString()
                      .trimmed();
    for (const QJsonValue& value : root[QLatin1String("chapters")].toArray()) {
        const QJsonValue start = value.toObject().value(QLatin1String("start_time"));
        // Chapters without a start_time are skipped, and negative or huge starts are dropped, so
        // chapterStarts may be shorter than the container's list.
        if (start.isUndefined()) continue;
        const double seconds = Number(start);
        if (seconds >= 0 && seconds < 1e9) facts.chapterStarts << seconds;
    }
    // Set even when no stream or chapter was read, once the document had streams or a format.
    facts.valid = true;
    return facts;
}

bool NeedsFirstFrame(const SourceFacts& facts)
{
    // Only the first non-cover video stream is considered.
    const ProbeStream* video = facts.video();
    return video && video->colour.transfer == QLatin1String("pq") &&
           video->colour.mastering.isEmpty();
}

void ApplyFirstFrame(const QByteArray& json, SourceFacts& facts)
{
    const ProbeStream* video = facts.video();
    if (!video) return;
    const QJsonArray frames =
        QJsonDocument::fromJson(json).object()[QLatin1String("frames")].toArray();
    // An answer that does not parse yields an empty array here, so nothing changes.
    if (frames.isEmpty()) return;
    // The pointer is into facts.streams: the video stream is changed in place.
    SourceColour& colour = facts.streams[video - facts.streams.constData()].colour;
    // Only the first frame is read. Since ReadSideData fills only empty fields, values from the
    // container are kept.
    ReadSideData(frames.first().toObject()[QLatin1String("side_data_list")].toArray(), colour);
}

QStringList ApplySourceFacts(const SourceFacts& facts, QStringList& row)
{
    // Invalid facts or a short row return no changes and leave the row untouched.
    if (!facts.valid || row.size() < RowSize) return {};
    QStringList changes;
    QStringList notes;       // of the picture and its motion
    QStringList colourNotes; // of its colour

    if (const ProbeStream* video = facts.video()) {
        static const QStringList interlacedOrders{QStringLiteral("tt"), QStringLiteral("bb"),
                                                  QStringLiteral("tb"), QStringLiteral("bt")};
        // Only the four interlaced orders count; "progressive", "unknown" or no value add nothing.
        if (interlacedOrders.contains(video->fieldOrder)) notes << QStringLiteral("interlaced");

        const rates::FrameRate base = Rate(video->baseRate);
        const rates::FrameRate average = Rate(video->averageRate);
        if (base.valid() || average.valid()) {
            // The choice between the two rates is made by ConstantOutputRate.
            const rates::RateDecision decision = rates::ConstantOutputRate(base, average);
            if (decision.variable) notes << QStringLiteral("variable rate");
            const double rate = decision.rate.value();
            const double shown = ParseNumber(row[FrameRate]);
            // The rate is replaced when the row has no positive rate or differs by more than 1 %.
            // With a row rate of 25 and a source rate of 23.976, the difference is 1.024 > 0.25,
            // so the cell becomes "23.976".
            if (shown <= 0 || std::fabs(rate - shown) > 0.01 * shown) {
                const QString text = QString::number(rate, 'f', 3);
                changes
                    << (row[FrameRate].isEmpty()
                            ? QStringLiteral("frame rate %1").arg(text)
                            : QStringLiteral("frame rate %1, not %2").arg(text, row[FrameRate]));
                row[FrameRate] = text;
            }
        }

        if (video->rotation == 90 || video->rotation == 270) {
            std::swap(row[Width], row[Height]);
            std::swap(row[DisplayWidth], row[DisplayHeight]);
            row[VideoOutput] = SwappedSizes(row[VideoOutput]);
            // The source's aspect is preferred over the row's, and either is inverted, so 16:9
            // becomes 0.5625. When both are 0 the aspect cells stay as they are.
            const double aspect = DisplayAspect(*video);
            const double shown = ParseNumber(row[Aspect]);
            if (aspect > 0 || shown > 0) {
                row[Aspect] = QString::number(1.0 / (aspect > 0 ? aspect : shown), 'f', 4);
                row[IdentifiedAspect] = row[Aspect];
            }
            QString change = QStringLiteral("rotated %1").arg(video->rotation);
            // After the swap, the log names the display sizes when both are present, else the
            // stored ones. For example: "rotated 90, shown as 1080x1920".
            const bool display = !row[DisplayWidth].isEmpty() && !row[DisplayHeight].isEmpty();
            const int w = display ? DisplayWidth : Width, h = display ? DisplayHeight : Height;
            if (!row[w].isEmpty() && !row[h].isEmpty())
                change += QStringLiteral(", shown as %1x%2").arg(row[w], row[h]);
            changes << change;
        } else if (video->rotation == 180) {
            changes << QStringLiteral("rotated 180");
        }
        // Every rotation, 180 included, goes into the notes.
        if (video->rotation != 0) notes << QStringLiteral("rotated %1").arg(video->rotation);
        // The colour notes are taken even when the cell does not change, because they also feed
        // the notes column.
        colourNotes = video->colour.notes();
        const QString colour = video->colour.cell();
        if (row[Colour] != colour) {
            row[Colour] = colour;
            changes << colourNotes;
        }
    } else {
        // Without video the colour cell is emptied, and no change is logged for it.
        row[Colour].clear();
    }

    // Only a row whose audio cell is blank gets a stream list.
    if (row[AudioTracks].trimmed().isEmpty()) {
        // The player numbers the streams of its own AVI reader by their index, and those of
        // every other reader by their order among the audio streams.
        const bool avi = facts.formatName.split(QLatin1Char(',')).contains(QLatin1String("avi"));
        QStringList lines;
        for (const ProbeStream& stream : facts.streams) {
            if (stream.type != QLatin1String("audio")) continue;
            // For AVI, -aid is the stream index; otherwise it counts the audio lines so far. With
            // video as stream 0 and audio as streams 1 and 2, Matroska gives -aid 0 and 1, while
            // AVI gives 1 and 2.
            QString line = QStringLiteral("[lavf] stream %1: audio (%2), -aid %3")
                               .arg(QString::number(stream.index), stream.codec,
                                    QString::number(avi ? stream.index : lines.size()));
            const QString language = stream.language.trimmed();
            if (!language.isEmpty() && language != QLatin1String("und"))
                line += QStringLiteral(", -alang ") + language;
            lines << line;
        }
        if (!lines.isEmpty()) {
            // The lines are joined with CR LF.
            row[AudioTracks] = lines.join(QStringLiteral("\r\n"));
            changes << (lines.size() == 1 ? QStringLiteral("1 audio stream")
                                          : QStringLiteral("%1 audio streams").arg(lines.size()));
        }
    }

    // Only a row without a positive length takes the probe's duration.
    if (ParseNumber(row[Length]) <= 0 && facts.duration > 0) {
        // As the player's "ID_LENGTH" line gives it.
        const QString length = QString::number(facts.duration, 'f', 2);
        // The other cells are derived from the rounded text, so the clock and whole-second cells
        // agree with the written length.
        const double seconds = ParseNumber(length);
        row[Length] = length;
        row[RangeStart] = QStringLiteral("0");
        row[RangeEnd] = length;
        row[Duration] = FormatClock(seconds);
        row[RangeSeconds] = QString::number(RoundHalfEven(seconds));
        changes << QStringLiteral("length %1 s").arg(length);
    }

    const QString shownChapters = row[Chapters].trimmed();
    // A cell holding only the label counts as empty.
    if ((shownChapters.isEmpty() || shownChapters == QLatin1String("Chapters:")) &&
        !facts.chapterStarts.isEmpty()) {
        QString list = QStringLiteral("Chapters: ");
        for (const double start : facts.chapterStarts)
            list += FormatClockMs(std::round(start * 1000)) + QLatin1Char(',');
        row[Chapters] = list;
        changes << (facts.chapterStarts.size() == 1
                        ? QStringLiteral("1 chapter")
                        : QStringLiteral("%1 chapters").arg(facts.chapterStarts.size()));
    }

    // Picture notes come first, then the colour notes.
    const QString noteText = (notes + colourNotes).join(QStringLiteral(", "));
    if (row[SourceNotes] != noteText) {
        row[SourceNotes] = noteText;
        // Only picture notes are logged here. Rotation was already logged above, and the colour
        // notes are logged with the colour cell.
        for (const QString& note : notes)
            if (!note.startsWith(QLatin1String("rotated"))) changes << note;
    }
    return changes;
}

// --- Running FFprobe ------------------------------------------------------------------------

namespace {

// Runs in the child between fork and exec (async-signal-safe calls only).
void PrepareProbeProcess()
{
    // Signals ignored in the parent would stay ignored across exec. Restoring the defaults lets
    // these signals end the probe.
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
        ::signal(sig, SIG_DFL);
    // The probe does not outlive the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

} // namespace

SourceProbe::SourceProbe() = default;

// cancel kills a probe that still runs, so no child is left behind.
SourceProbe::~SourceProbe()
{
    cancel();
}

// processEnded tells the two runs apart by comparing arguments with this list, so the two lists
// must stay different.
QStringList SourceProbe::Arguments(const QString& path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_streams"),
            QStringLiteral("-show_format"),
            QStringLiteral("-show_chapters"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            QStringLiteral("file:") + path};
}

QStringList SourceProbe::FirstFrameArguments(const QString& path)
{
    // Only the first video stream is read, and "%+#1" limits reading to one frame from the start.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),
            QStringLiteral("-read_intervals"),
            QStringLiteral("%+#1"),
            QStringLiteral("-show_entries"),
            QStringLiteral("frame_side_data"),
            QStringLiteral("-of"),
            QStringLiteral("json"),
            QStringLiteral("file:") + path};
}

void SourceProbe::start(const QString& program, const QString& path, const QString& workingFolder)
{
    // A probe that is still running is killed and its facts dropped before the new one starts. The
    // clock restarts so that collect's limit counts from here.
    cancel();
    m_program = program;
    m_path = path;
    m_workingFolder = workingFolder;
    m_facts = {};
    m_done = false;
    m_clock.start();
    run(Arguments(path));
}

void SourceProbe::run(const QStringList& arguments)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_program);
    m_process->setArguments(arguments);
    if (!m_workingFolder.isEmpty()) m_process->setWorkingDirectory(m_workingFolder);
    // With null input the probe cannot wait on stdin. Errors are discarded; only stdout is read,
    // and only at the end.
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->setChildProcessModifier(PrepareProbeProcess);
    QObject::connect(m_process.get(), &QProcess::finished, [this] { processEnded(); });
    QObject::connect(m_process.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError e) {
        // A process that never started emits no finished signal, so this case is routed here;
        // other errors end in finished.
        if (e == QProcess::FailedToStart) processEnded();
    });
    m_process->start(QIODevice::ReadOnly);
}

void SourceProbe::processEnded()
{
    // m_done keeps a late signal from handling a run twice.
    if (!m_process || m_done) return;
    QByteArray answer;
    // Output is read only after a clean exit with code 0, no error, and at most 16 MiB buffered.
    // Otherwise answer stays null and counts as failure.
    if (m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0 &&
        m_process->error() == QProcess::UnknownError &&
        m_process->bytesAvailable() <= MaxAnswerBytes)
        answer = m_process->readAllStandardOutput();
    // The argument list identifies which of the two runs ended.
    const bool firstFrame = m_process->arguments() != Arguments(m_path);
    // Deleted later: this runs inside one of its signals.
    QObject::disconnect(m_process.get(), nullptr, nullptr, nullptr);
    // release empties m_process, so finished() is true unless run() below starts another process.
    m_process.release()->deleteLater();
    if (firstFrame) {
        // A failed first-frame run keeps the stream facts from the first run.
        if (!answer.isNull()) ApplyFirstFrame(answer, m_facts);
    } else if (!answer.isNull()) {
        m_facts = ParseProbeOutput(answer);
        // Started at once, so that the frame is read while the player still runs.
        if (m_facts.valid && NeedsFirstFrame(m_facts)) {
            run(FirstFrameArguments(m_path));
            // m_done stays false and the handler is not called until the second run ends.
            return;
        }
    }
    m_done = true;
    // The handler is called once per start, after the last run.
    if (m_finished) m_finished();
}

bool SourceProbe::finished() const
{
    // Also true before any start and after cancel or collect.
    return m_done || !m_process;
}

SourceFacts SourceProbe::collect(int limitSeconds)
{
    // The limit counts from start: with a 10 s limit and 4000 ms elapsed, the wait is at most 6000
    // ms.
    const qint64 remaining = qint64(limitSeconds) * 1000 - m_clock.elapsed();
    if (!finished() && remaining > 0) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        // The caller's handler is wrapped to quit the loop and restored afterwards, so it is still
        // called during the wait.
        const std::function<void()> handler = m_finished;
        m_finished = [&loop, handler] {
            loop.quit();
            if (handler) handler();
        };
        deadline.start(int(remaining));
        loop.exec();
        m_finished = handler;
    }
    // A probe still running has hung: what it read so far is all there is (nothing, or the
    // streams without the first frame's metadata).
    SourceFacts facts = m_done || m_facts.valid ? m_facts : SourceFacts();
    // A second collect after this returns invalid facts, since cancel resets m_facts and m_done.
    cancel();
    return facts;
}

void SourceProbe::cancel()
{
    if (m_process) {
        // Disconnecting first keeps the kill from calling processEnded.
        QObject::disconnect(m_process.get(), nullptr, nullptr, nullptr);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            // Waits at most a second for the killed child before the QProcess is destroyed.
            m_process->waitForFinished(1000);
        }
        m_process.reset();
    }
    m_facts = {};
    m_done = false;
}

} // namespace kestrova

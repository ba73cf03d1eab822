/*
 * Turns the player's identify output, one line at a time, into queue-row cells, member lists and
 * the dvdlog list. Some facts are written straight into the row; others are rewritten into
 * "ID_..." or track lines appended to dvdlog. ApplyProbeLog reads the fallback probe's "Duration"
 * and "Stream" lines from such a log. completedLine joins repeated partial reports into whole
 * lines. statusAction decides what a playback status line asks for. completeRow fills the
 * remaining cells, the stream lists and side-car subtitles, and FitPreviewPicture centres the
 * preview inside its frame.
 */
#include "detect/IdentifyParser.h"

#include "base/NumberText.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kestrova {

namespace {

// The tag of a line of a video output that draws into the preview window ("[x11]" of
// "VO: [x11] 320x240 => 640x480 Planar YV12"); empty for any other line.
QString PreviewOutputTag(const QString& line)
{
    // The first matching tag wins. "[direct3d]" is not in this list, so its lines are handled by
    // the parser's own checks.
    for (const char* tag : {"[directx]", "[x11]", "[gl]", "[xv]"})
        if (line.contains(QLatin1String("VO: ") + QLatin1String(tag))) return QLatin1String(tag);
    return {};
}

// Queue columns written here (the full list is convert/QueueRow.h; the parser stays free of
// other project headers).
enum Column {
    // Each value indexes a row's cells; numbers left out are columns this parser never writes.
    Number = 0,
    Kind = 1,
    Title = 2,
    Length = 3,
    VideoFormat = 4,
    VideoCodec = 5,
    VideoBitRate = 6,
    Width = 7,
    Height = 8,
    FrameRate = 9,
    Aspect = 10,
    AudioFormat = 11,
    AudioCodec = 12,
    AudioBitRate = 13,
    AudioSampleRate = 14,
    AudioChannels = 15,
    AudioTracks = 16,
    SubtitleTracks = 17,
    VideoOutput = 20,
    SourcePath = 21,
    EngineInput = 22,
    RangeStart = 23,
    RangeEnd = 24,
    Duration = 25,
    JobA = 32,
    JobB = 33,
    Convert = 34,
    RangeSeconds = 35,
    OutputName = 52,
    DisplayWidth = 53,
    DisplayHeight = 54,
    FileName = 57,
    IdentifiedAspect = 72,
};

const QString Blank = QStringLiteral(" ");
const QString LineBreak = QStringLiteral("\r\n");

bool Has(const QString& text, const char* what)
{
    return text.contains(QLatin1String(what));
}

// Removes the first occurrence of `what`.
QString RemoveFirst(QString text, const QString& what)
{
    // An empty `what` counts as not found.
    const qsizetype at = what.isEmpty() ? -1 : text.indexOf(what);
    if (at >= 0) text.remove(at, what.size());
    return text;
}

// The text after the first `what`; empty when `what` does not occur.
QString After(const QString& text, const QString& what)
{
    const qsizetype at = text.indexOf(what);
    return at >= 0 ? text.mid(at + what.size()) : QString();
}

// The text before the first `what`; all of it when `what` does not occur.
QString Before(const QString& text, const QString& what)
{
    const qsizetype at = text.indexOf(what);
    return at >= 0 ? text.left(at) : text;
}

// "value": the trimmed text after removing the "NAME=" prefix.
QString Value(const QString& line, const QString& name)
{
    return RemoveFirst(line, name + QLatin1Char('=')).trimmed();
}

// Reads the size of a video-output line ("... => 853x480 Planar YV12"): the text after
// the first ">", trimmed, cut before its first blank.
QString OutputSizeText(const QString& line)
{
    // "VO: [x11] 320x240 => 640x480 Planar YV12" gives "640x480": the first ">" is the one of
    // "=>".
    return Before(After(line, QStringLiteral(">")).trimmed(), Blank);
}

// Width and height of that text; 320 and 240 stand in for a missing side.
QSize OutputSize(const QString& text)
{
    // "640x480" gives 640 and 480, "640x" gives 640 and 240, and a text without "x" is all width:
    // "640" gives 640 and 240.
    const QString width = Before(text, QStringLiteral("x"));
    const QString height = After(text, QStringLiteral("x"));
    return {width.isEmpty() ? 320 : ParseInteger(width),
            height.isEmpty() ? 240 : ParseInteger(height)};
}

// Splits at the commas that are not inside parentheses or brackets:
// "h264 (High), yuv420p(tv, progressive), 640x360" has three fields.
QStringList TopLevelFields(const QString& text)
{
    QStringList fields;
    QString field;
    // depth never goes below zero, so a stray ")" does not hide later commas.
    int depth = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('(') || c == QLatin1Char('[')) ++depth;
        if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0) --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            fields << field;
            field.clear();
            continue;
        }
        field += c;
    }
    // The last field is added even when empty: "a," gives two fields, and an empty text gives one.
    fields << field;
    return fields;
}

int ClampToInt(double value)
{
    // NaN gives 0; infinities clamp to the ends of the int range.
    if (std::isnan(value)) return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

int RoundUpTo8(int value)
{
    if (value <= 0) return 0;
    // Values within 7 of the int maximum are returned unchanged, since adding 7 would overflow.
    if (value > std::numeric_limits<int>::max() - 7) return value;
    // 641 gives 648; 640 stays 640.
    return (value + 7) / 8 * 8;
}

QString PathFileName(const QString& path)
{
    // Without "/", lastIndexOf gives -1, so the whole path is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The name without "." and its extension ("a.b.mkv" gives "a.b").
QString WithoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // The dot must follow the last slash: "dir.v/name" stays whole.
    return dot > slash ? name.left(dot) : name;
}

} // namespace

int IdentifyParser::IdentifyPasses(const QString& line, bool conversionRunning)
{
    int passes = 0;
    // A line holding "framerate" and no "mov", outside a conversion, gives 2 passes, so
    // parseOutputLine parses it twice. The test for "mov" ignores case: "Movie-Aspect is 1.78:1 -
    // prescaling ..." gives 1 pass. During a conversion only framerate and prescaling lines pass.
    if (!conversionRunning && !line.isEmpty() &&
        !line.contains(QLatin1String("mov"), Qt::CaseInsensitive))
        ++passes;
    if (line.contains(QLatin1String("framerate"), Qt::CaseInsensitive) ||
        line.contains(QLatin1String("prescaling"), Qt::CaseInsensitive))
        ++passes;
    return passes;
}

void IdentifyParser::clearStreamLists()
{
    memo1.clear();
    memo2.clear();
    memo11.clear();
    memo21.clear();
}

IdentifyResult IdentifyParser::parseIdentifyLine(const QString& line, QStringList* row,
                                                 bool previewActive, bool pendingScanBusy)
{
    IdentifyResult result;
    // L is rewritten by steps 7 and 8. Steps 23 and 24 set it back to this line as printed.
    const QString& L0 = line;
    QString L = line;
    const bool videoMode = scanKind == QLatin1String("video");
    const bool discMode = scanKind == QLatin1String("dvd") || scanKind == QLatin1String("bluray");
    const bool blurayMode = scanKind == QLatin1String("bluray");

    // Without a row, or past its end, cell reads empty and setCell does nothing. Such calls update
    // only dvdlog and the other members.
    auto cell = [row](int column) -> QString {
        return row && column < row->size() ? row->at(column) : QString();
    };
    auto setCell = [row](int column, const QString& text) {
        if (row && column < row->size()) (*row)[column] = text;
    };
    auto emptyOrZero = [&cell](int column) {
        const QString text = cell(column);
        return text.isEmpty() || text == QLatin1String("0");
    };
    auto addOutputSize = [this](const QSize& size) {
        dvdlog << QStringLiteral("ID_VIDEO2_WIDTH=") + QString::number(size.width())
               << QStringLiteral("ID_VIDEO2_HEIGHT=") + QString::number(size.height());
    };

    // 1, 2. Frame-rate lines.
    if (Has(L, "ramerate:")) {
        setCell(FrameRate, RemoveFirst(L, QStringLiteral("framerate:")).trimmed());
        setCell(Kind, QStringLiteral("VIDEO*"));
    }
    // A "videoframerate:" line also matched the test above, which left "video" in front of the
    // value. This block runs after it and writes the value again without it.
    if (Has(L, "videoframerate:")) {
        setCell(FrameRate, RemoveFirst(L, QStringLiteral("videoframerate:")).trimmed());
        setCell(Kind, QStringLiteral("VIDEO*"));
    }

    // 3. Chapter start, in milliseconds.
    if (Has(L, "ID_CHAPTER_") && Has(L, "_START=")) {
        const QString value = After(L, QStringLiteral("=")).trimmed();
        // Each start is appended with a trailing comma to the list that identifyFile begins with
        // "Chapters: ".
        chapterList += FormatClockMs(ParseNumber(value)) + QLatin1Char(',');
    }

    // 4. Video output into the preview window: the outputs of docs/platform.md, and the ones
    // an older preview named.
    const QString windowOutput = PreviewOutputTag(L);
    // direct3d lines also set the preview size here. PreviewOutputTag leaves direct3d out, so step
    // 7 does not rename them.
    if (!windowOutput.isEmpty() || Has(L, "VO: [direct3d]")) {
        const QString text = OutputSizeText(L);
        // More than four characters are needed: "1x1" or an empty text is not read as a size, but
        // "64x48" is.
        if (text.size() > 4) {
            const QSize size = OutputSize(text);
            // Only positive sides replace previewVideoSize; a missing side was already set to 320
            // or 240 by OutputSize.
            if (size.width() > 0 && size.height() > 0) {
                previewVideoSize = size;
                result.previewSizeChanged = true;
            }
        }
    }

    // 5. Null video output.
    if (Has(L, "VO: [null]")) {
        const QString text = OutputSizeText(L);
        if (text.size() > 4) {
            const QSize size = OutputSize(text);
            if (videoMode) {
                // A null output overwrites the display cells, whereas step 6 fills only empty
                // ones.
                setCell(DisplayWidth, QString::number(size.width()));
                setCell(DisplayHeight, QString::number(size.height()));
            }
            if (videoMode || discMode) addOutputSize(size);
        }
    }

    // 6. Direct3d video output.
    if (Has(L, "VO: [direct3d]")) {
        const QString text = OutputSizeText(L);
        if (text.size() > 4) {
            const QSize size = OutputSize(text);
            if (videoMode) {
                // Only empty display cells are filled, so a size already read from a null-output
                // line is kept.
                if (cell(DisplayWidth).isEmpty())
                    setCell(DisplayWidth, QString::number(size.width()));
                if (cell(DisplayHeight).isEmpty())
                    setCell(DisplayHeight, QString::number(size.height()));
            } else if (discMode) {
                addOutputSize(size);
            }
        }
    }

    // 7. A preview output line reads as a null-output line from here on.
    if (!windowOutput.isEmpty()) {
        const qsizetype at = L.indexOf(windowOutput);
        // Only the tag is replaced, by the whole "VO: [null]", so the line then holds that text
        // and steps 12 and 18 read it as a null output.
        L.replace(at, windowOutput.size(), QStringLiteral("VO: [null]"));
    }

    // 8. Identify lines: whatever stands in front of "ID_" is dropped.
    const qsizetype id = L.indexOf(QLatin1String("ID_"));
    // Text before the first "ID_" is dropped and one blank is put in front: "[x] ID_LENGTH=5.00 "
    // becomes " ID_LENGTH=5.00".
    if (id >= 0) L = QStringLiteral(" ID_") + L.mid(id + 3).trimmed();
    if (Has(L, "ID_")) dvdlog << L;

    // 9. Kept lines.
    // The player prints a title's chapter starts with milliseconds ("CHAPTERS: 00:00:00.000,").
    if (Has(L, "00:00,00:") || L.trimmed().startsWith(QLatin1String("CHAPTERS:")) ||
        Has(L, "DVDNAV stream read error!") || Has(L, "switched") ||
        (Has(L, "audio stream") && !Has(L, "Found")) || Has(L, "PS seems") ||
        (Has(L, "subtitle") && !Has(L, "Found")))
        dvdlog << L;
    // The last entry is emptied in place, so the list keeps its count.
    if (Has(L, "Invalid title IFO") && !dvdlog.isEmpty()) dvdlog.last().clear();

    // 10, 11. Track argument lines get a placeholder language.
    struct TrackArgument {
        const char* option;
        const char* language;
        const char* placeholder;
        const char* words[3];
    };
    static const TrackArgument arguments[] = {
        {"-aid ", "-alang", ", -alang xxx", {": audio", "mkv]", "stream"}},
        {"-sid ", "-slang", ", -slang xxx", {": subtitle", "mkv]", "stream"}},
    };
    // A line with the option and its language is kept as it is. A line with the option but no
    // language is added with the placeholder, once for each of `words` that it lacks.
    for (const TrackArgument& argument : arguments) {
        if (!Has(L, argument.option)) continue;
        if (Has(L, argument.language)) {
            dvdlog << L;
            continue;
        }
        for (const char* word : argument.words)
            if (!Has(L, word)) dvdlog << L + QLatin1String(argument.placeholder);
    }

    // 12.
    if (Has(L, "VO: [null]") || Has(L, "VIDEO:") || Has(L, "AUDIO:")) dvdlog << L;

    // 13, 14. Demuxer stream lines become track lines.
    const bool lavfStream = Has(L, "[lavf] stream");
    for (const bool audio : {true, false}) {
        if (!lavfStream || !Has(L, audio ? "audio" : "subtitle")) continue;
        const QString languageOption =
            audio ? QStringLiteral(" -alang") : QStringLiteral(" -slang");
        // "[lavf] stream 1: audio (aac), -aid 0, -alang eng" gives t "aac), -aid 0, -alang eng",
        // codec "aac", language "eng" and track id "0". That writes "[mkv] Track ID 2: audio (aac)
        // "aac", -aid 0, -alang eng".
        QString t = After(L.trimmed(), QStringLiteral(" ("));
        const qsizetype languageAt = t.indexOf(languageOption);
        if (languageAt < 0) continue; // no language: the argument line above covers it
        QString codec = Before(t, QStringLiteral("),"));
        codec = RemoveFirst(RemoveFirst(codec, QStringLiteral("(")), QStringLiteral(")")).trimmed();
        QString language = t.mid(languageAt).trimmed();
        t = RemoveFirst(t, language);
        language = RemoveFirst(language, languageOption.trimmed()).trimmed();
        QString trackId = After(t, QStringLiteral(","));
        trackId = RemoveFirst(trackId, audio ? QStringLiteral("-aid") : QStringLiteral("-sid"));
        trackId = RemoveFirst(trackId, QStringLiteral(",")).trimmed();
        // Without a track id, nothing is written for the line.
        if (trackId.isEmpty()) continue;
        // An empty language takes the codec's name.
        if (language.isEmpty()) language = codec;
        if (audio)
            dvdlog << QStringLiteral("[mkv] Track ID 2: audio (") + codec + QStringLiteral(") \"") +
                          codec + QStringLiteral("\", -aid ") + trackId +
                          QStringLiteral(", -alang ") + language;
        else
            dvdlog << QStringLiteral("[mkv] Track ID 4: subtitles (") + codec +
                          QStringLiteral("), -sid ") + trackId + QStringLiteral(", -slang ") +
                          language;
    }

    // 15, 16. Blu-ray transport-stream audio.
    const QString blurayAudio =
        QStringLiteral("audio stream: 0 format: ac3 (stereo) language: ???? aid: ");
    if (blurayMode && Has(L, "ES_DESCR_LENGTH") && Has(L, " STREAM") && Has(L, " FOUND pid")) {
        // The value kept is the text inside the first parentheses after "0x", taken from before
        // "type". It is appended to the fixed audio-stream line.
        QString stream = Before(L, QStringLiteral("type")).trimmed();
        stream = After(stream, QStringLiteral("0x"));
        stream = After(stream, QStringLiteral("("));
        stream = Before(stream, QStringLiteral(")")).trimmed();
        if (!stream.isEmpty()) dvdlog << blurayAudio + stream;
    }
    const QString spaced = Blank + L;
    // In Blu-ray mode, ID_AUDIO_ID values feed the same fixed line; "NAME" lines are passed over.
    if (blurayMode && Has(spaced, "ID_AUDIO_ID") && !Has(spaced, "NAME")) {
        const QString value = After(L, QStringLiteral("=")).trimmed();
        if (!value.isEmpty()) dvdlog << blurayAudio + value;
    }

    // 17. A file without video is no video. One without sound ("Audio: no sound": camera
    // clips, screen and security recordings) is identified as any other.
    if (Has(L, "Video: no video")) identifyIncomplete = true;

    // 18. The facts of a file.
    if (videoMode && row) {
        // Once identifyIncomplete is set, for example by "Video: no video", ID_LENGTH no longer
        // writes the length cells.
        if (Has(L, "ID_LENGTH") && !identifyIncomplete) {
            const QString length = Value(L, QStringLiteral("ID_LENGTH"));
            const double seconds = ParseNumber(length);
            setCell(Length, length);
            setCell(RangeStart, QStringLiteral("0"));
            setCell(RangeEnd, length);
            setCell(Duration, FormatClock(seconds));
            // RoundHalfEven gives RangeSeconds 90 for "ID_LENGTH=90.5" and 92 for "91.5".
            setCell(RangeSeconds, QString::number(RoundHalfEven(seconds)));
        }
        if (Has(L, "ID_VIDEO_FORMAT"))
            setCell(VideoFormat, Value(L, QStringLiteral("ID_VIDEO_FORMAT")));
        if (Has(L, "ID_VIDEO_CODEC"))
            setCell(VideoCodec, Value(L, QStringLiteral("ID_VIDEO_CODEC")));
        if (Has(L, "ID_VIDEO_BITRATE"))
            setCell(VideoBitRate, Value(L, QStringLiteral("ID_VIDEO_BITRATE")));
        if (Has(L, "ID_VIDEO_WIDTH")) {
            const QString width = Value(L, QStringLiteral("ID_VIDEO_WIDTH"));
            // Only a non-empty value fills an empty cell, so the first ID_VIDEO_WIDTH wins.
            if (cell(Width).isEmpty() && !width.isEmpty()) setCell(Width, width);
        }
        if (Has(L, "ID_VIDEO2_WIDTH") && cell(DisplayWidth).isEmpty())
            setCell(DisplayWidth, Value(L, QStringLiteral("ID_VIDEO2_WIDTH")));
        if (Has(L, "ID_VIDEO2_HEIGHT") && cell(DisplayHeight).isEmpty())
            setCell(DisplayHeight, Value(L, QStringLiteral("ID_VIDEO2_HEIGHT")));
        // ID_VIDEO_FPS, and after it a "seems to" line, only fill an empty cell; steps 1 and 2
        // write the cell regardless.
        if (cell(FrameRate).isEmpty() && Has(L, "ID_VIDEO_FPS"))
            setCell(FrameRate, Value(L, QStringLiteral("ID_VIDEO_FPS")));
        // The value is the text after the first ":".
        if (cell(FrameRate).isEmpty() && Has(L, "seems to"))
            setCell(FrameRate, After(L, QStringLiteral(":")).trimmed());
        if (Has(L, "VO: [null]")) {
            setCell(VideoOutput, RemoveFirst(L, QStringLiteral("VO: [null]")).trimmed());
            // Only sides that were read are written: an unreadable line never turns a
            // zero size (which sends the file to the probe) into an empty one.
            auto putSize = [&](const QString& size, int widthColumn, int heightColumn) {
                const QString width = Before(size, QStringLiteral("x")).trimmed();
                const QString height = After(size, QStringLiteral("x")).trimmed();
                if (!width.isEmpty() && emptyOrZero(widthColumn)) setCell(widthColumn, width);
                if (!height.isEmpty() && emptyOrZero(heightColumn)) setCell(heightColumn, height);
            };
            // "VO: [null] 720x576 => 1024x576 Planar YV12" gives 720 and 576 for Width and Height.
            // The second call cuts after the first ":" and the "]", and here reads the same
            // 720x576 for the display columns. Each side is written only where its cell is empty
            // or "0".
            putSize(Before(After(L, QStringLiteral("]")), QStringLiteral("=>")).trimmed(), Width,
                    Height);
            putSize(After(Before(After(L, QStringLiteral(":")), QStringLiteral("=>")),
                          QStringLiteral("]"))
                        .trimmed(),
                    DisplayWidth, DisplayHeight);
        }
        // Lines holding "#" are passed over.
        if (Has(L, "ID_VIDEO_ASPECT") && !Has(L, "#")) {
            setCell(Aspect, Value(L, QStringLiteral("ID_VIDEO_ASPECT")));
            // IdentifiedAspect keeps a copy of the aspect as read.
            setCell(IdentifiedAspect, cell(Aspect));
        }
        if (Has(L, "ID_AUDIO_FORMAT"))
            setCell(AudioFormat, Value(L, QStringLiteral("ID_AUDIO_FORMAT")));
        if (Has(L, "ID_AUDIO_CODEC"))
            setCell(AudioCodec, Value(L, QStringLiteral("ID_AUDIO_CODEC")));
        if (Has(L, "ID_AUDIO_BITRATE"))
            setCell(AudioBitRate, Value(L, QStringLiteral("ID_AUDIO_BITRATE")));
        if (Has(L, "ID_AUDIO_RATE"))
            setCell(AudioSampleRate, Value(L, QStringLiteral("ID_AUDIO_RATE")));
        if (Has(L, "ID_AUDIO_NCH"))
            setCell(AudioChannels, Value(L, QStringLiteral("ID_AUDIO_NCH")));
    }

    // 19 - 22. Stream lists.
    const QString spacedNow = Blank + L;
    // " ID_AID_1_LANG=eng" adds "1_LANG=eng"; lines holding "NAME" are passed over.
    if (Has(spacedNow, "ID_AID_") && !Has(spacedNow, "NAME"))
        memo1 << RemoveFirst(L, QStringLiteral("ID_AID_")).trimmed();
    if (Has(spacedNow, "ID_SID_") && !Has(spacedNow, "NAME"))
        memo2 << RemoveFirst(L, QStringLiteral("ID_SID_")).trimmed();
    // "audio stream:" lines enter memo1 once each; subtitle lines are added to memo2 without that
    // check.
    if (Has(spacedNow, "audio stream:") && !Has(spacedNow, "Found") && !memo1.contains(L.trimmed()))
        memo1 << L.trimmed();
    if (Has(spacedNow, "subtitle ( sid )") && !Has(spacedNow, "Found")) memo2 << L.trimmed();
    // memo11 and memo21 take every line holding "-aid" or "-sid"; completeRow prefers them for
    // ".mkv" and ".m2ts" paths.
    if (Has(spacedNow, "-aid")) memo11 << L.trimmed();
    if (Has(spacedNow, "-sid")) memo21 << L.trimmed();

    // 23. The engine's video summary line.
    if (Has(L, "VIDEO:") && Has(L, "fps")) {
        // "VIDEO:  MPEG2  720x480  (aspect 3)  29.970 fps  9800.0 kbps (1225.0 kbyte/s)" gives
        // format MPEG2 and size 720x480. The text after the first ")" gives fps 29.970, and after
        // the "s" of "fps" it gives bitrate 9800.0.
        QString text = RemoveFirst(L, QStringLiteral("VIDEO:")).trimmed();
        const QString format = Before(text, Blank);
        dvdlog << QStringLiteral("ID_VIDEO_FORMAT=") + format
               << QStringLiteral("ID_VIDEO_CODEC=") + format;
        text = RemoveFirst(text, format).trimmed();
        const QString size = Before(text, Blank);
        const QString width = Before(size, QStringLiteral("x"));
        const QString height = After(size, QStringLiteral("x"));
        if (!width.isEmpty()) dvdlog << QStringLiteral("ID_VIDEO_WIDTH=") + width;
        if (!height.isEmpty()) dvdlog << QStringLiteral("ID_VIDEO_HEIGHT=") + height;
        text = After(text, QStringLiteral(")"));
        dvdlog << QStringLiteral("ID_VIDEO_FPS=") + Before(text, QStringLiteral("fps")).trimmed();
        text = After(text, QStringLiteral("s"));
        dvdlog << QStringLiteral("ID_VIDEO_BITRATE=") +
                      Before(text, QStringLiteral("kbps")).trimmed();
        // L goes back to the line as it came in, undoing steps 7 and 8 for the steps that follow.
        L = L0;
    }

    // 24. Aspect line.
    if (Has(L, "Aspect") && Has(L, "presc")) {
        // "Movie-Aspect is 1.78:1 - prescaling to correct movie aspect." gives
        // "ID_VIDEO_ASPECT=1.78".
        const QString text = RemoveFirst(L, QStringLiteral("Movie-Aspect is")).trimmed();
        dvdlog << QStringLiteral("ID_VIDEO_ASPECT=") + Before(text, QStringLiteral(":")).trimmed();
        L = L0;
    }

    // 25. The engine's audio summary line.
    if (Has(L, "AUDIO:") && Has(L, "ch")) {
        // "AUDIO: 48000 Hz, 2 ch, s16le, 192.0 kbit" gives rate 48000 and 2 channels. The text
        // after the third comma gives 192.0 kilobits, written as 192000.
        const QString text = RemoveFirst(L, QStringLiteral("AUDIO:")).trimmed();
        const QString rate = Before(text, Blank);
        QString rest = After(text, QStringLiteral(",")).trimmed();
        const QString channels = Before(rest, Blank);
        rest = After(After(rest, QStringLiteral(",")), QStringLiteral(",")).trimmed();
        const QString kilobits = Before(rest, Blank);
        dvdlog << QStringLiteral("ID_AUDIO_RATE=") + rate
               << QStringLiteral("ID_AUDIO_NCH=") + channels;
        if (!kilobits.isEmpty())
            dvdlog << QStringLiteral("ID_AUDIO_BITRATE=") +
                          QString::number(RoundHalfEven(ParseNumber(kilobits) * 1000));
    }

    // 26. Selected audio codec; the closing bracket stays part of the value.
    if (Has(L, "audio codec:") && Has(L, "Selected")) {
        // "Selected audio codec: [ffaac] afm: ffmpeg" gives "ffaac]".
        QString codec = After(L, QStringLiteral("["));
        const qsizetype close = codec.indexOf(QLatin1Char(']'));
        if (close >= 0) codec.truncate(close + 1);
        codec = codec.trimmed();
        dvdlog << QStringLiteral("ID_AUDIO_FORMAT=") + codec
               << QStringLiteral("ID_AUDIO_CODEC=") + codec;
    }

    // 27. Lines of the fallback probe.
    const QString spacedLast = Blank + L;
    // Only while the fallback ffmpeg2 command is the engine are its "Stream #" and "Duration:"
    // lines kept for ApplyProbeLog.
    if (engineCommandLine.contains(QLatin1String("ffmpeg2")) && !L.trimmed().isEmpty() &&
        (Has(spacedLast, "Stream #") || Has(spacedLast, "Duration:")))
        dvdlog << L.trimmed();

    // 28. Playback status lines.
    const IdentifyResult status = statusAction(L, previewActive, pendingScanBusy);
    result.action = status.action;
    result.position = status.position;
    return result;
}

IdentifyResult IdentifyParser::statusAction(const QString& line, bool previewActive,
                                            bool pendingScanBusy)
{
    IdentifyResult result;
    const QString spaced = Blank + line;
    if (!Has(spaced, "A:") && !Has(spaced, "V:")) return result;
    // Without a preview, any status line asks to kill all engines. With a preview it gives a
    // playback position, unless a pending scan is busy, in which case it asks for nothing.
    if (!previewActive) {
        result.action = IdentifyResult::KillAllEngines;
    } else if (!pendingScanBusy) {
        result.action = IdentifyResult::PlaybackPosition;
        result.position = PlaybackPosition(line);
        // lastPlaybackPosition keeps the latest position read.
        lastPlaybackPosition = result.position;
    }
    return result;
}

QString IdentifyParser::completedLine(const QString& report)
{
    // An empty report: the line feed of the waiting line was read.
    if (report.isEmpty()) return takePendingLine();
    // With "A: 1.0" waiting, the report "A: 1.0 V: 1.0" replaces it and nothing is returned. A
    // report that does not start with the waiting line returns that line and waits in its place;
    // with nothing waiting, the empty text is returned.
    if (!m_pendingLine.isEmpty() && report.startsWith(m_pendingLine)) {
        m_pendingLine = report; // the same line, continued or reported again
        return {};
    }
    return std::exchange(m_pendingLine, report);
}

QString IdentifyParser::takePendingLine()
{
    return std::exchange(m_pendingLine, QString());
}

QStringList IdentifyParser::ApplyProbeLog(const QStringList& log, QStringList& row)
{
    // Rows shorter than IdentifiedAspect + 1 cells are left alone, since every column below is
    // indexed directly.
    if (row.size() <= IdentifiedAspect) return {};
    QStringList messages;
    // The size is 1 to 8 digits on each side with no further digit after it: "1920x1080 [SAR 1:1]"
    // matches 1920 and 1080.
    static const QRegularExpression sizePattern(
        QStringLiteral("^([0-9]{1,8})x([0-9]{1,8})(?![0-9])"));
    for (const QString& entry : log) {
        const QString L = Blank + entry;
        if (Has(L, "Duration")) {
            const QString clock =
                RemoveFirst(Before(L, QStringLiteral(",")), QStringLiteral("Duration:")).trimmed();
            const QString seconds = ClockToSeconds(clock);
            row[Length] = seconds;
            row[RangeEnd] = seconds;
            row[RangeSeconds] = seconds;
            row[RangeStart] = QStringLiteral("0");
            row[Duration] = FormatClock(seconds.toDouble());
            messages << QStringLiteral("Duration:") << row[Duration];
        }
        // The stream lines are read by fields, so that the stream numbers in front
        // ("Stream #0:1[0x2](eng):") and the commas inside parentheses
        // ("yuv420p(tv, progressive)") of current builds read as they did in older ones.
        if (Has(L, "Video:")) {
            // "Stream #0:0: Video: h264 (High), yuv420p(tv, progressive), 1920x1080 [SAR 1:1], 25
            // fps, 25 tbr" gives five fields. The codec is "H264 (HIGH)", the size comes from the
            // third field, and the rate "25" from "25 tbr".
            const QStringList fields = TopLevelFields(After(L, QStringLiteral("Video:")));
            const QString codec = fields.first().trimmed().toUpper();
            row[VideoFormat] = codec;
            row[VideoCodec] = codec;
            for (qsizetype i = 1; i < fields.size(); ++i) {
                const QRegularExpressionMatch size = sizePattern.match(fields[i].trimmed());
                if (!size.hasMatch()) continue;
                row[Width] = row[DisplayWidth] = size.captured(1);
                row[Height] = row[DisplayHeight] = size.captured(2);
                messages << QStringLiteral("Resolution:")
                         << row[DisplayWidth] + QStringLiteral(" x ") + row[DisplayHeight];
                break;
            }
            QString rate;
            // " tbr" is sought in every field before " fps". chopped(4) drops the unit with its
            // blank.
            for (const char* unit : {" tbr", " fps"}) {
                for (const QString& field : fields) {
                    const QString text = field.trimmed();
                    if (text.endsWith(QLatin1String(unit))) {
                        rate = text.chopped(4).trimmed();
                        break;
                    }
                }
                if (!rate.isEmpty()) break;
            }
            // A frame rate the player already gave is kept.
            if (row[FrameRate].isEmpty()) row[FrameRate] = rate;
        }
        if (Has(L, "Audio:")) {
            const QStringList fields = TopLevelFields(After(L, QStringLiteral("Audio:")));
            const QString codec = fields.first().trimmed();
            row[AudioFormat] = codec;
            row[AudioCodec] = codec;
            // " Audio: aac (LC), 48000 Hz, stereo, fltp" gives codec "aac (LC)" and sample rate
            // "48000".
            if (fields.size() > 1)
                row[AudioSampleRate] = RemoveFirst(fields[1], QStringLiteral("Hz")).trimmed();
        }
    }
    return messages;
}

QStringList IdentifyParser::completeRow(QStringList& row, int rowIndex, const QString& path,
                                        const QString& quotedPath)
{
    if (row.size() <= IdentifiedAspect) return {};
    // Zero-padded to five digits: row 7 gives "00007".
    row[Number] = QString::asprintf("%5.5d", rowIndex);
    if (!blurayName.isEmpty()) row[Kind] = QStringLiteral("BLURAY");
    // For a Blu-ray stream, the name is the disc name, "_" and the file name that identifyFile put
    // in blurayName.
    const QString name = PathFileName(blurayName.isEmpty() ? path : blurayName);
    row[Title] = WithoutExtension(name);
    row[FileName] = name;
    row[OutputName] = row[Title];
    row[SourcePath] = path;
    // An engine input set earlier is kept; otherwise it becomes the quoted path and a blank.
    if (row[EngineInput].isEmpty()) row[EngineInput] = quotedPath + Blank;
    row[Convert] = QStringLiteral("Yes");

    // Side-car subtitles beside the source, each listed once.
    const QString base = WithoutExtension(path);
    auto addSideCar = [this](const QString& entry) {
        if (!memo2.contains(entry)) memo2 << entry;
    };
    for (const char* extension : {".srt", ".ssa"})
        if (QFileInfo(base + QLatin1String(extension)).isFile())
            addSideCar(QStringLiteral("SRT File:") + base + QLatin1String(extension));
    // A ".sub" file counts only when its ".idx" is also present.
    if (QFileInfo(base + QStringLiteral(".sub")).isFile() &&
        QFileInfo(base + QStringLiteral(".idx")).isFile())
        addSideCar(QStringLiteral("SUB File:") + base + QStringLiteral(".sub"));

    // AudioTracks is replaced only by a non-empty list, whereas SubtitleTracks is always written.
    if (!memo1.isEmpty()) row[AudioTracks] = memo1.join(LineBreak);
    row[SubtitleTracks] = memo2.join(LineBreak);
    // The test is case-sensitive: a path ending ".MKV" does not take this branch.
    if (path.endsWith(QLatin1String(".mkv")) || path.endsWith(QLatin1String(".m2ts"))) {
        if (!memo11.isEmpty()) row[AudioTracks] = memo11.join(LineBreak);
        if (!memo21.isEmpty()) row[SubtitleTracks] = memo21.join(LineBreak);
    }
    row[JobA] = QStringLiteral("0");
    row[JobB] = QStringLiteral("0");

    const QString format = Blank + row[VideoFormat];
    for (const char* vc1 : {"WVC1", "VC-1"})
        if (Has(format, vc1)) row[EngineInput].prepend(QStringLiteral("-vc ffvc1 "));
    // This runs after the VC-1 prefix, so such a row begins "-demuxer lavf -vc ffvc1 ".
    if (row[EngineInput].toLower().contains(QLatin1String(".m2ts")) &&
        !Has(row[EngineInput], "demuxer"))
        row[EngineInput].prepend(QStringLiteral("-demuxer lavf "));

    QStringList summary;
    // The summary is given only when all four cells are filled; otherwise the list is empty.
    if (!row[DisplayWidth].isEmpty() && !row[DisplayHeight].isEmpty() &&
        !row[VideoBitRate].isEmpty() && !row[AudioBitRate].isEmpty()) {
        auto kbps = [](const QString& bits) {
            // "5000000" gives "5000Kbps".
            return QString::number(RoundHalfEven(ParseNumber(bits) / 1000)) +
                   QStringLiteral("Kbps");
        };
        summary << row[Title] << QString() << QStringLiteral("Resolution:")
                << row[DisplayWidth] + QStringLiteral(" x ") + row[DisplayHeight]
                << QStringLiteral("Duration:") << row[Duration] << QStringLiteral("Video:")
                << row[VideoCodec] + Blank + kbps(row[VideoBitRate]) << QStringLiteral("Audio:")
                << row[AudioCodec] + Blank + kbps(row[AudioBitRate]) << QString();
    }
    return summary;
}

QRect IdentifyParser::FitPreviewPicture(int frameWidth, int frameHeight, int videoWidth,
                                        int videoHeight)
{
    // A zero or negative video side gives an empty rectangle.
    if (videoWidth <= 0 || videoHeight <= 0) return {};
    // This leaves a margin of 8 pixels on each side; the qint64 arithmetic keeps very small frame
    // sizes from overflowing.
    const int availableWidth = int(std::max<qint64>(0, qint64(frameWidth) - 16));
    const int availableHeight = int(std::max<qint64>(0, qint64(frameHeight) - 16));
    // For a 656x496 frame and a 1920x1080 video, the space is 640x480 and the height is 640 / 1920
    // * 1080 = 360. The picture is 640x360, placed at (8, 68).
    int height = ClampToInt(double(availableWidth) / videoWidth * videoHeight);
    int width = availableWidth;
    if (height > availableHeight) {
        width = ClampToInt(double(availableHeight) / videoHeight * videoWidth);
        height = availableHeight;
    }
    width = RoundUpTo8(width);
    height = RoundUpTo8(height);
    // A side within 10% of the space takes all of it.
    if (width > 0.9 * availableWidth) width = availableWidth;
    if (height > 0.9 * availableHeight) height = availableHeight;
    return {int((qint64(frameWidth) - width) / 2), int((qint64(frameHeight) - height) / 2), width,
            height};
}

} // namespace kestrova

#pragma once

#include "catalogue/DeviceRow.h"
#include "detect/SourceProbe.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace kestrova {

// What ffprobe says about a media file: the first picture stream and the first sound stream.
// The colour a file's picture is tagged with, as ffprobe names it; "" where the file says
// nothing ("unknown").
struct ColourTags {
    bool read = false;                          // ffprobe answered
    QString primaries, transfer, matrix, range; // color_primaries, color_transfer, color_space,
                                                // color_range
    QString brand; // an ISO file's major brand: "isom", "qt", "3gp4", "M4V", ...
    // PQ (HDR10) or HLG.
    bool hdr() const;
};

struct MediaFacts {
    bool readable = false;
    QString format;      // format_name: "mov,mp4,m4a,3gp,3g2,mj2", "avi", "matroska,webm", ...
    double duration = 0; // of the file, seconds
    double start = 0;    // the file's first time stamp, seconds

    bool hasVideo = false;
    QString videoCodec;
    int width = 0, height = 0;
    double sampleAspect = 1; // width of a pixel over its height
    double frameRate = 0;    // r_frame_rate
    int rotation = 0; // degrees clockwise needed to show the picture upright: 0, 90, 180, 270
    double videoDuration = -1; // seconds; -1 when the container does not say
    double videoStart = 0;     // the first picture's time stamp, seconds

    bool hasAudio = false;
    QString audioCodec;
    double audioDuration = -1;
    double audioStart = 0;

    ColourTags colour; // of the picture, and the file's brand

    // The picture as shown: the stored size with its pixel shape, turned upright.
    double displayAspect() const;
    bool portrait() const { return displayAspect() < 1.0; }
};

// The facts the check compares, from what ffprobe said; facts that are not valid give facts
// that are not readable.
MediaFacts FactsOf(const SourceFacts& probed);

// What the job asked of its output, read from the engine command that made it (or, for a check
// from the command line, from the device's format template) and the device.
struct OutputExpectations {
    QString container;  // family: "mp4", "avi", "matroska", "mpeg", "asf", "flv", "3gp", ... or ""
    QString videoCodec; // FFmpeg's name of the codec asked for, "" when not known or copied
    QString audioCodec; // "" when not known or copied
    bool audioKept = true;        // the command does not drop the sound ("-nosound", "-an")
    double start = 0;             // where the conversion starts in the source, seconds
    std::optional<double> length; // how much of the source it converts, when limited
    double speed = 1;             // the time saver's factor
    bool keepsAspect = true;      // false when the picture is stretched or framed with borders
    bool turnsPicture = false;    // the command turns the picture itself ("rotate=")
    bool scenes = false; // the command converts disc scenes ("-chapter"): their length is unknown
    int boxWidth = 0, boxHeight = 0; // the device's frame size, 0 when it has none
    double maxFrameRate = 0;         // the device's frame rate, 0 when it has none
    // Crop of the source before scaling, in stored pixels of the picture as shown upright.
    int cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
};

// Reads the expectations from an engine command line (mencoder or ffmpeg family) and the
// device row.
OutputExpectations ExpectationsFromCommand(const QString& commandLine, const DeviceRow& device);

// The container family of a file extension ("mp4", "m4v" -> "mp4"); "" when unknown.
QString ContainerOfExtension(const QString& extension);

// One fact of the check: what it is, whether it holds, and how it reads ("video is 9.2 s,
// the source is 30.0 s").
struct CheckFact {
    QString name; // "container", "video codec", "audio codec", "frame size", "aspect",
                  // "frame rate", "rotation", "video length", "audio length", "audio",
                  // "picture", "repeats", "colour tags", "colours"
    bool ok = true;
    QString text;
};

// Whether the picture moves: sampled frames of the output, and of the source when the output's
// do not change; and whether the pictures of its last seconds repeat each other more than the
// frame rate change or the source explains.
struct MotionFacts {
    bool measured = false;    // frames of the output were compared
    bool outputStill = false; // they were all alike
    bool sourceMoves = false; // while the source's were not (measured only when outputStill)

    int frames = 0;       // pictures of the output's last seconds, each after the one before
    int repeats = 0;      // of them, those that repeat the one before (RepeatCount)
    double seconds = 0;   // the time those pictures span
    int sourceHolds = -1; // of them, those in whose time the source shows no new picture
                          // (SourceHolds); -1 when the source was not sampled
};

// The pictures of a row of changes (the mean change of each picture from the one before, in
// grey levels, the first picture's left out) and how many of them repeat the one before: one
// or two pictures that do not change between pictures that move. A still picture, or one that
// pauses for longer, holds no repeats.
struct RepeatCount {
    int frames = 0;
    int repeats = 0;
};
RepeatCount CountRepeats(const QList<double>& changes);
// For each of those pictures, whether it repeats.
QList<bool> RepeatedPictures(const QList<double>& changes);

// How many pictures after the first of `pictureTimes` (an output's, in its source's time) fall
// where the source shows no new picture (`newPictureTimes`, sorted): none from 24 to 24 fps,
// 1 in 5 from 24 to 30. The times are matched at the offset that needs the fewest, so that an
// output whose pictures lie half a frame from the source's is not held to jitter of the
// time stamps.
int SourceHolds(const QList<double>& pictureTimes, const QList<double>& newPictureTimes);

// How many of `frames` pictures at `outputRate` a conversion from `sourceRate` (pictures a
// second of the source, the time saver's factor applied) repeats: 1 in 5 from 24 to 30, none
// from 24 to 24 or from 50 to 25.
int RateRepeats(int frames, double sourceRate, double outputRate);
// Whether `repeats` of `frames` pictures are no more than `explained`, give or take the odd
// picture an encoder repeats (two, and one in twenty).
bool RepeatsExplained(int repeats, int frames, int explained);

// What FFmpeg decoded of the last seconds of a file.
struct TailFacts {
    QList<double> pictureTimes; // time stamps of the decoded pictures, seconds of the file
    QList<double> changes;      // mean change of each from the one before (the first's is 0)
    double audioEnd = -1;       // where the last decoded sound ends; -1 when none was decoded
    // Where the last picture ends: its time stamp and the step between the last two (one
    // frame at `frameRate` for a single picture); -1 when none was decoded.
    double videoEnd(double frameRate) const;
};
// Reads FFmpeg's log of a tail decode (its "metadata" and "ashowinfo" filter lines).
TailFacts ParseTailLog(const QByteArray& log);

// Compares the facts. `source` may be unreadable (a disc title): the facts that need it are
// then left out, and `sourceLength` / `sourceAspect` (from identification) stand in.
QList<CheckFact> CompareFacts(const MediaFacts& source, const MediaFacts& output,
                              const OutputExpectations& expected, const MotionFacts& motion,
                              double sourceLength = 0, double sourceAspect = 0);

struct CheckReport {
    bool ok = true;
    QList<CheckFact> facts;
    // The wrong facts joined by "; ", for the job's message.
    QString failures() const;
};

// The container an output's colour tags are held to (convert/colour-tags.tsv): the check's
// family of its format, an ISO file's split by its brand into "mp4", "mov", "m4v", "3gp",
// "psp".
QString ColourContainer(const QString& format, const QString& brand);

// What an output in `container` with `videoCodec` (FFmpeg's name) must carry: the tags of its
// container's and its codec's rows, and the values its codec defines itself, which stand in
// for BT.709's.
struct ColourTagRule {
    QStringList required;               // of "primaries", "transfer", "matrix", "range"
    QList<QPair<QString, QString>> own; // tag, value
};
ColourTagRule ColourTagRuleOf(const QString& container, const QString& videoCodec);

// Mean luma and mean saturation of the centre of a picture, half its width and height
// (FFmpeg's signalstats YAVG and SATAVG, in 8-bit levels); negative when not measured.
struct PictureMeans {
    double luma = -1, saturation = -1;
    bool measured() const { return luma >= 0 && saturation >= 0; }
};

// One moment of the output of an HDR source: its picture, and the source's picture of the same
// moment tone-mapped to BT.709 (the reference) and untreated (8-bit, read as if it were
// BT.709).
struct ToneFacts {
    PictureMeans output, reference, untreated;
    bool measured() const
    {
        return output.measured() && reference.measured() && untreated.measured();
    }
};
// How far a tone-mapped output may lie from the reference, in 8-bit levels: encoding, scaling
// and a frame's difference in time move the means by one or two.
inline constexpr double kToneLumaTolerance = 6;
inline constexpr double kToneSaturationTolerance = 8;

// The filter that makes the reference of a source tagged `source` (PQ or HLG): the program's
// one way from HDR to BT.709 standard range, which the conversions take as well. An output
// near it was tone-mapped; one near the untreated picture was not.
QString ToneReferenceFilter(const ColourTags& source);
// Reads the means of the pictures named "output", "reference" and "untreated" from FFmpeg's
// log of the measures.
ToneFacts ParseToneLog(const QByteArray& log);

// The colour facts of an output: its tags against what its format carries ("colour tags"),
// and, for an HDR source, its picture against the reference ("colours").
QList<CheckFact> CompareColour(const QString& container, const QString& videoCodec,
                               const ColourTags& output, const ToneFacts& tone);

// The programs the check runs.
struct CheckTools {
    QString ffprobe = QStringLiteral("ffprobe");
    QString ffmpeg = QStringLiteral("ffmpeg");
    int timeoutMs = 60000;
};

// Checks a finished output against its source and its device: runs ffprobe on both and FFmpeg
// on the output's key frames (the picture moves) and on its last second from the key frame
// before it (the file holds what its index promises; its pictures repeat no more than the
// frame rate change or the source's own pictures explain), side by side; reads both files'
// colour tags, and for an HDR source measures one moment of the output against the source's
// picture tone-mapped and untreated. Waits on the event loop, so the program stays
// responsive.
class OutputChecker {
public:
    explicit OutputChecker(CheckTools tools = {})
        : m_tools(std::move(tools))
    {}

    // `sourcePath` may be empty or not a file (a disc): `sourceLength` and `sourceAspect` from
    // identification are used instead.
    CheckReport check(const QString& sourcePath, const QString& outputPath,
                      const OutputExpectations& expected, double sourceLength = 0,
                      double sourceAspect = 0) const;

    // The same check against the source's facts as they were read before: a conversion reads
    // them when its job starts, so that a source cut short while it converts is not measured
    // as short. `source` is not readable for a disc; `sourcePath` is then empty, else it is
    // sampled only to tell whether the source repeats pictures too.
    CheckReport check(const MediaFacts& source, const QString& sourcePath,
                      const QString& outputPath, const OutputExpectations& expected,
                      double sourceLength = 0, double sourceAspect = 0) const;
    // The facts `check` takes of a source file from ffprobe's answer on it, with the stream
    // lengths the container does not give from the file's last packets.
    MediaFacts sourceFacts(const SourceFacts& probed, const QString& sourcePath) const;

private:
    CheckReport run(const MediaFacts* given, const QString& sourcePath, const QString& outputPath,
                    const OutputExpectations& expected, double sourceLength,
                    double sourceAspect) const;
    // The output's stream lengths from what decodes at its end (`tail`, decoded again when
    // needed): a stream whose last seconds do not decode (a file cut short while its index
    // promises more) is as long as what does.
    MediaFacts withDecodedLengths(MediaFacts facts, TailFacts& tail, const QString& path) const;
    // The source's pictures in the time of the output's last seconds, against the output's:
    // SourceHolds, -1 when they cannot be read.
    int sourceHolds(const MediaFacts& source, const QString& sourcePath, const MediaFacts& output,
                    const TailFacts& tail, const OutputExpectations& expected) const;
    // The output of an HDR source measured at one moment, its middle or the key frame of the
    // source nearest after it, against the source (ToneFacts).
    ToneFacts measureTone(const MediaFacts& source, const QString& sourcePath,
                          const MediaFacts& output, const QString& outputPath,
                          const OutputExpectations& expected) const;
    // Small grey pictures of frames: key frames, or every frame of a short file.
    QList<QByteArray> sampleFrames(const QString& path, double duration) const;

    CheckTools m_tools;
};

// Whether FFmpeg decodes a picture frame from the first picture stream of a file in the ten
// seconds from `start` on (ffprobe counts them): false when the stream holds none there or
// the file has no picture stream; nothing when that cannot be told.
std::optional<bool> HasPictureFrame(const CheckTools& tools, const QString& path, double start = 0);

// The job's message when its source has no picture frame to convert.
inline constexpr char kNoPictureFrameMessage[] = "The source has no picture frame to convert";

// The largest mean difference between the first sampled frame and any later one (0 to 255).
double LargestChange(const QList<QByteArray>& frames);

} // namespace kestrova

#pragma once

#include "detect/SourceColour.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

namespace kestrova {

// One stream as FFprobe describes it. Texts are as printed ("16:9", "30000/1001"); numbers
// that were not printed stay 0.
struct ProbeStream {
    int index = -1;
    QString type;  // codec_type: "video", "audio", "subtitle", ...
    QString codec; // codec_name
    int width = 0, height = 0;
    QString sampleAspect, displayAspect; // sample_aspect_ratio, display_aspect_ratio
    QString baseRate, averageRate;       // r_frame_rate, avg_frame_rate
    QString fieldOrder;                  // "progressive", "tt", "bb", "tb", "bt", ...
    int rotation = 0; // clockwise degrees that show the picture upright: 0, 90, 180, 270
    bool attachedPicture = false; // a cover picture, not a video
    int channels = 0, sampleRate = 0;
    QString language;     // tags.language
    double duration = -1; // seconds; -1 when the container does not say
    double startTime = 0; // seconds; the time of its first frame, 0 when not said
    SourceColour colour;  // video streams: colour tags, HDR metadata, Dolby Vision
};

// What FFprobe knows about a source: its streams, its length, its chapters and its container.
struct SourceFacts {
    bool valid = false; // FFprobe's answer was read
    QList<ProbeStream> streams;
    double duration = 0;         // seconds; 0 when not known
    double startTime = 0;        // seconds; the time of the file's first frame, 0 when not said
    QString formatName;          // "mov,mp4,m4a,3gp,3g2,mj2", "avi", "mpegts", ...
    QString brand;               // an ISO file's major brand: "isom", "qt", "3gp4", ...
    QList<double> chapterStarts; // seconds, in the order the container lists them

    // The first video stream that is a picture sequence (not a cover picture); null when none.
    const ProbeStream* video() const;
};

// Reads the JSON of `ffprobe -show_streams -show_format -show_chapters -of json`. Anything that is
// not such an answer gives facts that are not valid.
SourceFacts ParseProbeOutput(const QByteArray& json);

// Whether the first frame must be read for the colour: a PQ video whose container carries no
// mastering display (most files keep it in the bitstream only). Only PQ sources pay for it.
bool NeedsFirstFrame(const SourceFacts& facts);
// Reads the mastering display and light level of the first frame, from the JSON of
// FirstFrameArguments(), into the video's colour where the container said nothing.
void ApplyFirstFrame(const QByteArray& json, SourceFacts& facts);

// Puts the facts into an identified queue row where the player was wrong or silent, and
// leaves every other cell as it is:
// - a picture turned by 90 or 270 degrees is described upright: stored and display sizes
//   swapped, the display aspect inverted, the sizes of the video-output description swapped;
// - the frame rate becomes the constant rate a conversion gives the source, when the player's
//   differs from it by more than 1 %;
// - the audio stream list, when the player gave none, lists the audio streams the way the
//   player lists them for Matroska files;
// - a row without length gets FFprobe's;
// - a row without chapter list gets FFprobe's chapters (the player lists those of Matroska
//   files only), "Chapters: " and "h:mm:ss.mmm," per chapter;
// - the colour column holds the video's SourceColour (its cell()), empty without video;
// - the notes column says "interlaced", "variable rate", "rotated N", then the colour's notes
//   ("10-bit", "Dolby Vision 8.4", "HDR10", "HDR (PQ)", "HDR (HLG)"), comma and blank between.
// Returns what was changed, for the log; empty when nothing was.
QStringList ApplySourceFacts(const SourceFacts& facts, QStringList& row);

// FFprobe on one source, started as a child process from an argument list (never a shell) so
// that it runs while the player identifies the same file.
class SourceProbe {
public:
    SourceProbe();
    ~SourceProbe(); // ends a probe that still runs
    SourceProbe(const SourceProbe&) = delete;
    SourceProbe& operator=(const SourceProbe&) = delete;

    // Starts `program` on `path` in `workingFolder`. The path is given as "file:" + path, so
    // that a name starting with "-" or holding ":" is read as a file name.
    void start(const QString& program, const QString& path, const QString& workingFolder);

    // Waits, on the event loop, until the probe has ended, at most until `limitSeconds` after
    // its start; a probe that has not ended by then is ended. Facts that are not valid when
    // the probe failed, hung or printed something else. A PQ source without mastering data in
    // its container has its first frame read as well (NeedsFirstFrame), started as soon as
    // the streams are known.
    SourceFacts collect(int limitSeconds);

    // Ends the probe without reading it.
    void cancel();

    static QStringList Arguments(const QString& path);
    // The first frame's side data of the first video stream (see NeedsFirstFrame).
    static QStringList FirstFrameArguments(const QString& path);

    // Whether the probe has ended (or was never started); `handler` is called once when it
    // ends, on the event loop.
    bool finished() const;
    void setFinishedHandler(std::function<void()> handler) { m_finished = std::move(handler); }

private:
    void run(const QStringList& arguments);
    void processEnded();

    std::unique_ptr<QProcess> m_process;
    QElapsedTimer m_clock;
    QString m_program, m_path, m_workingFolder;
    SourceFacts m_facts; // the streams, once the first answer was read
    bool m_done = false; // every run has ended
    std::function<void()> m_finished;
};

} // namespace kestrova

#pragma once

#include "convert/ChaptersFile.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace kestrova {

class AppLog;
class EngineHost;
class Flags;
class Options;
class WindowState;
struct WorkingFolders;

// --- Subtitle overlays ------------------------------------------------------------------

// The name overlay: the name with "-", "_" and "." as blanks and no double blanks (the name
// itself when that leaves nothing), shown in italics from 1 to 20 s.
QString OverlayFileText(const QString& outputName);
// The watermark: `text` trimmed (or "converted with Kestrova" when empty) in italics from
// 0.5 s to the end of the title (`lengthSeconds`, as H:MM:SS).
QString WatermarkFileText(const QString& text, double lengthSeconds);
// Writes a subtitle file (UTF-8, CR LF), replacing what was there; makes its folder. False,
// with the reason in `error`, when it cannot.
bool WriteSubtitleFile(const QString& path, const QString& text, QString* error);

// --- The streaming layout ---------------------------------------------------------------

// Where an MP4 file keeps its index: whether its top-level "moov" box comes before the first
// "mdat" (the file can be played while it arrives). False for a file that cannot be read or
// has no "moov".
bool IndexBeforeMediaData(const QString& path);

// How the top-level boxes of an MP4 file, or the RIFF chunks of an AVI file, lie in it, read
// from their headers alone: `whole` when each ends within the file and the last ends at its
// end (a copy cut short is not whole, though its index may still claim the full length);
// `mediaBytes` the payload of the MP4 media data ("mdat"), which a relayout keeps.
struct FileLayout {
    bool whole = false;
    qint64 mediaBytes = 0;
};
FileLayout Mp4FileLayout(const QString& path);
FileLayout AviFileLayout(const QString& path);

// What FFprobe says of a file from its headers and index, enough to tell a rewritten copy from
// a broken one: its streams (type and codec each, and for video the frames the index states,
// else 0) and its length in seconds. `readable` false when FFprobe cannot read it.
struct StreamSummary {
    bool readable = false;
    QStringList streams;
    QList<qint64> packets;
    double duration = 0;
};
StreamSummary SummariseStreams(const QString& ffprobe, const QString& path);
// The same, started now and read later, so that other work runs meanwhile. A probe that is
// not read is ended with its owner.
class StreamProbe {
public:
    StreamProbe(const QString& ffprobe, const QString& path);
    ~StreamProbe();
    StreamProbe(const StreamProbe&) = delete;
    StreamProbe& operator=(const StreamProbe&) = delete;
    StreamSummary summary(); // waits for FFprobe (at most a minute)

private:
    QProcess m_probe;
    bool m_started = false;
};
// Whether `rewritten` holds what `original` held: readable, the same streams with (nearly)
// as many frames each where the original's are known, and a length within half a second.
bool SameContent(const StreamSummary& original, const StreamSummary& rewritten);

// --- The steps ----------------------------------------------------------------------------

// The steps after the encoder: chapters, album art and the streaming layout of MP4 outputs,
// the compatibility remux of "mp4x" outputs and the fix of files for the Sansa Fuze. Each
// engine step stores its command in the runner and `Edit1`, marks `engineBusy`, runs in the
// engine folder and waits for its end. A step that rewrites a file keeps the encoded file
// until the new one is checked, and puts it back when the new one is missing or broken.
class PostProcessing {
public:
    struct Services {
        Flags& flags;
        AppLog& log;
        const Options& options;
        const WorkingFolders& folders;
        WindowState& window;
        EngineHost& engine; // steps with priority run as conversion steps (see runEngine)
    };
    explicit PostProcessing(const Services& services);

    // The job-end step of an "mp4" job whose output exists: chapters (from the queue row's
    // chapter list, shifted to the converted range), album art, streaming, then the status
    // line is cleared. `queueRow` is the job's row of the selection queue.
    void mp4Job(const QString& outputPath, const QStringList& queueRow);

    // "Adding chapters": writes this job's chapters file (or uses the interval) and runs
    // "mp4chaps.exe"; the chapters file this step wrote is removed again, and a file of that
    // name that was there before is put back.
    void addChapters(const QString& outputPath, const QStringList& queueRow);
    // "Enabling Streaming on ": "faststart.exe" moves the index to the front; a file whose
    // index is in front already needs nothing. True when the file is streamable afterwards.
    bool enableStreaming(const QString& outputPath);
    // The album art of an MP4 file: its frame 15 seconds in, captioned with the output name
    // of `queueRow`, and that caption as its title (Pictures::albumArt).
    void albumArt(const QString& outputPath, const QStringList& queueRow);

    // The Sansa fix of a part's output: "fuzemux.exe" rewrites it. True when the fixed file
    // replaced it; false (with "Could not fix file") when the encoded file was kept.
    bool sansaFix(const QString& outputPath);

    // The compatibility remux of an "mp4x" part: "mp4box.exe -add" from `written` (the file
    // the encoder wrote) to `finalPath`. True when `finalPath` exists afterwards.
    bool mp4Remux(const QString& written, const QString& finalPath);

private:
    // Runs one engine step; false when it did not run (a stop, or it could not start).
    bool runStep(const QString& commandLine, const QString& status, bool withPriority);
    // Replaces `path` by what `tool` writes from it through a temporary file beside it. The
    // original is kept until the new file is checked: `accept` holds for it (its layout; it
    // gets the original, by then the temporary file, as its second argument) and it holds
    // what the original held.
    bool rewrite(const QString& path, const QString& temporaryName, const QString& commandLine,
                 const QString& status, bool withPriority,
                 const std::function<bool(const QString&, const QString&)>& accept);
    void show(const QString& text);
    QString engine(const char* name) const;

    Flags& m_flags;
    AppLog& m_log;
    const Options& m_options;
    const WorkingFolders& m_folders;
    WindowState& m_window;
    EngineHost& m_engine;
};

} // namespace kestrova

#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kestrova {

// What the caller must do after a line was read.
struct IdentifyResult {
    enum Action {
        None,
        KillAllEngines,   // a playback status line ended an identify run
        PlaybackPosition, // a status line during preview: `position` seconds
    };
    Action action = None;
    int position = 0;
    // A preview video-output line stored a new `previewVideoSize`; the preview window
    // resizes its picture (FitPreviewPicture).
    bool previewSizeChanged = false;
};

// ParseIdentifyLine with its working stores: turns the console lines of an identify run
// into facts about a title. In "video" mode the facts go straight into the queue row being
// identified; in every mode lines are copied and normalized into the identify log `dvdlog`
// and the stream lists, which the disc scanner reads afterwards.
//
// The parser depends on nothing but Qt Core, so that it can be fed any text on its own.
class IdentifyParser {
public:
    // --- Working stores, cleared by the identify runs ---------------------------------
    QStringList dvdlog;        // the identify log
    QStringList memo1;         // audio streams: "ID_AID_" remainders, "audio stream:" lines
    QStringList memo2;         // subtitles: "ID_SID_" remainders, "subtitle ( sid )", side-cars
    QStringList memo11;        // every line carrying "-aid"
    QStringList memo21;        // every line carrying "-sid"
    QStringList dreamworks_br; // Blu-ray stream probe lines
    QStringList ifomemo;       // output of the DVD structure reader

    // --- Identification state ------------------------------------------------------
    QString scanKind = QStringLiteral("video"); // "video", "dvd" or "bluray"
    int currentRow = 0;                         // queue row written in "video" mode
    bool identifyIncomplete = false;            // the first pass left the row unusable
    QString chapterList = QStringLiteral("Chapters: ");
    QSize previewVideoSize{320, 240}; // from the last preview output line (x11, gl, xv)
    QString engineCommandLine;        // the command line of the running engine
    QString blurayName;               // Blu-ray stream file in file mode: disc_stream.m2ts
    int lastPlaybackPosition = -1;    // seconds of the last preview status line
    int failSafeSeconds = 45;         // a silent identify engine is ended after this

    // ParseIdentifyLine. `line` is the engine's line with one blank put in front (see
    // IdentifyPasses). `row` is the queue row `currentRow` (73 cells); "video" mode writes
    // into it, and the frame-rate lines write into it in every mode. It may be null: the
    // cell writes are then skipped. `previewActive` and `pendingScanBusy` are the flags of
    // the same names; they decide what a playback status line does.
    IdentifyResult parseIdentifyLine(const QString& line, QStringList* row,
                                     bool previewActive = false, bool pendingScanBusy = false);

    // A playback status line on its own (the last rule of parseIdentifyLine): a line with
    // "A:" or "V:" ends an identify run, or gives the preview its position.
    IdentifyResult statusAction(const QString& line, bool previewActive, bool pendingScanBusy);

    // The runner reports snapshots of the line being written: a line may arrive in pieces,
    // and the same line may be reported more than once. A line is complete when a report
    // shows the empty line that follows its line feed, or a line that does not continue it.
    // Returns the line that `report` completes, or a null text when it completes none.
    QString completedLine(const QString& report);
    // The line still waiting when its engine has ended; null when there is none.
    QString takePendingLine();

    // Empties the audio and subtitle lists (memo1, memo2, memo11, memo21).
    void clearStreamLists();

    // How often an engine output line goes to parseIdentifyLine: while no conversion runs,
    // once when it is not empty and does not contain "mov" in any letter case; once more, in
    // every state, when it contains "framerate" or "prescaling" in any letter case.
    static int IdentifyPasses(const QString& line, bool conversionRunning);

    // The fallback probe: reads the "Duration:" and "Stream #" lines that the probe left in
    // `log` into the row (length, video codec, size, frame rate when empty, audio codec and
    // sample rate). Returns the lines to write to the program log.
    static QStringList ApplyProbeLog(const QStringList& log, QStringList& row);

    // Completion of an identified row (index `rowIndex`, source `path`): number, kind,
    // names, the engine input `quotedPath` + " " when column 22 is empty, convert flag,
    // side-car subtitles (added to memo2), stream lists, VC-1 and m2ts input options.
    // Returns the summary lines for the program log (empty when facts are missing).
    QStringList completeRow(QStringList& row, int rowIndex, const QString& path,
                            const QString& quotedPath);

    // The preview picture inside its frame: the largest size of the video's shape inside
    // the frame less a 16-pixel margin, widths and heights rounded up to multiples of 8 and
    // taken to the full available size when within 10 % of it, centred in the frame. An
    // empty rectangle for a video size with a zero or negative side.
    static QRect FitPreviewPicture(int frameWidth, int frameHeight, int videoWidth,
                                   int videoHeight);

private:
    QString m_pendingLine; // the last snapshot, until a report shows it complete
};

} // namespace kestrova

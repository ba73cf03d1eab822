#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace kestrova {

class AppLog;
class EngineHost;
class Flags;
class Options;
class WindowState;
struct WorkingFolders;

// Still pictures beside the converted files: a thumbnail per output (always for the
// "Playstation Phone" devices, for every device with "Generate Thumbnail image"), the captioned
// gallery picture, album art inside MP4 files, and every frame of a three-second stretch as
// numbered pictures. An engine cuts a short sample clip into the crop folder, "ffmpeg2.exe"
// takes its frame (or all of them), and the captions are drawn here.

// --- Rules ----------------------------------------------------------------------------------

// The caption of an output name: "-", "_", ".", ",", "(" and ")" become blanks, then each
// pair of blanks one blank (a single pass): "The_Movie-(2010)" gives "The Movie 2010 ".
QString CaptionText(const QString& outputName);

// A "Resize Thumbnail:" entry, "  64 x   24": width and height. False for "NORMAL", an empty
// text or anything without two positive whole numbers.
bool ParseThumbnailSize(const QString& entry, int* width, int* height);

// The filter that fits a picture of `sourceWidth` x `sourceHeight` into the box `width` x
// `height` and pads it to exactly that size: " -vf dsize=W:H:0,scale=...,expand=W:H".
QString ThumbnailFitFilter(int width, int height, double sourceWidth, double sourceHeight);

// The gallery picture's part of the source: at most 600 high, at most half again as wide as
// high, centred. `croppedWidth` and `croppedHeight` are queue columns 47 and 48 (empty when the
// source is not cropped); without them two thirds of the source each way.
struct GalleryCrop {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
};
GalleryCrop GalleryCropBox(int sourceWidth, int sourceHeight, const QString& croppedWidth,
                           const QString& croppedHeight);

// The second of the gallery picture's sample clip: a random point in the first tenth of the
// title, after the first fiftieth. `random` gives a whole number from 0 to its argument - 1.
int GallerySecond(double lengthSeconds, const std::function<int(int)>& random);

// FFmpeg's picture pattern of a screenshot sequence: folder + name + " %d.jpg", every "%" of
// the folder and name written as "%%" so that it stays a character of the file name.
QString ScreenshotPattern(const QString& folder, const QString& name);
// The file of frame `number` (from 1) of that sequence.
QString ScreenshotPath(const QString& folder, const QString& name, int number);

// The album-art search for an output name: the text before its first "_" (trimmed), blanks as
// "+", everything else that is not a plain letter or digit percent-encoded.
QUrl AlbumArtSearchUrl(const QString& outputName);

// Pictures this program made carry a JPEG comment that says so: a picture of the same name
// without it (a poster the user put beside the video) is never written over.
QByteArray WithPictureMark(const QByteArray& jpeg);
// A picture as JPEG bytes; empty when it could not be encoded.
QByteArray JpegBytes(const QImage& picture);
bool HasPictureMark(const QByteArray& jpeg);
// Where a picture `name` + ".jpg" goes in `folder`: that file when it is free or one of ours,
// else the first of name + "(1)", name + "(2)", ... that is. Empty when none up to 9999 is.
QString PicturePath(const QString& folder, const QString& name);
// Writes `jpeg` with the mark to PicturePath(folder, name); the path, or empty (with the
// reason in `error`) when it could not.
QString PlacePicture(const QByteArray& jpeg, const QString& folder, const QString& name,
                     QString* error);

// The caption painter: white letters with a 4-pixel black outline, Liberation Sans Bold 40 px
// (DejaVu Sans Bold where it is missing), word-wrapped in `rect`, a line that does not fit
// ending in an ellipsis, the block around the middle of `rect`. `alignment`: 0 left, 1 right,
// 2 centre; `rightToLeft` for right-to-left reading order. Needs a QGuiApplication; without
// one nothing is drawn and false is returned.
bool DrawTextRect(QImage& canvas, const QRect& rect, bool rightToLeft, const QString& text,
                  int alignment);
// The caption of a gallery or album-art picture: the text centred in the picture, 8 pixels in
// from each edge.
bool DrawCaption(QImage& picture, const QString& text);

// --- The engine runs ------------------------------------------------------------------------

// One part of a job for the thumbnail.
struct ThumbnailPart {
    QStringList jobRow;  // the job row: columns 3, 6, 7, 8, 47, 48, 53, 54
    QString sourceKind;  // queue column 1 of the job's source, for the engine choice
    QString entry;       // the part's entry of the part list (`splitbox`)
    int index = 0;       // the part's place in the list, from 0
    QString createdFile; // the file the part's engine wrote
    QString outputPath;  // the part's output under its final name
    bool quick = false;  // the device's own 160 x 120 picture (not "Generate Thumbnail image")
};

// The engine commands of a thumbnail (ComposeThumbnail).
struct ThumbnailCommands {
    QString sampleClip; // "the*engine ...", empty for the quick picture
    QString frame;      // "ffmpeg2.exe" to the frame file in the crop folder
    QString folder;     // where the picture goes
    QString name;       // its name without ".jpg"
    QStringList log;    // lines for the log ("Resize Thumbnail:" without a size)
};
// The commands for `part` with the "Thumbs" options; `cropFolder` holds the sample clip and
// the frame.
ThumbnailCommands ComposeThumbnail(const ThumbnailPart& part, const Options& options,
                                   const QString& cropFolder, const QString& engineFolder);

// The engine runs of the pictures. Every engine runs under the crop timer ("Conversion Fail
// Safe (seconds)"): one that hangs is ended and gives no picture. A picture the engine did not
// make is not reported to the user; one that could not be written (a full disk, a folder that
// cannot be made) is, and leaves no file behind. The status line is cleared and the caller goes
// on.
class Pictures {
public:
    struct Services {
        Flags& flags;
        AppLog& log;
        const Options& options;
        const WorkingFolders& folders;
        WindowState& window;
        EngineHost& engine;
    };
    explicit Pictures(const Services& services);

    int tickMilliseconds = 1000; // the crop timer's tick

    // MakeThumbnail: the picture of a converted part. Its path, or empty.
    QString makeThumbnail(ThumbnailPart part);
    // doSarnell: the captioned gallery picture of job row `jobRow` (columns 7 and 8) made from
    // queue row `queueRow`, as output folder + output name + ".jpg". Its path, or empty.
    QString makeGalleryImage(const QStringList& jobRow, const QStringList& queueRow);
    // MP4Thumbnail: the frame 15 seconds into `mp4Path`, captioned with the output name of
    // `queueRow`, and that caption as title written into the file by "AtomicParseley.exe".
    // True when the tool ran and said it succeeded.
    bool albumArt(const QString& mp4Path, const QStringList& queueRow);
    // ScreenshotSequence: every frame of three seconds of queue row `queueRow`'s title from
    // `seconds`, as `outputFolder` + output name + " N.jpg". The pictures written whole, in
    // order; when one could not be written (a full disk) the sequence ends there, the failure
    // is reported and given in `problem`.
    QStringList screenshotSequence(const QStringList& queueRow, int seconds,
                                   const QString& outputFolder, QString* problem = nullptr);

private:
    // A command line with the crop timer; the "the*engine" of a sample clip is chosen for
    // `kind` first. False when it could not start or was ended.
    bool run(const QString& commandLine, const QString& kind = {});
    QString cropFolder() const;
    QString frameCommand(const QString& clip, const QString& options, const QString& picture);
    void status(const QString& text);
    // A picture that could not be written: logged and shown.
    void failed(const QString& message);

    Flags& m_flags;
    AppLog& m_log;
    const Options& m_options;
    const WorkingFolders& m_folders;
    WindowState& m_window;
    EngineHost& m_engine;
};

} // namespace kestrova

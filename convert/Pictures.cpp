/*
 * Makes still pictures from converted titles. An engine cuts a short sample clip into the crop
 * folder, ffmpeg2.exe takes one frame or every frame of it, and the result must be a whole JPEG
 * before it is placed in an output folder. The free functions are the rules that build command
 * lines, crop boxes, captions and file names. The Pictures methods run those commands through
 * run(), which waits for the engine, picks the engine for a "the*engine" line and applies the crop
 * timer. Placed pictures carry a JPEG comment mark, and PicturePath reuses only a name whose file
 * is missing or carries that mark.
 */
#include "convert/Pictures.h"

#include "base/AppLog.h"
#include "base/CommandLine.h"
#include "base/Flags.h"
#include "base/NumberText.h"
#include "base/WholeFile.h"
#include "base/WindowState.h"
#include "base/WorkingFolders.h"
#include "convert/AutoCrop.h"
#include "convert/JobRow.h"
#include "engine/EngineHost.h"
#include "settings/Options.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

// Latin-1 conversion of the ASCII literals used throughout, such as file names and option keys.
QString S(const char* text)
{
    return QString::fromLatin1(text);
}

// Rounds to an int through RoundHalfEven; used wherever a pixel or second count comes from a
// division.
int Nearest(double value)
{
    return int(RoundHalfEven(value));
}

// The JPEG comment that marks a picture of this program.
const QByteArray PictureMark = QByteArrayLiteral("Made by Kestrova");

// The sample clip and the frames live in the crop folder under fixed names: an output name
// never goes into FFmpeg's picture pattern there.
const char* const SampleClipName = "temp.avi";
// Each kind of picture has its own frame name in the shared crop folder, while all of them share
// the one sample clip name.
const char* const ThumbnailFrameName = "thumbnail.jpg";
const char* const GalleryFrameName = "gallery.jpg";
const char* const AlbumArtFrameName = "albumart.jpg";
// The frames of a screenshot sequence, before they go to the output folder.
const char* const ScreenshotFolderName = "screenshots/";
// FFmpeg numbers the frames after this stem, giving "shot 1.jpg", "shot 2.jpg" and so on (see
// ScreenshotPattern).
const char* const ScreenshotFrameName = "shot";

// A JPEG file as the engines write it whole: the start and the end-of-picture markers. A frame
// cut short on a full disk lacks the end.
bool WholeJpeg(const QByteArray& bytes)
{
    // Checks the SOI marker (FF D8) at the start and the EOI marker (FF D9) at the end; fewer than
    // four bytes, including an empty read, is never whole. Callers treat empty bytes as no picture
    // at all, and non-empty bytes that fail here as a cut-short file.
    return bytes.size() >= 4 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 &&
           uchar(bytes[bytes.size() - 2]) == 0xFF && uchar(bytes[bytes.size() - 1]) == 0xD9;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes, which callers treat as the engine having
    // made no picture.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString AspectOption(const QStringList& queueRow)
{
    const QString aspect = queueRow.value(Q::Aspect);
    // An aspect starting with "0" means none is set: "16:9" gives " -aspect 16:9", while "0" gives
    // nothing.
    if (aspect.isEmpty() || aspect.startsWith(QLatin1Char('0'))) return {};
    return S(" -aspect ") + aspect;
}

QString CellOr(const QStringList& row, int column, int fallback)
{
    const QString text = row.value(column).trimmed();
    // A blank or whitespace-only cell falls back to the other column, so an uncropped job uses its
    // display size.
    return text.isEmpty() ? row.value(fallback).trimmed() : text;
}

} // namespace

// --- Rules ----------------------------------------------------------------------------------

QString CaptionText(const QString& outputName)
{
    QString text = outputName;
    for (const QChar c : {u'-', u'_', u'.', u',', u'(', u')'})
        text.replace(c, QLatin1Char(' '));
    // QString::replace does not rescan its own output, so three blanks become two, not one.
    return text.replace(S("  "), S(" "));
}

bool ParseThumbnailSize(const QString& entry, int* width, int* height)
{
    // Only the first "x" splits the entry; an entry with a second "x" carries it into the height
    // text, which then fails to parse.
    const qsizetype x = entry.indexOf(QLatin1Char('x'));
    if (x < 0) return false;
    bool okW = false;
    bool okH = false;
    const int w = entry.left(x).remove(QLatin1Char(' ')).toInt(&okW);
    const int h = entry.mid(x + 1).remove(QLatin1Char(' ')).toInt(&okH);
    // The outputs are written only on success, so a caller's previous values survive a failed
    // parse.
    if (!okW || !okH || w < 1 || h < 1) return false;
    *width = w;
    *height = h;
    return true;
}

QString ThumbnailFitFilter(int width, int height, double sourceWidth, double sourceHeight)
{
    const QString tw = QString::number(width);
    const QString th = QString::number(height);
    // dsize and expand both use the box, so the scaled picture is padded to exactly width x height
    // whichever side scale fits.
    const QString head = S(" -vf dsize=") + tw + S(":") + th + S(":0,");
    const QString tail = S(",expand=") + tw + S(":") + th;
    // Too tall for the box at the box's width: fit the height, unless that gives the width.
    if (sourceWidth > 0 && sourceHeight > 0 &&
        height < Nearest(std::trunc(width / sourceWidth * sourceHeight)) &&
        Nearest(std::trunc(height / sourceHeight * sourceWidth)) != width)
        return head + S("scale=-2:") + th + tail;
    // Worked for a 160 x 120 box: a 720 x 576 source would be 128 high at width 160, which is over
    // 120, and 150 wide at height 120, which is not 160, so it gets scale=-2:120. A 1920 x 1080
    // source is 90 high at width 160, so it falls through to scale=160:-2, as does a zero source
    // size.
    return head + S("scale=") + tw + S(":-2") + tail;
}

GalleryCrop GalleryCropBox(int sourceWidth, int sourceHeight, const QString& croppedWidth,
                           const QString& croppedHeight)
{
    GalleryCrop box;
    const double w = sourceWidth;
    const double h = sourceHeight;
    // An empty cropped size means the source was not cropped, so the box is two thirds of it each
    // way: 720 x 576 gives 480 x 384. A given size is parsed and truncated to int.
    box.width =
        croppedWidth.trimmed().isEmpty() ? Nearest(w / 3 * 2) : int(ParseNumber(croppedWidth));
    box.height =
        croppedHeight.trimmed().isEmpty() ? Nearest(h / 3 * 2) : int(ParseNumber(croppedHeight));
    box.height = std::min(box.height, 600);
    const int half = Nearest(box.height / 2.0);
    // The width is limited to three halves of the height only when both the box and the source are
    // wider than that. Example: 1920 x 1080 uncropped gives 1280 x 720, capped to 1280 x 600; half
    // is 300 and 1280 > 900, so the box becomes 900 x 600.
    if (box.width > 3 * half && sourceWidth > 3 * half) box.width = Nearest(box.height / 2.0 * 3);
    // The box is centred in the whole source: the 900 x 600 box in 1920 x 1080 sits at x 510, y
    // 240.
    box.x = Nearest((w - box.width) / 2);
    box.y = Nearest((h - box.height) / 2);
    return box;
}

int GallerySecond(double lengthSeconds, const std::function<int(int)>& random)
{
    // Example: a 3600-second title gives t 3600, tenth 360 and r from 0 to 359, so the result is r
    // + 72, from 72 to 431. A title of no length never calls `random` and gives 0.
    const int t = Nearest(lengthSeconds);
    const int tenth = Nearest(t / 10.0);
    const int r = tenth > 0 ? random(tenth) : 0;
    return Nearest(r + t / 50.0);
}

QString ScreenshotPattern(const QString& folder, const QString& name)
{
    // Only the folder and name are escaped, not the " %d" that FFmpeg fills in: "C:/a%b/" and
    // "shot" give "C:/a%%b/shot %d.jpg".
    return QString(folder + name).replace(QLatin1Char('%'), S("%%")) + S(" %d.jpg");
}

QString ScreenshotPath(const QString& folder, const QString& name, int number)
{
    // The unescaped name of a file FFmpeg actually wrote: number 3 gives ".../shot 3.jpg",
    // matching the pattern's " %d.jpg" form.
    return folder + name + S(" ") + QString::number(number) + S(".jpg");
}

QUrl AlbumArtSearchUrl(const QString& outputName)
{
    QString text = outputName;
    // Only the part before the first "_" is searched: "Blade Runner_1982" gives "Blade Runner",
    // which becomes "Blade+Runner".
    if (text.contains(QLatin1Char('_'))) text = text.section(QLatin1Char('_'), 0, 0).trimmed();
    // Blanks become "+"; every other character that is not a letter or digit is encoded, so
    // that "&", "#" or "?" stay part of the search text.
    QByteArray key;
    // Splitting on single blanks keeps the empty words between repeated blanks, so "a  b" gives
    // "a++b".
    const QList<QByteArray> words = text.toUtf8().split(' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0) key += '+';
        key += words.at(i).toPercentEncoding();
    }
    // The query is already encoded byte for byte, so it is taken with fromEncoded rather than
    // encoded again.
    return QUrl::fromEncoded(QByteArrayLiteral("https://www.albumartexchange.com/index.php?"
                                               "searchkey=") +
                                 key + QByteArrayLiteral("&itempage=1&newsearch=1&searchindex=DVD"),
                             QUrl::StrictMode);
}

QByteArray JpegBytes(const QImage& picture)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // A failure to open the buffer or to encode gives empty bytes.
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPEG")) return {};
    return jpeg;
}

QByteArray WithPictureMark(const QByteArray& jpeg)
{
    // Bytes that do not start with SOI are not JPEG and pass through unmarked; a picture that is
    // already marked is not marked twice.
    if (jpeg.size() < 2 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8) return jpeg;
    if (HasPictureMark(jpeg)) return jpeg;
    // This builds a COM segment (FF FE) whose two-byte big-endian length counts the length bytes
    // plus the payload: the 16-byte mark gives 18, written as 00 12.
    QByteArray segment("\xFF\xFE", 2);
    const int length = int(PictureMark.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += PictureMark;
    // The segment goes straight after SOI, so it is the first segment HasPictureMark meets.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

bool HasPictureMark(const QByteArray& jpeg)
{
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8) return false;
    // The walk starts after SOI and goes segment by segment; a byte other than FF where a marker
    // should be ends it.
    qsizetype at = 2;
    // The segments before the picture data: marker, two length bytes, payload.
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        // SOS starts the coded picture data and EOI ends the file, so no header segment follows
        // either.
        if (marker == 0xDA || marker == 0xD9) break;
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        // A length under 2 cannot even cover its own length bytes and ends the walk.
        if (length < 2) break;
        // A buffer cut short by the read limit makes mid return fewer bytes, so a truncated mark
        // never matches.
        if (marker == 0xFE && jpeg.mid(at + 4, length - 2) == PictureMark) return true;
        // The next marker is the two marker bytes plus the length past this one: at 2 with length
        // 18, the next segment starts at 22.
        at += 2 + length;
    }
    return false;
}

namespace {

bool FreeOrOurs(const QString& path)
{
    const QFileInfo file(path);
    // Nothing at the path, and no dangling symlink, means the name is free.
    if (!file.exists() && !file.isSymLink()) return true;
    // A directory, any other non-file and any symlink are never written over, even a link to a
    // marked picture.
    if (!file.isFile() || file.isSymLink()) return false;
    QFile picture(path);
    // A file that cannot be read is treated as someone else's.
    if (!picture.open(QIODevice::ReadOnly)) return false;
    // The comment is near the start; a few kilobytes are enough.
    return HasPictureMark(picture.read(64 * 1024));
}

} // namespace

QString PicturePath(const QString& folder, const QString& name)
{
    // The plain name wins when it is free or ours, so a rerun replaces its own earlier picture
    // under the same name.
    if (FreeOrOurs(folder + name + S(".jpg"))) return folder + name + S(".jpg");
    // Example: "Film.jpg" holding a user's poster and "Film(1).jpg" free gives "Film(1).jpg".
    for (int n = 1; n <= 9999; ++n) {
        const QString path = folder + name + S("(") + QString::number(n) + S(").jpg");
        if (FreeOrOurs(path)) return path;
    }
    return {};
}

QString PlacePicture(const QByteArray& jpeg, const QString& folder, const QString& name,
                     QString* error)
{
    const QString path = PicturePath(folder, name);
    if (path.isEmpty()) {
        *error = S("no free picture name for ") + folder + name + S(".jpg");
        return {};
    }
    QString why;
    // The mark is added here, so a later PicturePath recognises every placed picture as ours.
    if (!SaveWholeFile(path, WithPictureMark(jpeg), &why)) {
        *error = S("cannot write ") + path + S(": ") + why;
        return {};
    }
    return path;
}

// --- The caption ----------------------------------------------------------------------------

namespace {

QFont CaptionFont()
{
    QFont font;
    // The family list decides only between two names; "DejaVu Sans" is set without a check, so
    // Qt's font matching substitutes when it is absent.
    const QStringList families = QFontDatabase::families();
    font.setFamily(families.contains(S("Liberation Sans")) ? S("Liberation Sans")
                                                           : S("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(40);
    return font;
}

// The lines of `text` wrapped at word boundaries into `width`; a line that still does not fit
// (one long word) ends in an ellipsis.
QStringList WrappedLines(const QString& text, const QFont& font, double width, bool rightToLeft)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Lines break at word boundaries at `width`; a single word wider than that stays on one
    // over-wide line, which is elided below.
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    const QFontMetricsF metrics(font);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Each line's text is cut from the source by its start and length and trimmed, so a
        // trailing break blank does not count in the width check.
        QString part = text.mid(line.textStart(), line.textLength()).trimmed();
        if (metrics.horizontalAdvance(part) > width)
            part = metrics.elidedText(part, Qt::ElideRight, width);
        lines << part;
    }
    return lines;
}

// The outline of one line of text with its left end at `x` and its baseline at `baseline`.
QPainterPath LinePath(const QString& line, const QFont& font, bool rightToLeft, double* width)
{
    // A single unwrapped line of an already wrapped text, so its natural width is exactly what the
    // caller aligns by.
    QTextLayout layout(line, font);
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    layout.endLayout();
    QPainterPath path;
    *width = textLine.isValid() ? textLine.naturalTextWidth() : 0;
    if (!textLine.isValid()) return path;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < glyphs.size(); ++g)
            path.addPath(raw.pathForGlyph(glyphs.at(g)).translated(positions.at(g)));
    }
    // Positions are relative to the line's top; the caller places it.
    return path;
}

} // namespace

bool DrawTextRect(QImage& canvas, const QRect& rect, bool rightToLeft, const QString& text,
                  int alignment)
{
    // Fonts need the application of a window system (the "offscreen" one will do).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || canvas.isNull())
        return false;
    const QFont font = CaptionFont();
    const QFontMetricsF metrics(font);
    // At least 1, so the wrap width stays positive for a rectangle with no width.
    const double width = std::max(1, rect.width());
    const QStringList lines = WrappedLines(text, font, width, rightToLeft);
    // External leading between the lines.
    const double lineHeight = metrics.height() + metrics.leading();
    // Rounded up so the block is never given less height than its lines.
    const int textHeight = int(std::ceil(lineHeight * lines.size()));
    // The block's top: half-way down the rectangle, less half the block.
    const int top = (rect.bottom() + 1) / 2 - (rect.top() + textHeight) / 2;

    QPainterPath path;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        double lineWidth = 0;
        const QPainterPath line = LinePath(lines.at(i), font, rightToLeft, &lineWidth);
        int align = alignment;
        if (rightToLeft && align == 0) align = 1; // reading order starts on the right
        double x = rect.left();
        // Right alignment puts a line's right end on the rectangle's right side: a 300-wide line
        // in a 624-wide rectangle starting at 8 starts at 332, and centred it starts at 170.
        if (align == 1)
            x = rect.left() + width - lineWidth;
        else if (align == 2)
            x = rect.left() + (width - lineWidth) / 2;
        // Each line sits one line height below the previous one, all in a single path so the
        // outline is stroked once.
        path.addPath(line.translated(x, top + i * lineHeight));
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing is clipped to the picture, so a block taller than the rectangle is cut only at the
    // picture's edges.
    painter.setClipRect(canvas.rect());
    // The 4-pixel pen is centred on the outline, and the later fill covers its inner half, leaving
    // a 2-pixel black border around the white letters. Filling first would let the stroke cover
    // the letters' edges.
    painter.strokePath(path, QPen(Qt::black, 4));
    painter.fillPath(path, Qt::white);
    return true;
}

bool DrawCaption(QImage& picture, const QString& text)
{
    QRect rect;
    // setCoords takes inclusive corners: a 640 x 480 picture gives 8..631 by 8..471, a 624 x 464
    // rectangle.
    rect.setCoords(8, 8, picture.width() - 8 - 1, picture.height() - 8 - 1);
    // Left-to-right reading order with centred lines (alignment 2).
    return DrawTextRect(picture, rect, false, text, 2);
}

// --- Composition ----------------------------------------------------------------------------

ThumbnailCommands ComposeThumbnail(const ThumbnailPart& part, const Options& options,
                                   const QString& cropFolder, const QString& engineFolder)
{
    ThumbnailCommands c;
    const QString ffmpeg = QuoteArgument(engineFolder + S("ffmpeg2.exe"));
    const QString frame = QuoteArgument(cropFolder + S(ThumbnailFrameName));
    const QStringList& job = part.jobRow;
    // The quick picture uses no sample clip: the frame comes straight from the created file, and
    // the empty sampleClip tells makeThumbnail to skip the clip run.
    if (part.quick) {
        // 160 x 120, 5 seconds into the converted file, beside it under its name.
        const QFileInfo output(part.outputPath);
        c.folder = WithTrailingSlash(output.absolutePath());
        c.name = output.completeBaseName();
        c.frame = ffmpeg + S(" -y -i ") + QuoteArgument(part.createdFile) +
                  S(" -ss 5 -s 160x120 -f image2 -vframes 1 -an ") + frame;
        return c;
    }

    // The part has been converted already: what its entry says after "-ss" serves nothing.
    QString entry = part.entry;
    // Example: "-chapter 2 -ss 30" becomes "-chapter 2".
    if (const qsizetype ss = entry.indexOf(S("-ss")); ss >= 0) entry = entry.left(ss).trimmed();
    const bool scenes = entry.contains(S("chapter"));
    // A chapter entry gives a numbered name per part; laterScenes is true for an entry containing
    // "chapter " but not "chapter 1", and it changes how the clip is cut below.
    const bool laterScenes = entry.contains(S("chapter ")) && !entry.contains(S("chapter 1"));

    // With srcthumb the clip is cut from the job's Input column, used unquoted, plus the chapter
    // entry; otherwise it is cut from the part's created file.
    const QString input = options.checked(S("srcthumb"))
                              ? job.value(J::Input) + (scenes ? S(" ") + entry + S(" ") : QString())
                              : QuoteArgument(part.createdFile);
    QString filter;
    if (options.checked(S("resthumb"))) {
        int tw = 0;
        int th = 0;
        // A size that does not parse leaves the filter empty and only adds a log line.
        if (ParseThumbnailSize(options.choiceText(S("thumbres")), &tw, &th)) {
            // The source size is the cropped size where set, else the display size.
            const double w = ParseNumber(CellOr(job, J::CroppedWidth, J::DisplayWidth));
            const double h = ParseNumber(CellOr(job, J::CroppedHeight, J::DisplayHeight));
            filter = ThumbnailFitFilter(tw, th, w, h);
        } else {
            c.log << S("Resize Thumbnail: no size chosen; the thumbnail keeps the picture's size");
        }
    }
    // The default is 4; with timethumb it is the chosen second less one, clamped at 0 so a
    // thumbtime of 0 or less still gives a valid seek.
    int offset = 4;
    if (options.checked(S("timethumb"))) offset = options.integer(S("thumbtime")) - 1;
    offset = std::max(0, offset);
    // Worked for offset 9 (thumbtime 10): normally the clip seeks to 9 with -endpos 2 and the
    // frame is taken 1 second into it. For a later chapter there is no seek, -endpos is 11, and
    // the frame is taken at 9.
    if (!laterScenes)
        filter += S(" -ss ") + QString::number(offset) + S(" -endpos 2 ");
    else
        filter += S(" -endpos ") + QString::number(offset + 2) + S(" ");

    c.name = job.value(J::OutName);
    // Parts of a chapter job get a two-digit number counted from 1: index 2 gives "03".
    if (scenes) c.name += QString::asprintf("%2.2d", part.index + 1);
    if (options.checked(S("renthumb"))) c.name = options.text(S("thumbren")) + c.name;

    QString folder = job.value(J::OutFolder);
    // An empty custom location is ignored, keeping the job's output folder.
    if (options.checked(S("locthumb")) && !options.text(S("spSkinLabel5")).trimmed().isEmpty())
        folder = options.text(S("spSkinLabel5"));
    folder = WithTrailingSlash(folder);
    // The subfolder goes under whichever folder was chosen above.
    if (options.checked(S("subfolthumb")))
        folder = WithTrailingSlash(folder + options.text(S("thumbsub")));
    c.folder = folder;

    // run() replaces the "the*engine" placeholder with the chosen engine; the clip and frame
    // always use the fixed names in the crop folder.
    c.sampleClip = S("the*engine ") + filter +
                   S(" -oac mp3lame -ovc xvid -xvidencopts bitrate=2000000 ") + input + S(" -o ") +
                   QuoteArgument(cropFolder + S(SampleClipName));
    c.frame = ffmpeg + S(" -y -i ") + QuoteArgument(cropFolder + S(SampleClipName)) + S(" -ss ") +
              QString::number(laterScenes ? offset : 1) + S(" -f image2 -vframes 1 -an ") + frame;
    return c;
}

// --- The engine runs ------------------------------------------------------------------------

Pictures::Pictures(const Services& services)
    : m_flags(services.flags)
    , m_log(services.log)
    , m_options(services.options)
    , m_folders(services.folders)
    , m_window(services.window)
    , m_engine(services.engine)
{}

QString Pictures::cropFolder() const
{
    return CropFolder(m_folders.settingsFolder);
}

void Pictures::failed(const QString& message)
{
    m_window.reportFailure(message);
}

void Pictures::status(const QString& text)
{
    m_window.setStatusText(text);
    // Clearing the status with an empty text is not logged.
    if (!text.isEmpty()) m_log.write(text);
}

bool Pictures::run(const QString& commandLine, const QString& kind)
{
    // After a stop request no run starts, so the callers fall through to their clean-up.
    if (m_flags.stopRequested) return false;
    // Any engine still running is waited for before this one starts.
    m_engine.waitForEngine();
    QString line = commandLine;
    // For a sample-clip line the runner is given the placeholder line, and the engine for the
    // lowercased `kind` is selected with "crop"; the runner's rewritten command line is then read
    // back and run.
    if (line.startsWith(S("the*engine"))) {
        m_engine.runner.setCommandLine(line);
        m_engine.selectEngine(kind.toLower(), S("crop"));
        line = m_engine.runner.commandLine();
    }
    m_engine.runner.setWorkingDirectory(m_folders.engineFolder);
    // The callback only logs the fail-safe seconds when the crop timer ends an engine that gave no
    // picture.
    return RunWithCropTimer(
        m_engine, m_flags, m_options, line, tickMilliseconds,
        [this](int failsafe) {
            m_log.write(QStringLiteral("Pictures: the engine gave no picture within %1 seconds "
                                       "and was ended")
                            .arg(failsafe));
        },
        nullptr);
}

QString Pictures::frameCommand(const QString& clip, const QString& options, const QString& picture)
{
    // `options` is pasted between input and output as it stands, so it must begin with a blank, as
    // " -ss 15" does.
    return QuoteArgument(m_folders.engineFolder + S("ffmpeg2.exe")) + S(" -y -i ") +
           QuoteArgument(clip) + options + S(" -f image2 -vframes 1 -an ") + QuoteArgument(picture);
}

QString Pictures::makeThumbnail(ThumbnailPart part)
{
    const QString folder = cropFolder();
    const QString clip = folder + S(SampleClipName);
    const QString frame = folder + S(ThumbnailFrameName);
    // The clip is removed before the stop check, so a clip left from an earlier run is gone even
    // when nothing is made.
    QFile::remove(clip);
    if (m_flags.stopRequested) {
        m_window.setStatusText(QString());
        return {};
    }
    status(S("Generating Thumbnail"));
    // The frame is removed before any run, so bytes read later can only come from this run.
    QFile::remove(frame);
    QString placed;
    if (QDir().mkpath(folder)) {
        const ThumbnailCommands c =
            ComposeThumbnail(part, m_options, folder, m_folders.engineFolder);
        for (const QString& line : c.log)
            m_log.write(line);
        // The quick picture has no sample clip and counts as made; otherwise the clip run must
        // succeed and the clip must be non-empty.
        const bool clipMade = c.sampleClip.isEmpty() ||
                              (run(c.sampleClip, part.sourceKind) && QFileInfo(clip).size() > 0);
        // The frame is read only after the frame command succeeded; any other path gives empty
        // bytes.
        const QByteArray jpeg = clipMade && run(c.frame) ? FileBytes(frame) : QByteArray();
        // Whole bytes are placed, non-empty partial bytes are reported as a likely full disk, and
        // empty bytes mean no picture and go unreported.
        if (WholeJpeg(jpeg)) {
            QString error;
            // MakeFolder returns an error text, empty on success.
            const QString made = MakeFolder(c.folder);
            if (!made.isEmpty())
                error = S("cannot make the folder ") + c.folder + S(": ") + made;
            else
                placed = PlacePicture(jpeg, c.folder, c.name, &error);
            if (placed.isEmpty()) failed(S("Thumbnail: ") + error);
        } else if (!jpeg.isEmpty()) {
            failed(S("Thumbnail: the engine's picture is incomplete (") + frame +
                   S("); is the disk full?"));
        }
    }
    // The clip and frame are removed on every path past the stop check.
    QFile::remove(clip);
    QFile::remove(frame);
    m_window.setStatusText(QString());
    return placed;
}

QString Pictures::makeGalleryImage(const QStringList& jobRow, const QStringList& queueRow)
{
    if (m_flags.stopRequested) return {};
    const int w = int(ParseNumber(queueRow.value(Q::Width)));
    const int h = int(ParseNumber(queueRow.value(Q::Height)));
    // A source of no known picture size has no picture to take.
    if (w < 1 || h < 1) return {};
    const GalleryCrop box =
        GalleryCropBox(w, h, queueRow.value(Q::CroppedWidth), queueRow.value(Q::CroppedHeight));
    // A box under 2 pixels either way cannot be cropped, so nothing is run.
    if (box.width < 2 || box.height < 2) return {};
    status(S("Creating Sarnell image for ") + jobRow.value(J::OutName));
    // bounded(limit) yields 0 to limit - 1, the range GallerySecond expects, and GallerySecond
    // calls it only with a positive limit.
    const int second = GallerySecond(ParseNumber(queueRow.value(Q::RangeEnd)), [](int limit) {
        return int(QRandomGenerator::global()->bounded(limit));
    });
    const QString aspect = AspectOption(queueRow);
    const QString folder = cropFolder();
    const QString clip = folder + S(SampleClipName);
    const QString frame = folder + S(GalleryFrameName);
    QFile::remove(clip);
    QFile::remove(frame);
    // Debian's MEncoder has no "mj" filter: a light deblocking and deringing takes its place
    // ahead of the denoiser.
    QString command = S("the*engine -vf pp=ac,hqdn3d=2:1.5:3,crop=") + QString::number(box.width) +
                      S(":") + QString::number(box.height) + S(":") + QString::number(box.x) +
                      S(":") + QString::number(box.y) + S(",scale=-2:") +
                      QString::number(box.height) + S(" ") + aspect + S(" -endpos 6 -ss ") +
                      QString::number(second) +
                      S(" -sid 990 -noautosub -oac mp3lame -ovc x264 -x264encopts "
                        "turbo=2:threads=auto:bitrate=20000:trellis=1:global_header:subq=5:"
                        "subme=4 ") +
                      queueRow.value(Q::EngineInput) + S(" -o ") + QuoteArgument(clip);
    if (!aspect.isEmpty()) command += aspect;
    QString placed;
    // Each step runs only if the one before succeeded: the folder, the clip limited by -endpos 6,
    // a non-empty clip, then the frame 4 seconds in with -q:v 2.
    if (QDir().mkpath(folder) && run(command, queueRow.value(Q::Kind)) &&
        QFileInfo(clip).size() > 0 && run(frameCommand(clip, S(" -ss 4 -q:v 2"), frame))) {
        const QByteArray taken = FileBytes(frame);
        QImage picture;
        // Partial bytes are never decoded, so a cut-short frame leaves the picture null.
        if (WholeJpeg(taken)) picture.loadFromData(taken, "JPEG");
        if (!picture.isNull()) {
            // The caption is painted on a 32-bit RGB copy, whatever format the JPEG decoded to.
            picture = picture.convertToFormat(QImage::Format_RGB32);
            // The drawing result is not checked, so without a GUI application the picture is
            // placed without a caption.
            DrawCaption(picture, CaptionText(queueRow.value(Q::OutputName)));
            const QByteArray jpeg = JpegBytes(picture);
            // This default error stands when encoding gave no bytes; otherwise PlacePicture sets
            // its own.
            QString error = S("the picture could not be encoded");
            if (!jpeg.isEmpty())
                placed = PlacePicture(jpeg, WithTrailingSlash(jobRow.value(J::OutFolder)),
                                      jobRow.value(J::OutName), &error);
            if (placed.isEmpty()) failed(S("Gallery picture: ") + error);
        } else if (!taken.isEmpty()) {
            failed(S("Gallery picture: the engine's picture is incomplete (") + frame +
                   S("); is the disk full?"));
        }
    }
    QFile::remove(clip);
    QFile::remove(frame);
    m_window.setStatusText(QString());
    return placed;
}

bool Pictures::albumArt(const QString& mp4Path, const QStringList& queueRow)
{
    if (m_flags.stopRequested) return false;
    const QString folder = cropFolder();
    const QString frame = folder + S(AlbumArtFrameName);
    QFile::remove(frame);
    // A crop folder that cannot be made ends the run without a report.
    if (!QDir().mkpath(folder)) return false;
    status(S("Creating Album Art image"));
    // The frame command's result is not used; success is judged only by the frame file's bytes.
    run(frameCommand(mp4Path, S(" -ss 15"), frame));
    m_window.setStatusText(QString());
    const QByteArray taken = FileBytes(frame);
    QImage picture;
    if (WholeJpeg(taken)) picture.loadFromData(taken, "JPEG");
    if (picture.isNull()) return false;
    const QString title = CaptionText(queueRow.value(Q::OutputName));
    picture = picture.convertToFormat(QImage::Format_RGB32);
    DrawCaption(picture, title);
    QString error = S("the picture could not be encoded");
    const QByteArray jpeg = JpegBytes(picture);
    // The captioned picture is written back over the frame file, which then serves as the artwork;
    // on failure that file is removed so no half-written artwork is left.
    if (jpeg.isEmpty() || !SaveWholeFile(frame, jpeg, &error)) {
        QFile::remove(frame);
        failed(S("Album art: cannot write ") + frame + S(": ") + error);
        return false;
    }
    status(S("Adding Artwork"));
    // The title given to the tool is the caption text, not the raw output name.
    const bool ran = run(QuoteArgument(m_folders.engineFolder + S("AtomicParseley.exe")) + S(" ") +
                         QuoteArgument(mp4Path) + S(" --overWrite --title ") +
                         QuoteArgument(title) + S(" --artwork ") + QuoteArgument(frame));
    m_window.setStatusText(QString());
    // Both a completed run and an exit code of 0 from the tool are required.
    return ran && m_engine.lastExitCode() == 0;
}

QStringList Pictures::screenshotSequence(const QStringList& queueRow, int seconds,
                                         const QString& outputFolder, QString* problem)
{
    if (m_flags.stopRequested) return {};
    // The preview's player gives way.
    if (m_flags.engineBusy()) m_engine.killAllEngines();
    m_engine.waitForEngine();
    const QString folder = cropFolder();
    const QString clip = folder + S(SampleClipName);
    const QString frames = folder + S(ScreenshotFolderName);
    QFile::remove(clip);
    // Old frames are cleared first because the copy loop reads numbered files until the first
    // missing one, so a leftover from a longer earlier sequence would be taken as new.
    QDir(frames).removeRecursively();
    if (!QDir().mkpath(frames)) return {};
    // The clip seeks to `seconds`, with a negative value becoming 0, and is limited by -endpos 3.
    const QString command = S("the*engine ") + AspectOption(queueRow) + S(" -endpos 3 -ss ") +
                            QString::number(std::max(0, seconds)) +
                            S(" -oac mp3lame -ovc x264 -x264encopts bitrate=8000 ") +
                            queueRow.value(Q::EngineInput) + S(" -o ") + QuoteArgument(clip);
    const QString out = WithTrailingSlash(outputFolder);
    const QString name = queueRow.value(Q::OutputName);
    // The engine writes the frames into the crop folder; each goes to the output folder whole
    // or not at all.
    QStringList written;
    QString error;
    // There is no -vframes here, so FFmpeg writes every frame of the clip through the numbered
    // pattern.
    if (run(command, queueRow.value(Q::Kind)) && QFileInfo(clip).size() > 0 &&
        run(QuoteArgument(m_folders.engineFolder + S("ffmpeg2.exe")) + S(" -y -i ") +
            QuoteArgument(clip) + S(" -f image2 -an ") +
            QuoteArgument(ScreenshotPattern(frames, S(ScreenshotFrameName))))) {
        // Frames are copied in number order until the first number with no file: if frames 1 to 3
        // exist, three pictures result.
        for (int n = 1;; ++n) {
            const QString frame = ScreenshotPath(frames, S(ScreenshotFrameName), n);
            if (!QFileInfo(frame).isFile()) break;
            const QByteArray jpeg = FileBytes(frame);
            const QString picture = ScreenshotPath(out, name, n);
            QString why;
            // A frame that is not whole, or cannot be written, stops the sequence; pictures
            // already written stay and are returned.
            if (!WholeJpeg(jpeg))
                error =
                    S("the engine's picture is incomplete (") + frame + S("); is the disk full?");
            else if (!SaveWholeFile(picture, jpeg, &why))
                error = S("cannot write ") + picture + S(": ") + why;
            if (!error.isEmpty()) break;
            written << picture;
        }
    }
    if (!error.isEmpty())
        failed(S("Screenshots: ") + error +
               QStringLiteral("; %1 picture(s) were written").arg(written.size()));
    // When given, `problem` is set here on every path that reaches this point, to empty on
    // success, so a caller's old text never survives.
    if (problem) *problem = error;
    QFile::remove(clip);
    // The clip and the frame folder are removed whatever happened.
    QDir(frames).removeRecursively();
    return written;
}

} // namespace kestrova

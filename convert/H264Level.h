#pragma once

#include "convert/StreamOptions.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace kestrova {

// The H.264 level written into an output. The format templates carry a fixed level
// ("level_idc=13" for most phone profiles), which is too low for large frame sizes: a 720p
// output labelled level 1.3 is refused by strict players. When a job's command is finished,
// the level becomes the lowest one whose limits hold the output's frame size, frame rate and
// bit rate; a template level that already holds is kept.

// One level of the compiled-in table (convert/h264-levels.tsv).
struct H264LevelLimits {
    QString name;         // "3.1"
    int idc = 0;          // 31; 9 for level 1b
    qint64 maxMbps = 0;   // macroblocks per second
    qint64 maxFs = 0;     // macroblocks per frame
    qint64 maxDpbMbs = 0; // macroblocks of the decoded pictures kept for reference
    qint64 maxBr = 0;     // kbit/s for Baseline and Main; High allows 1.25 times that
};

// The levels, lowest first.
const QList<H264LevelLimits>& H264Levels();

// What a level must hold. A value of 0 is not known and not checked.
struct H264Stream {
    qint64 width = 0; // encoded picture in pixels; rounded up to whole macroblocks
    qint64 height = 0;
    double frameRate = 0; // frames per second
    double kbps = 0;      // the larger of the bit rate and the VBV maximum rate
    bool highProfile = false;
    int referenceFrames = 1; // frames the decoder keeps (x264's reference frames)
};

bool H264LevelHolds(const H264LevelLimits& level, const H264Stream& stream);

// The level_idc an output gets: `templateIdc` when that level holds the stream, else the
// lowest level that does (never 1b, which Baseline streams share with 1.1 in their header;
// 1.1 holds whatever 1b holds). The highest level when none holds. A template level that is
// not in the table (0) is replaced.
int FittingH264Level(const H264Stream& stream, int templateIdc);

// A level as x264 and FFmpeg take it: "13", "1.3", "1b" or "9" (1b). 0 when not a level of
// the table.
int ParseH264Level(const QString& text);
// The level's name, "3.1" for 31; empty for an unknown idc.
QString H264LevelName(int idc);

// The finishing step on a composed command line. For an x264 encoding ("-x264encopts" with
// "level_idc=") or an FFmpeg H.264 encoding with "-level", every level value is replaced by
// the fitting level when the template's level does not hold. What the level is measured by:
//   frame size: the last "-vf" chain's crop, scale, expand and rotation, starting from the
//               source size (FFmpeg: "-s"); rounded up to macroblocks;
//   frame rate: the last "-ofps", else "-fps" (FFmpeg: "-r"), else the source's rate;
//   bit rate:   x264's "bitrate=" and "vbv_maxrate=" (FFmpeg: "-b" and "-maxrate"), the larger;
//   profile:    "profile=high" allows the High profile's higher bit rate.
// Anything else comes back unchanged. A changed level is logged.
struct H264Source {
    QString width; // the source's coded size (queue columns 7 and 8)
    QString height;
    QString frameRate; // queue column 9
};
LoggedText WithFittingH264Level(const QString& commandLine, const H264Source& source);

} // namespace kestrova

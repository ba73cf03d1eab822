#pragma once

namespace kestrova {

// The columns of a row of the selection queue `StringGrid1` (73 text cells). Numbers are
// written with "." as the decimal separator.
namespace Q {
enum QueueColumn {
    Number = 0, // "#": "%5.5d" of the row index
    Kind = 1,   // "VIDEO", "VIDEO*", "DVD", "BLURAY"
    Title = 2,  // file name without extension
    Length = 3, // seconds as identified, may carry decimals
    VideoFormat = 4,
    VideoCodec = 5,
    VideoBitRate = 6, // bits per second
    Width = 7,        // coded size
    Height = 8,
    FrameRate = 9,
    Aspect = 10, // display aspect, decimal; the preview window may change it
    AudioFormat = 11,
    AudioCodec = 12,
    AudioBitRate = 13,
    AudioSampleRate = 14,
    AudioChannels = 15,
    AudioTracks = 16,    // one track a line (CR LF)
    SubtitleTracks = 17, // one track a line; side-car files as "SRT File:" + path
    Scenes = 18,         // disc titles
    Angles = 19,
    VideoOutput = 20, // the text after "VO: [null]"
    SourcePath = 21,
    EngineInput = 22, // quoted source path and a blank, input options in front
    RangeStart = 23,  // seconds
    RangeEnd = 24,
    Duration = 25, // "h:mm:ss" of the range
    AudioChoice = 26,
    AudioIndex = 27,
    SubtitlesOn = 29, // "YES" or "NO"
    SubtitleChoice = 30,
    SubtitleIndex = 31,
    JobA = 32, // "0" at creation
    JobB = 33,
    Convert = 34,      // "Yes", "No", "Done"
    RangeSeconds = 35, // whole seconds of the range
    FileSize = 36,     // estimated output size
    // What identification noticed about the source, for the user and the output check:
    // "interlaced", "variable rate", "rotated 90" / "rotated 180" / "rotated 270" (clockwise
    // degrees that show it upright), joined by ", "; empty for a plain source.
    SourceNotes = 37,
    // The colour of the video as identified (SourceColour::cell()): "key=value" fields such as
    // "transfer=hlg primaries=bt2020 matrix=bt2020nc range=tv depth=10"; empty when FFprobe
    // gave no video stream. Its notes ("10-bit", "HDR (HLG)", ...) are in SourceNotes.
    Colour = 38,
    CropLeft = 42,
    CropRight = 43,
    CropTop = 44,
    CropBottom = 45,
    CropFilter = 46,
    CroppedWidth = 47,
    CroppedHeight = 48,
    Started = 49,
    Finished = 50,
    AverageSpeed = 51,
    OutputName = 52, // without extension; the title at first
    DisplayWidth = 53,
    DisplayHeight = 54,
    DefaultAudioMark = 55,
    DefaultSubtitleMark = 56,
    FileName = 57, // with extension
    SceneRangeOn = 59,
    FirstScene = 60,
    LastScene = 61,
    SplitOn = 62,
    ScenesPerPart = 63,
    AngleOn = 64,
    AngleNumber = 65,
    PlayerClip = 67,
    FfmpegCrop = 68,
    DiscAspect = 69,
    Chapters = 71, // "Chapters: " and "h:mm:ss.mmm," per chapter
    IdentifiedAspect = 72,
    ColumnCount = 73
};
} // namespace Q

} // namespace kestrova

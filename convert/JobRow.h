#pragma once

#include "detect/QueueRow.h"

namespace kestrova {

// The columns of a row of the job list `convertgrid` (79 text cells; row 0 holds the titles).
// A job row starts as a copy of its queue row, so a column below 73 that is not named here
// keeps its queue meaning (see `Q::`).
namespace J {
enum JobColumn {
    Number = 0,       // "#": "%5.5d" of the row index; "Pass1" / "Pass2" for a two-pass job
    Tool = 1,         // "tool": engine family, "mencoder" or "ffmpeg"
    Code = 2,         // "code": the filled template
    Ext = 3,          // "ext": output extension without dot
    ExtraOptions = 4, // "aspect/fps": aspect, audio track, subtitles, disc angle
    VideoCodec = 5,   // "vf": the queue's video codec; empty skips the job (MP3 inputs aside)
    Input = 6,        // "infile": engine input argument (queue column 22, or a prepared file)
    OutFolder = 7,    // "outfolder": ends with "/"
    OutName = 8,      // "outfile": output file name without extension
    Device = 9,       // device name (normalised); joins the job to its device row
    Resolution = 10,  // resulting picture size: width " x " height
    FileName = 11,    // "Filename": output file name with extension
    StartTime = 12,   // "HH:NN:SS  "
    StatusCopy = 13,  // copy of column 73
    EndTime = 14,     // end time, or "part i of n" while a part of a split runs
    Seconds = 15,     // length in seconds for progress
    ScreenSize = 16,  // the device's screen size as in the device list
    SourceWidth = 27, // effective source size: display size, at most the coded size
    SourceHeight = 28,
    Brightness = 32, // "0" when empty
    Contrast = 33,
    CropLeft = 42,
    CropRight = 43,
    CropTop = 44,
    CropBottom = 45,
    CropFilter = 46, // crop filter for the encoder
    CroppedWidth = 47,
    CroppedHeight = 48,
    DisplayWidth = 53,
    DisplayHeight = 54,
    QueueRow = 58, // index of the queue row the job was made from
    PlayerClip = 67,
    FfmpegCrop = 68,      // crop options for the "ffmpeg" family
    Length = 70,          // "Length": h:mm:ss, with the time saver "sped-up(normal)"
    DeviceCaps = 71,      // "Device": device name in capitals
    ResolutionShown = 72, // "Resolution": copy of column 10
    Status = 73,          // "Status"
    Started = 74,         // "Started": "HH:NN:SS  "
    Finished = 75,        // "Finished": end time or the part label
    OutputPath = 76,      // "Output": the output's path once the job finished and it passed
                          // its check; empty before and for a job that made no file
    ColumnCount = 79
};
} // namespace J

} // namespace kestrova

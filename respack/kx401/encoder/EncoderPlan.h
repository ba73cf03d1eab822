#pragma once

#include "base/SdrConversion.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova::encoder {

// One stream of the main input, as ffprobe lists it.
struct StreamInfo {
    int index = 0;
    std::string type;  // "video", "audio", "subtitle", ...
    std::string codec; // FFmpeg codec name
    long id = -1;      // the container's own id (PID in MPEG-TS, stream id in MPEG-PS), or -1
    bool attachedPicture = false;    // cover art, not a picture stream
    std::optional<double> startTime; // seconds: the first timestamp of the stream
};

// What a probe of the main input found (first video and first audio stream).
struct SourceInfo {
    bool probed = false; // the input was read successfully
    bool hasAudio = false;
    std::string videoCodec; // FFmpeg codec names: "h264", "mpeg2video", ...
    std::string audioCodec; // "aac", "mp2", ...
    int audioChannels = 0;
    long audioBitRate = 0; // bit/s, 0 when unknown

    // Filled for a file read by ffprobe (not for discs, devices or unprobed inputs).
    bool regularFile = false;
    std::string formatName; // ffprobe's format_name: "mpegts", "avi", "mov,mp4,m4a,3gp,3g2,mj2"
    std::optional<double> startTime; // seconds: the file's start, the earliest stream's
    std::string baseRate;            // r_frame_rate of the picture: "25/1"
    std::string averageRate;         // avg_frame_rate of the picture
    long width = 0;                  // the picture as stored; 0 when not known
    long height = 0;
    int rotation = 0; // degrees the picture is turned when shown (side data), 0 when none
    colour::PictureColour colour; // of the picture
    // Dolby Vision (its configuration record): the profile, and which standard picture its base
    // layer is (dv_bl_signal_compatibility_id: 0 none, 1 HDR10, 2 SDR, 4 HLG, 6 Blu-ray HDR10);
    // -1 for a picture without.
    int dolbyVisionProfile = -1;
    int dolbyVisionBase = -1;
    double sampleAspect = 0; // the width of a stored pixel against its height; 0 when not known
    std::vector<StreamInfo> streams;
    std::vector<double> chapterStarts; // seconds, in chapter order
    std::vector<double> chapterEnds;

    // A probed input known only by its first streams.
    static SourceInfo basic(bool hasAudio, std::string videoCodec, std::string audioCodec,
                            int audioChannels, long audioBitRate)
    {
        SourceInfo s;
        s.probed = true;
        s.hasAudio = hasAudio;
        s.videoCodec = std::move(videoCodec);
        s.audioCodec = std::move(audioCodec);
        s.audioChannels = audioChannels;
        s.audioBitRate = audioBitRate;
        return s;
    }
};

enum class Route {
    Refuse, // the conversion cannot be done here: say why and write nothing
    Direct, // the engine does everything itself
    Piped   // the engine writes video + PCM into a pipe; FFmpeg encodes the audio and muxes
};

struct Plan {
    Route route = Route::Direct;
    std::string refusal; // the reason, for Route::Refuse

    // Arguments for the engine and for FFmpeg, without the program name. In the piped route
    // the engine writes to kPipeWritePath and FFmpeg reads kPipeReadUrl; both are fd 3 of
    // the child.
    std::vector<std::string> engineArgs;
    std::vector<std::string> ffmpegArgs;

    // The source as FFmpeg decodes it: when not empty, FFmpeg runs with these arguments and
    // writes the source's picture (upright, deinterlaced where a frame is interlaced, at one
    // constant rate) and sound into a pipe that the engine reads as its input ("-").
    std::vector<std::string> decoderArgs;
    // What FFmpeg reads: the source, its picture stream and where reading starts (seconds).
    std::string decodedSource;
    int decodedStream = -1;
    double decodedStart = 0;

    std::string output;             // the file the conversion must produce
    bool firstPass = false;         // pass 1 of two: only the video statistics matter
    bool needsSource = false;       // decisions depend on what the input holds
    std::vector<std::string> notes; // lines to tell the user before the run
};

inline constexpr const char* kPipeWritePath = "/proc/self/fd/3";
inline constexpr const char* kPipeReadUrl = "pipe:3";

// True when the decisions for this command line depend on the input's streams: every file
// input (it is read through FFmpeg), and stream copies.
bool needsSourceProbe(const std::vector<std::string>& args);

// Decides how to carry out an engine command line. `source` is only read when
// needsSourceProbe() said so (an unprobed source leaves the engine to find out).
Plan makePlan(const std::vector<std::string>& args, const SourceInfo& source);

// The filter text that brings the source's picture to BT.709 standard range on its way to
// the engine ("" for a standard-range picture): placed after deinterlacing, the rate and any
// cropping and scaling, so that it works on the frames kept at the size they are kept.
std::string colourFilters(const SourceInfo& source);

// Why the source's picture cannot be converted here, or "" when it can.
std::string colourRefusal(const SourceInfo& source);

// The value of a ratio ("16:9", "16/9") or number ("1.7778"); 0 when it is neither or not
// positive.
double ratioValue(const std::string& text);

// The input the command line converts (its first positional argument), or "".
std::string mainInput(const std::vector<std::string>& args);

} // namespace kestrova::encoder

#pragma once

#include <string>
#include <vector>

namespace kestrova::encoder {

// What a probe of the main input found (first video and first audio stream).
struct SourceInfo {
    bool probed = false; // the input was read successfully
    bool hasAudio = false;
    std::string videoCodec; // FFmpeg codec names: "h264", "mpeg2video", ...
    std::string audioCodec; // "aac", "mp2", ...
    int audioChannels = 0;
    long audioBitRate = 0; // bit/s, 0 when unknown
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

    std::string output;             // the file the conversion must produce
    bool firstPass = false;         // pass 1 of two: only the video statistics matter
    bool needsSource = false;       // decisions depend on what the input holds
    std::vector<std::string> notes; // lines to tell the user before the run
};

inline constexpr const char* kPipeWritePath = "/proc/self/fd/3";
inline constexpr const char* kPipeReadUrl = "pipe:3";

// True when the decisions for this command line depend on the input's streams (stream copies).
bool needsSourceProbe(const std::vector<std::string>& args);

// Decides how to carry out an engine command line. `source` is only read when
// needsSourceProbe() said so (an unprobed source leaves the engine to find out).
Plan makePlan(const std::vector<std::string>& args, const SourceInfo& source);

// The input the command line converts (its first positional argument), or "".
std::string mainInput(const std::vector<std::string>& args);

} // namespace kestrova::encoder

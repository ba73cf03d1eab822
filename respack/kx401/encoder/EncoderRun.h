#pragma once

#include "EncoderPlan.h"

#include <string>
#include <vector>

namespace kestrova::encoder {

// Where the engines live; each may be replaced through an environment variable.
struct Engines {
    std::string mencoder;
    std::string ffmpeg;
    std::string ffprobe;
    static Engines fromEnvironment();
};

// Points MPLAYER_HOME at the folder "mplayer" beside the encoder's own program file (the
// engine folder's, which also holds the subtitle font), whatever it was: MEncoder then reads
// its settings from there, never from the user's ~/.mplayer, where one broken line would fail
// every conversion.
void useOwnEngineSettings();

// Installs the interrupt handling of the encoder: SIGINT and SIGTERM are noted, never fatal,
// and SIGPIPE is ignored (a closed console must not end a conversion half-way).
void installSignalHandling();
bool interruptRequested();

// Reads the main input's streams with ffprobe. Returns an unprobed SourceInfo when the input
// cannot be read (the engine then reports the problem itself).
SourceInfo probeSource(const Engines& engines, const std::string& input);

// Number of streams ffprobe finds in a file, or -1 when ffprobe cannot run.
int countStreams(const Engines& engines, const std::string& path);

// Picture frames FFmpeg decodes from stream `stream` of `input` in the ten seconds from `start`
// on: 0 when there is none to decode, -1 when that cannot be told.
int pictureFrames(const Engines& engines, const std::string& input, int stream, double start);

// Carries out the plan, forwarding the children's output to stdout line by line, and returns
// the exit status of the encoder.
int runPlan(const Engines& engines, const Plan& plan);

// Prints a message of the encoder itself (to stderr, on a line of its own).
void say(const std::string& message);

} // namespace kestrova::encoder

#pragma once

#include <string>
#include <vector>

namespace kestrova::ffmpeg {

// Rewrites the few option spellings of older FFmpeg releases that the conversion-format table
// still uses and that today's FFmpeg reads differently or refuses. Every other argument is
// passed on unchanged and in its order. `args` excludes the program name.
std::vector<std::string> MendLegacyArguments(std::vector<std::string> args);

// A command that encodes video ("-vcodec" or "-c:v" with an encoder) gets its interlaced frames
// deinterlaced: "yadif=deint=interlaced" leaves progressive frames untouched. It goes in front
// of the command's "-vf" chain, or as a chain of its own before the output name; a command
// that deinterlaces already, or builds a filter graph of its own, is left as it is.
std::vector<std::string> DeinterlaceInterlacedFrames(std::vector<std::string> args);

} // namespace kestrova::ffmpeg

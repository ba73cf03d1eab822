#pragma once

#include <string>
#include <vector>

namespace kestrova::ffmpeg {

// Rewrites the few option spellings of older FFmpeg releases that the conversion-format table
// still uses and that today's FFmpeg reads differently or refuses. Every other argument is
// passed on unchanged and in its order. `args` excludes the program name.
std::vector<std::string> MendLegacyArguments(std::vector<std::string> args);

} // namespace kestrova::ffmpeg

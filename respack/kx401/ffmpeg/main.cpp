// "ffmpeg.exe" / "ffmpeg2.exe" of the engine folder: Debian's FFmpeg, run with the given
// arguments after the legacy spellings of the format table were mended, interlaced frames of
// an encoded picture are deinterlaced and a PSP file of a source without sound got a silent
// track. The launcher replaces itself with FFmpeg (execv), so signals, output and exit status
// are FFmpeg's own.
#include "LegacyArguments.h"
#include "ToolSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string EnvironmentOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Whether FFprobe finds a sound stream in the file. A file it cannot read counts as one with
// sound: FFmpeg then reports the problem itself.
bool HasSound(const std::string& input)
{
    std::string error;
    const auto info = input.empty() ? std::nullopt : kestrova::tools::Probe(input, error);
    return !info || info->count("audio") > 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string engine = EnvironmentOr("KESTROVA_FFMPEG", "/usr/bin/ffmpeg");

    auto args = kestrova::ffmpeg::DeinterlaceInterlacedFrames(kestrova::ffmpeg::MendLegacyArguments(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0))));
    if (kestrova::ffmpeg::WritesPspFile(args) && !HasSound(kestrova::ffmpeg::FirstInput(args)))
        args = kestrova::ffmpeg::WithSilentTrack(std::move(args));

    std::vector<char*> execArgs;
    execArgs.reserve(args.size() + 2);
    execArgs.push_back(const_cast<char*>(engine.c_str()));
    for (const std::string& arg : args)
        execArgs.push_back(const_cast<char*>(arg.c_str()));
    execArgs.push_back(nullptr);

    execv(engine.c_str(), execArgs.data());
    const int error = errno;
    std::fprintf(stderr, "%s: cannot run FFmpeg \"%s\": %s\n", argc > 0 ? argv[0] : "ffmpeg.exe",
                 engine.c_str(), std::strerror(error));
    return error == ENOENT ? 127 : 126;
}

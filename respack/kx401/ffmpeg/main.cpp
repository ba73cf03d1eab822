// "ffmpeg.exe" / "ffmpeg2.exe" of the engine folder: Debian's FFmpeg, run with the given
// arguments after the legacy spellings of the format table were mended, interlaced frames of
// an encoded picture are deinterlaced, an HDR picture is tone-mapped, every encoded picture is
// tagged BT.709 standard range and a PSP file of a source without sound got a silent track.
// The launcher replaces itself with FFmpeg (execv), so signals, output and exit status are
// FFmpeg's own.
#include "LegacyArguments.h"
#include "ToolSupport.h"
#include "base/SdrConversion.h"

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

// What FFprobe finds in the file. A file it cannot read counts as one with sound and a
// standard picture: FFmpeg then reports the problem itself.
std::optional<kestrova::tools::MediaInfo> ProbeInput(const std::string& input)
{
    std::string error;
    return input.empty() ? std::nullopt : kestrova::tools::Probe(input, error);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string engine = EnvironmentOr("KESTROVA_FFMPEG", "/usr/bin/ffmpeg");

    auto args = kestrova::ffmpeg::DeinterlaceInterlacedFrames(kestrova::ffmpeg::MendLegacyArguments(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0))));
    // Only a command that encodes a picture or writes a PSP file depends on what the source
    // holds; every other run (border detection's frames, pictures) starts FFmpeg straight away.
    const bool encodes = kestrova::ffmpeg::EncodesPicture(args);
    const bool psp = kestrova::ffmpeg::WritesPspFile(args);
    const auto source =
        encodes || psp ? ProbeInput(kestrova::ffmpeg::FirstInput(args)) : std::nullopt;
    const kestrova::tools::StreamInfo* picture = source ? source->first("video") : nullptr;
    if (picture && picture->dolbyVisionProfile >= 0 && picture->dolbyVisionBase == 0 && encodes) {
        // Profile 5: only a Dolby Vision decoder turns its picture into colours.
        std::fprintf(stderr,
                     "%s: the source is Dolby Vision profile %d without a standard base picture: "
                     "its colours can be shown only by a Dolby Vision player, and it cannot be "
                     "converted here\n",
                     argc > 0 ? argv[0] : "ffmpeg.exe", picture->dolbyVisionProfile);
        return 1;
    }
    if (picture && encodes) {
        const std::string toSdr = kestrova::colour::ToSdrFilters(
            {picture->transfer, picture->primaries, picture->matrix, picture->range});
        const bool deep = !picture->pixelFormat.empty() && picture->pixelFormat != "yuv420p" &&
                          picture->pixelFormat != "yuvj420p";
        args = kestrova::ffmpeg::ToStandardRange(std::move(args), toSdr, deep);
    }
    if (psp && source && source->count("audio") == 0)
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

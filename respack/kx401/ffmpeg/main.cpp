// "ffmpeg.exe" / "ffmpeg2.exe" of the engine folder: Debian's FFmpeg, run with the given
// arguments after the legacy spellings of the format table were mended and interlaced frames
// of an encoded picture are deinterlaced. The launcher
// replaces itself with FFmpeg (execv), so signals, output and exit status are FFmpeg's own.
#include "LegacyArguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    const char* configured = std::getenv("KESTROVA_FFMPEG");
    const std::string engine = configured && *configured ? configured : "/usr/bin/ffmpeg";

    const auto args =
        kestrova::ffmpeg::DeinterlaceInterlacedFrames(kestrova::ffmpeg::MendLegacyArguments(
            std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0))));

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

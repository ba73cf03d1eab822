// "ffmpeg.exe" / "ffmpeg2.exe" of the engine folder: Debian's FFmpeg, run with the given
// arguments after the legacy spellings of the format table were mended, interlaced frames of
// an encoded picture are deinterlaced and a PSP file of a source without sound got a silent
// track. The launcher replaces itself with FFmpeg (execv), so signals, output and exit status
// are FFmpeg's own.
#include "LegacyArguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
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
    const std::string probe = EnvironmentOr("KESTROVA_FFPROBE", "/usr/bin/ffprobe");
    int out[2];
    if (input.empty() || pipe2(out, O_CLOEXEC) != 0) return true;
    const std::string url = "file:" + input;
    const char* args[] = {probe.c_str(),   "-v",           "error", "-select_streams", "a",
                          "-show_entries", "stream=index", "-of",   "csv=p=0",         url.c_str(),
                          nullptr};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) dup2(null, STDERR_FILENO);
        execv(args[0], const_cast<char* const*>(args));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    if (child < 0) return true;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 0) || !text.empty();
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

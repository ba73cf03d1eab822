/*
 * Test helpers that run external programs directly, without a shell, and inspect the media files
 * those programs produce. startProcess spawns a child whose stdout and stderr share one pipe and
 * returns the pid with the pipe's read end. finishProcess drains that pipe to end of file, reaps
 * the child and times it, and runProcess chains the two. probeMedia parses ffprobe's key=value
 * output into a MediaInfo. makeFixtures drives ffmpeg through runProcess to build synthetic clips
 * in a temporary folder, deleting the folder if any step fails.
 */
#include "EncoderTestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent's environment is copied from here so that SpawnOptions::extraEnvironment can be
// appended to it.
extern char** environ;

namespace kestrova::encoder::test {

namespace {

// Returns the fallback when the variable is unset or set to an empty string.
std::string envOr(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return (v && *v) ? v : fallback;
}

std::string ffmpegPath()
{
    return envOr("KESTROVA_FFMPEG", "/usr/bin/ffmpeg");
}
std::string ffprobePath()
{
    return envOr("KESTROVA_FFPROBE", "/usr/bin/ffprobe");
}

} // namespace

RunningProcess startProcess(const std::string& program, const std::vector<std::string>& args,
                            const SpawnOptions& options)
{
    RunningProcess proc;
    int p[2];
    // O_CLOEXEC keeps both pipe ends out of any other child spawned at the same time. This child
    // still gets the write end, because the descriptors dup2 creates do not carry close-on-exec.
    if (pipe2(p, O_CLOEXEC) != 0) return proc;
    // argv and envp hold pointers into `all` and `env`, so those vectors must stay alive and
    // unresized until posix_spawn returns. posix_spawn does not search PATH, so `program` must be
    // a path.
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), options.extraEnvironment.begin(), options.extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // stdin comes from /dev/null so a child cannot block waiting for input. stdout and stderr both
    // go to the pipe's write end, so their output is merged in arrival order.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_adddup2(&fa, p[1], 2);
    // The directory change happens only in the child; the test process keeps its own working
    // directory.
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&fa, options.workingDirectory.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Every signal disposition is reset to default and the mask is cleared, so the child does not
    // inherit signals the test process ignores or blocks.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    sigset_t all_signals, none;
    sigfillset(&all_signals);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all_signals);
    posix_spawnattr_setsigmask(&attr, &none);
    // A process group of 0 makes the child the leader of a new group whose id equals its pid, so
    // the whole group can be signalled through the negative pid.
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // The parent must close its copy of the write end; otherwise the read loop in finishProcess
    // would never see end of file.
    close(p[1]);
    if (rc != 0) {
        close(p[0]);
        return proc;
    }
    proc.pid = pid;
    proc.outputFd = p[0];
    return proc;
}

ProcessResult finishProcess(RunningProcess process)
{
    ProcessResult result;
    // A process that failed to start returns started=false and exitCode -1.
    if (process.pid < 0) return result;
    result.started = true;
    const auto start = std::chrono::steady_clock::now();
    char buf[8192];
    // Reading stops at end of file, or on an error other than EINTR. End of file arrives only when
    // every holder of the write end has closed it, so a grandchild that inherited the pipe also
    // delays the return.
    for (;;) {
        ssize_t n = read(process.outputFd, buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(process.outputFd);
    int status = 0;
    while (waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports -1 rather than a status code.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // This time runs from the first read; runProcess overwrites it with a span that also covers
    // the spawn.
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const SpawnOptions& options)
{
    const auto start = std::chrono::steady_clock::now();
    ProcessResult r = finishProcess(startProcess(program, args, options));
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

MediaInfo probeMedia(const std::string& path)
{
    MediaInfo info;
    // The "file:" prefix makes ffprobe treat the argument as a local path even if it contains a
    // colon.
    ProcessResult r = runProcess(
        ffprobePath(), {"-v", "error", "-show_entries",
                        "format=format_name,duration:format_tags=major_brand:stream=codec_type,"
                        "codec_name,width,height,duration",
                        "-of", "default", "file:" + path});
    if (r.exitCode != 0) return info;
    std::istringstream in(r.output);
    std::string line, section, type, codec, formatName, brand;
    int width = 0, height = 0;
    double duration = 0;
    // The default writer prints [STREAM]…[/STREAM] and [FORMAT]…[/FORMAT] blocks of key=value
    // lines, with tags written as TAG:name.
    while (std::getline(in, line)) {
        // The scratch values are reset at each section start so a stream without width or duration
        // does not inherit the previous stream's values.
        if (line == "[STREAM]" || line == "[FORMAT]") {
            section = line;
            type.clear();
            codec.clear();
            width = height = 0;
            duration = 0;
            continue;
        }
        if (line == "[/STREAM]") {
            // Only the first video stream and the first audio stream are kept; later ones are
            // skipped because the codec field is already set.
            if (type == "video" && info.videoCodec.empty()) {
                info.videoCodec = codec;
                info.width = width;
                info.height = height;
                info.videoDuration = duration;
            } else if (type == "audio" && info.audioCodec.empty()) {
                info.audioCodec = codec;
                info.audioDuration = duration;
            }
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_type") type = value;
        if (key == "codec_name") codec = value;
        // atoi and atof give 0 for non-numeric values such as "N/A", which yields the 0 meaning
        // "not told".
        if (key == "width") width = std::atoi(value.c_str());
        if (key == "height") height = std::atoi(value.c_str());
        if (key == "format_name") formatName = value;
        if (key == "duration" && section == "[FORMAT]") info.duration = std::atof(value.c_str());
        if (key == "duration" && section == "[STREAM]") duration = std::atof(value.c_str());
        if (key == "TAG:major_brand") brand = value;
    }
    info.readable = !formatName.empty();
    // The ISO-family demuxer name starts with "mov,mp4", so the major brand picks the container
    // name. For example, "qt  " gives mov, "3gp5" gives 3gp, "M4V " gives ipod, and "isom" falls
    // through to mp4.
    if (formatName.rfind("mov,mp4", 0) == 0) {
        if (brand == "qt  ")
            info.container = "mov";
        else if (brand.rfind("3gp", 0) == 0)
            info.container = "3gp";
        else if (brand.rfind("3g2", 0) == 0)
            info.container = "3g2";
        else if (brand == "MSNV")
            info.container = "psp";
        else if (brand.rfind("M4", 0) == 0)
            info.container = "ipod";
        else
            info.container = "mp4";
    } else if (formatName.find("matroska") != std::string::npos) {
        // Any name containing "matroska", such as "matroska,webm", maps to a single value.
        info.container = "matroska";
    } else {
        info.container = formatName;
    }
    return info;
}

// mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
// the template. An empty return means the folder could not be created.
std::string makeTempDir(const std::string& prefix)
{
    std::string base = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    return buf.data();
}

void removeTree(const std::string& path)
{
    std::error_code ec;
    // Errors are swallowed, and an empty path is skipped so a failed makeTempDir result never
    // reaches remove_all.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

bool fileExists(const std::string& path)
{
    // lstat counts a dangling symlink as existing, while fileSize uses stat, follows links and
    // returns -1 on failure.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

long long fileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // If the directory cannot be opened, ec is set and the list comes back empty; entry order is
    // whatever the filesystem yields.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    return names;
}

std::vector<std::string> splitBlanks(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string word;
    // Any run of whitespace separates words, so the result never contains empty strings.
    while (in >> word)
        out.push_back(word);
    return out;
}

Fixtures makeFixtures(bool withLongClip)
{
    Fixtures f;
    f.dir = makeTempDir("kestrova-encoder-test");
    if (f.dir.empty()) return f;
    // Each clip combines a 640x360 25 fps test pattern with a 440 Hz stereo sine of the given
    // length. The codec arguments come before the output path, which must be last.
    auto make = [&](const std::string& out, int seconds, std::vector<std::string> codec) {
        std::vector<std::string> args = {
            "-hide_banner",
            "-loglevel",
            "error",
            "-nostdin",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "testsrc=size=640x360:rate=25:duration=" + std::to_string(seconds),
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds),
            "-ac",
            "2",
            "-shortest"};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(out);
        return runProcess(ffmpegPath(), args).exitCode == 0;
    };
    f.h264Clip = f.dir + "/clip.mp4";
    f.mpeg2Clip = f.dir + "/clip.mpg";
    // The && chain short-circuits, so no later clip is attempted after a failure.
    bool ok =
        make(f.h264Clip, 3,
             {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
              "-b:a", "96k"}) &&
        make(f.mpeg2Clip, 3,
             {"-c:v", "mpeg2video", "-b:v", "1500k", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg"});
    f.silentClip = f.dir + "/silent.mp4";
    // The silent clip stream-copies only the video of the H.264 clip, so it depends on that clip
    // already existing.
    ok = ok &&
         runProcess(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
                                   f.h264Clip, "-map", "0:v", "-c", "copy", f.silentClip})
                 .exitCode == 0;
    if (ok && withLongClip) {
        f.longClip = f.dir + "/long.mp4";
        ok = make(f.longClip, 40,
                  {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                   "-b:a", "96k"});
    }
    // After a failure the folder is removed and dir is cleared as the caller's signal, although
    // the clip path fields may still hold names.
    if (!ok) {
        removeTree(f.dir);
        f.dir.clear();
    }
    return f;
}

} // namespace kestrova::encoder::test

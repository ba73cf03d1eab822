#pragma once

#include <string>
#include <vector>

namespace kestrova::encoder::test {

struct ProcessResult {
    bool started = false;
    int exitCode = -1;  // -1 when it ended on a signal
    std::string output; // stdout and stderr merged
    double seconds = 0;
};

struct SpawnOptions {
    std::string workingDirectory; // "" = the test's own
    bool ownProcessGroup = false;
    std::vector<std::string> extraEnvironment; // "NAME=value" added to the environment
};

// Starts a program directly (posix_spawn, safe from threads), output into a pipe.
struct RunningProcess {
    int pid = -1;
    int outputFd = -1;
};
RunningProcess startProcess(const std::string& program, const std::vector<std::string>& args,
                            const SpawnOptions& options = {});
// Collects the output until the process ends.
ProcessResult finishProcess(RunningProcess process);
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const SpawnOptions& options = {});

// What ffprobe says about a media file.
struct MediaInfo {
    bool readable = false;
    std::string container; // avi, mp4, mov, 3gp, 3g2, psp, ipod, matroska, mpeg, asf, flv, mp3, ...
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    double duration = 0;
    double videoDuration = 0; // of the first picture and sound streams; 0 when not told
    double audioDuration = 0;
};
MediaInfo probeMedia(const std::string& path);

// Test clips, made with FFmpeg once per folder.
struct Fixtures {
    std::string dir;
    std::string h264Clip;   // 3 s, 640x360 H.264 + stereo AAC, .mp4
    std::string mpeg2Clip;  // 3 s, 640x360 MPEG-2 + MP2, .mpg
    std::string silentClip; // 3 s, 640x360 H.264 without sound, .mp4 (a camera or screen clip)
    std::string longClip;   // 40 s, 640x360 H.264 + stereo AAC, .mp4
};
// Makes the clips in a fresh temporary folder. Returns an empty dir on failure.
Fixtures makeFixtures(bool withLongClip);

std::string makeTempDir(const std::string& prefix);
void removeTree(const std::string& path);
bool fileExists(const std::string& path);
long long fileSize(const std::string& path);
std::vector<std::string> listDir(const std::string& dir);
std::vector<std::string> splitBlanks(const std::string& text);

} // namespace kestrova::encoder::test

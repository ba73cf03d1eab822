#pragma once

// Shared pieces of the engine-folder programs that drive Debian's FFmpeg: starting a child
// from an argument vector (never through a shell), passing interrupts on to it, reading
// ffprobe's answer, and writing a result next to its target so that it appears only whole.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kestrova::tools {

// The engines: KESTROVA_FFMPEG / KESTROVA_FFPROBE when set, else Debian's binaries.
std::string FfmpegPath();
std::string FfprobePath();

// A path as FFmpeg must be given it so that it is read as a file whatever it looks like
// (a leading "-", or a "name:" prefix that would otherwise select a protocol).
std::string AsFileUrl(const std::string& path);

// SIGINT, SIGTERM and SIGHUP no longer end the program at once: the signal is remembered
// and passed on to the running child, and the program ends after cleaning up.
void InstallInterruptHandling();
// The interrupt received so far, or 0.
int PendingInterrupt();
// Ends the program by `signal` with its default action, as if it had not been caught.
[[noreturn]] void EndByInterrupt(int signal);

enum class Stream { Inherit, Capture, Discard };

struct RunResult {
    bool started = false;
    int exitCode = -1;  // when the child exited
    int signal = 0;     // when a signal ended it
    std::string output; // standard output, when captured
    std::string error;  // why the child could not be started
    bool ok() const { return started && signal == 0 && exitCode == 0; }
};

// Runs argv[0] with the arguments argv[1..], waits for it and returns how it ended. The child
// keeps the process group, gets default signal handling and no standard input.
RunResult Run(const std::vector<std::string>& argv, Stream out = Stream::Inherit,
              Stream err = Stream::Inherit);

struct StreamInfo {
    std::string type;  // "video", "audio", "subtitle", "data", ...
    std::string codec; // codec_name
    std::string tag;   // codec_tag_string, e.g. "XVID"
    // A picture's colour, as ffprobe names it ("" when not told), and its pixel format.
    std::string transfer, primaries, matrix, range, pixelFormat;
    int dolbyVisionProfile = -1; // of a Dolby Vision picture, else -1
    int dolbyVisionBase = -1;    // its base layer's compatibility id: 0 none, 1 HDR10, 4 HLG ...
};

struct ChapterInfo {
    double start = 0;
    double end = 0;
    std::string title;
};

struct MediaInfo {
    std::string formatName; // e.g. "mov,mp4,m4a,3gp,3g2,mj2" or "avi"
    double duration = 0;    // seconds, 0 when unknown
    std::vector<StreamInfo> streams;
    std::vector<ChapterInfo> chapters;

    int count(std::string_view type) const;
    const StreamInfo* first(std::string_view type) const;
};

// Reads ffprobe's "flat" output (-of flat) of format, stream and chapter entries.
MediaInfo ParseFlatProbe(std::string_view text);

// Runs ffprobe on `path`. Without a value, `error` says why the file could not be read.
std::optional<MediaInfo> Probe(const std::string& path, std::string& error);

// A result file being written in the folder of its target under a hidden temporary name.
// It replaces the target only by Commit (one rename); until then, and whenever it is
// destroyed uncommitted, the target is untouched and the temporary file is removed.
class PendingOutput {
public:
    // `suffix` ends the temporary name (e.g. ".mp4"). Without a value, `error` says why.
    static std::optional<PendingOutput> Create(const std::string& target, const std::string& suffix,
                                               std::string& error);
    PendingOutput(PendingOutput&& other) noexcept;
    PendingOutput& operator=(PendingOutput&&) = delete;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput();

    const std::string& path() const { return m_path; }
    // Flushes the file to disk, gives it `mode` and renames it onto the target.
    bool Commit(mode_t mode, std::string& error);
    // Removes the temporary file now.
    void Discard();

private:
    PendingOutput(std::string path, std::string target);
    std::string m_path;
    std::string m_target;
};

// The permission bits a new file gets under the current umask.
mode_t NewFileMode();

// Everything needed to remux into a target with FFmpeg.
struct RemuxPlan {
    std::string tool;                    // program name for messages, e.g. "mp4box.exe"
    std::string target;                  // the result's final path
    std::string suffix;                  // ending of the temporary name
    std::vector<std::string> ffmpegArgs; // the arguments before the output file
    mode_t mode = 0644;                  // permission bits of the result
    // Says what is wrong with the written file, or returns an empty text when it is good.
    std::function<std::string(const std::string& written)> check;
};

// Runs FFmpeg into a temporary file beside the target, checks the result and renames it onto
// the target. Returns the exit status: 0 when the target holds the checked result, 1
// otherwise (the target then is as it was). Messages go to standard error.
int RunRemux(const RemuxPlan& plan);

// The frame of every tool's main(): interrupts are handled, `body` runs with the arguments
// (without the program name), and when it failed because of an interrupt - all its temporary
// files being gone by then - the program ends by that signal.
int RunTool(int argc, char** argv, int (*body)(const std::vector<std::string>& args));

// "tool: message" on standard error.
void Complain(const std::string& tool, const std::string& message);

} // namespace kestrova::tools

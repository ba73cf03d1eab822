// "fuzemux.exe <input> <output>": the remux for the "fuse" family of portable players, which
// read AVI files only in the plain layout of the original format. The first video track and
// the first audio track are copied unchanged, packets interleaved in time order, into one RIFF
// chunk with a legacy index (idx1) and no OpenDML structures (those appear only when a file
// outgrows the 1 GiB of one RIFF chunk, which such players do not play anyway).
#include "MediaFiles.h"
#include "ToolSupport.h"

#include <cstdio>
#include <set>

namespace {

using namespace kestrova::tools;

constexpr const char* kTool = "fuzemux.exe";

// Beyond this size FFmpeg continues the file in OpenDML "AVIX" chunks.
constexpr std::uint64_t kOneRiffChunk = 1000ull * 1000 * 1000;

struct Expected {
    std::string video;
    std::string audio; // empty without audio
};

std::string CheckAvi(const std::string& written, const Expected& expected)
{
    std::string probeError;
    const std::optional<MediaInfo> result = Probe(written, probeError);
    if (!result) return "FFmpeg cannot read it back";
    const StreamInfo* video = result->first("video");
    if (result->formatName != "avi" || !video || video->codec != expected.video)
        return "the video track did not arrive";
    const StreamInfo* audio = result->first("audio");
    if (!expected.audio.empty() && (!audio || audio->codec != expected.audio))
        return "the audio track did not arrive";

    const AviLayout layout = ReadAviLayout(written);
    if (!layout.readable) return "its AVI structure is broken";
    if (layout.size < kOneRiffChunk && (layout.riffChunks != 1 || layout.openDml))
        return "it has OpenDML structures";
    if (layout.riffChunks == 1 && !layout.hasIndex) return "it has no index";
    return {};
}

int Body(const std::vector<std::string>& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s <input AVI file> <output AVI file>\n", kTool);
        return 2;
    }
    const std::string& input = args[0];
    const std::string& target = args[1];

    std::string error;
    const std::optional<MediaInfo> source = Probe(input, error);
    if (!source) {
        if (!PendingInterrupt()) Complain(kTool, error);
        return 1;
    }
    const StreamInfo* video = source->first("video");
    if (!video) {
        Complain(kTool, "\"" + input + "\" holds no video track");
        return 1;
    }
    const StreamInfo* audio = source->first("audio");
    Expected expected{video->codec, audio ? audio->codec : std::string()};

    std::vector<std::string> ffmpegArgs{
        "-nostdin", "-hide_banner", "-v",   "error",  "-y", "-i",  AsFileUrl(input),
        "-map",     "0:v:0",        "-map", "0:a:0?", "-c", "copy"};
    // These players know MPEG-4 video by the Xvid and DivX tags; an encoder that wrote the
    // generic "FMP4" (or none) gets the Xvid tag, which names the same bitstream.
    static const std::set<std::string> kKnownMpeg4Tags{"XVID", "xvid", "DIVX", "divx", "DX50"};
    if (video->codec == "mpeg4" && !kKnownMpeg4Tags.count(video->tag))
        ffmpegArgs.insert(ffmpegArgs.end(), {"-tag:v", "XVID"});
    // H.264 from an MP4-style input needs start codes and its AVI tag ("avc1" is MP4's).
    static const std::set<std::string> kKnownH264Tags{"H264", "h264", "X264", "x264"};
    if (video->codec == "h264") {
        ffmpegArgs.insert(ffmpegArgs.end(), {"-bsf:v", "h264_mp4toannexb"});
        if (!kKnownH264Tags.count(video->tag))
            ffmpegArgs.insert(ffmpegArgs.end(), {"-tag:v", "H264"});
    }
    ffmpegArgs.insert(ffmpegArgs.end(), {"-f", "avi"});

    RemuxPlan plan;
    plan.tool = kTool;
    plan.target = target;
    plan.suffix = ".avi";
    plan.ffmpegArgs = std::move(ffmpegArgs);
    plan.mode = NewFileMode();
    plan.check = [&expected](const std::string& written) { return CheckAvi(written, expected); };
    return RunRemux(plan);
}

} // namespace

int main(int argc, char** argv)
{
    return RunTool(argc, argv, Body);
}

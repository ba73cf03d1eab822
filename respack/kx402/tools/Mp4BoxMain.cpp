// "mp4box.exe -add <input> <output>": the compatibility fix of the custom "mp4x" extension.
// The tracks of the input are copied unchanged into a new MP4 file at the output path, with
// the standard ISO brand and the index in front of the media data, which every player reads.
// A file already at the output path is replaced; when the input cannot be read or the result
// is not a good MP4 file, nothing is written.
#include "MediaFiles.h"
#include "ToolSupport.h"

#include <cstdio>

namespace {

using namespace kestrova::tools;

constexpr const char* kTool = "mp4box.exe";

int Body(const std::vector<std::string>& args)
{
    if (args.size() != 3 || args[0] != "-add") {
        std::fprintf(stderr, "usage: %s -add <input file> <output MP4 file>\n", kTool);
        return 2;
    }
    const std::string& input = args[1];
    const std::string& target = args[2];

    std::string error;
    const std::optional<MediaInfo> source = Probe(input, error);
    if (!source) {
        if (!PendingInterrupt()) Complain(kTool, error);
        return 1;
    }

    // Video and audio tracks (cover art included) and text subtitles go into the new file.
    // Chapters are carried as chapters; data tracks (old chapter text tracks, time codes)
    // are left out, since not every player copes with them.
    std::vector<std::string> ffmpegArgs{"-nostdin", "-hide_banner",  "-v", "error", "-y",
                                        "-i",       AsFileUrl(input)};
    int tracks = 0;
    for (std::size_t i = 0; i < source->streams.size(); ++i) {
        const StreamInfo& stream = source->streams[i];
        const bool wanted = stream.type == "video" || stream.type == "audio" ||
                            (stream.type == "subtitle" && stream.codec == "mov_text");
        if (!wanted) continue;
        ffmpegArgs.insert(ffmpegArgs.end(), {"-map", "0:" + std::to_string(i)});
        ++tracks;
    }
    if (tracks == 0) {
        Complain(kTool, "\"" + input + "\" holds no video or audio track");
        return 1;
    }
    ffmpegArgs.insert(ffmpegArgs.end(), {"-map_metadata", "0", "-map_chapters", "0", "-c", "copy",
                                         "-movflags", "+faststart", "-f", "mp4"});

    RemuxPlan plan;
    plan.tool = kTool;
    plan.target = target;
    plan.suffix = ".mp4";
    plan.ffmpegArgs = std::move(ffmpegArgs);
    plan.mode = NewFileMode();
    plan.check = [tracks](const std::string& written) -> std::string {
        std::string probeError;
        const std::optional<MediaInfo> result = Probe(written, probeError);
        if (!result) return "FFmpeg cannot read it back";
        const int copied =
            result->count("video") + result->count("audio") + result->count("subtitle");
        if (copied != tracks) {
            return std::to_string(copied) + " of " + std::to_string(tracks) + " tracks arrived";
        }
        const Mp4Layout layout = ReadMp4Layout(written);
        if (!layout.readable) return "its MP4 structure is broken";
        if (!layout.moovFirst) return "its index is not in front of the media data";
        return {};
    };
    return RunRemux(plan);
}

} // namespace

int main(int argc, char** argv)
{
    return RunTool(argc, argv, Body);
}

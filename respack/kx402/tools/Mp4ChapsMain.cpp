// "mp4chaps.exe -i -Q <file>" and "mp4chaps.exe -e <seconds> -Q <file>": chapter marks for an
// MP4 file, rewritten in place. "-i" imports the chapters file that Kestrova writes next to the
// file (see Chapters.h); "-e" puts a mark every so many seconds; "-Q" keeps the tool quiet when
// all goes well. Existing chapters are replaced. The file is rewritten into a temporary file
// beside it, with the same flavour (brand; PSP files are refused) and layout, and renamed over it
// only when the new file holds every track and the chapters; otherwise the file stays as it was.
#include "Chapters.h"
#include "MediaFiles.h"
#include "ToolSupport.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace kestrova::tools;

constexpr const char* kTool = "mp4chaps.exe";

int Usage()
{
    std::fprintf(stderr,
                 "usage: %s -i [-Q] <MP4 file>          import <name>.chapters.txt\n"
                 "       %s -e <seconds> [-Q] <MP4 file> a chapter every <seconds>\n",
                 kTool, kTool);
    return 2;
}

struct Request {
    bool import = false;
    long long everySeconds = 0;
    bool quiet = false;
    std::string file;
};

// Options first, the file last.
std::optional<Request> ParseArguments(const std::vector<std::string>& args)
{
    if (args.empty()) return std::nullopt;
    Request request;
    request.file = args.back();
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-i") {
            request.import = true;
        } else if (arg == "-Q" || arg == "-q") {
            request.quiet = true;
        } else if (arg == "-e" && i + 2 < args.size()) {
            const std::string& value = args[++i];
            char* end = nullptr;
            request.everySeconds = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || request.everySeconds <= 0 ||
                request.everySeconds > INT_MAX)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (request.file.empty() || request.import == (request.everySeconds > 0)) return std::nullopt;
    return request;
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

int Body(const std::vector<std::string>& args)
{
    const std::optional<Request> request = ParseArguments(args);
    if (!request) return Usage();

    // The real file behind a link is the one rewritten; the link stays a link.
    char* resolved = realpath(request->file.c_str(), nullptr);
    struct stat info {};
    if (!resolved || stat(resolved, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::free(resolved);
        Complain(kTool, "cannot read \"" + request->file + "\"");
        return 1;
    }
    const std::string file = resolved;
    std::free(resolved);

    std::string error;
    const std::optional<MediaInfo> media = Probe(file, error);
    const Mp4Layout layout = ReadMp4Layout(file);
    if (PendingInterrupt()) return 1;
    if (!media || !layout.readable) {
        Complain(kTool, "\"" + request->file + "\" is not an MP4 file that can be read");
        return 1;
    }
    // FFmpeg's PSP muxer writes the player's own header and no chapters at all; rewriting
    // the file as plain MP4 to get them in would lose that header, so the file stays as is.
    const std::string muxer = MuxerForBrand(layout.majorBrand);
    if (muxer == "psp") {
        Complain(kTool, "\"" + request->file +
                            "\" is a PSP file, which cannot carry chapters; "
                            "it is left as it is");
        return 1;
    }
    const auto durationMs = static_cast<std::int64_t>(std::llround(media->duration * 1000));
    if (durationMs <= 0) {
        Complain(kTool, "cannot tell how long \"" + request->file + "\" is");
        return 1;
    }

    std::vector<ChapterMark> marks;
    if (request->import) {
        std::optional<std::string> text;
        std::string chaptersFile;
        for (const std::string& candidate : ChaptersFileCandidates(request->file)) {
            text = ReadWholeFile(candidate);
            chaptersFile = candidate;
            if (text) break;
        }
        if (!text) {
            Complain(kTool, "cannot read the chapters file \"" +
                                ChaptersFileCandidates(request->file).front() + "\"");
            return 1;
        }
        std::optional<std::vector<ChapterMark>> parsed = ParseChaptersFile(*text, error);
        if (!parsed) {
            Complain(kTool, "\"" + chaptersFile + "\": " + error);
            return 1;
        }
        marks = std::move(*parsed);
    } else {
        marks = IntervalChapters(request->everySeconds, durationMs);
    }
    const std::vector<ChapterSpan> spans = ChapterSpans(std::move(marks), durationMs);
    if (spans.empty()) {
        Complain(kTool, "no chapter starts within \"" + request->file + "\"");
        return 1;
    }

    std::optional<PendingOutput> metadata = PendingOutput::Create(file, ".ffmeta", error);
    if (!metadata) {
        Complain(kTool, error);
        return 1;
    }
    if (!WriteWholeFile(metadata->path(), MetadataText(spans))) {
        Complain(kTool, "cannot write beside \"" + request->file + "\" (disk full?)");
        return 1;
    }

    // Every track but data tracks: an earlier chapter text track would otherwise stay
    // beside the new one. The brand decides the muxer (a PSP file stays a PSP file).
    std::vector<std::string> ffmpegArgs{"-nostdin",
                                        "-hide_banner",
                                        "-v",
                                        "error",
                                        "-y",
                                        "-i",
                                        AsFileUrl(file),
                                        "-f",
                                        "ffmetadata",
                                        "-i",
                                        AsFileUrl(metadata->path())};
    int tracks = 0;
    for (std::size_t i = 0; i < media->streams.size(); ++i) {
        if (media->streams[i].type == "data") continue;
        ffmpegArgs.insert(ffmpegArgs.end(), {"-map", "0:" + std::to_string(i)});
        ++tracks;
    }
    ffmpegArgs.insert(ffmpegArgs.end(), {"-map_metadata", "0", "-map_chapters", "1"});
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (TitleNeedsOption(spans[i].title)) {
            ffmpegArgs.insert(ffmpegArgs.end(),
                              {"-metadata:c:" + std::to_string(i), "title=" + spans[i].title});
        }
    }
    ffmpegArgs.insert(ffmpegArgs.end(), {"-c", "copy", "-f", muxer});
    if (muxer == "mp4" && layout.majorBrand != "isom")
        ffmpegArgs.insert(ffmpegArgs.end(), {"-brand", layout.majorBrand});
    if (layout.moovFirst) ffmpegArgs.insert(ffmpegArgs.end(), {"-movflags", "+faststart"});

    RemuxPlan plan;
    plan.tool = kTool;
    plan.target = file;
    plan.suffix = ".mp4";
    plan.ffmpegArgs = std::move(ffmpegArgs);
    plan.mode = info.st_mode & 07777;
    plan.check = [&spans, tracks](const std::string& written) -> std::string {
        std::string probeError;
        const std::optional<MediaInfo> result = Probe(written, probeError);
        if (!result) return "FFmpeg cannot read it back";
        if (static_cast<int>(result->streams.size()) - result->count("data") != tracks)
            return "not every track arrived";
        if (result->chapters.size() != spans.size()) return "not every chapter arrived";
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const ChapterInfo& chapter = result->chapters[i];
            if (chapter.title != spans[i].title ||
                std::abs(chapter.start * 1000 - static_cast<double>(spans[i].startMs)) > 50)
                return "chapter " + std::to_string(i + 1) + " did not arrive as asked";
        }
        if (!ReadMp4Layout(written).readable) return "its MP4 structure is broken";
        return {};
    };
    const int status = RunRemux(plan);
    if (status == 0 && !request->quiet) {
        std::printf("%zu chapters written to \"%s\"\n", spans.size(), request->file.c_str());
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    return RunTool(argc, argv, Body);
}

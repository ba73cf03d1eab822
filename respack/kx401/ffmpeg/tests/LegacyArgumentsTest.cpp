// The launcher's mending of legacy option spellings, and the three FFmpeg rows of the format
// table converting a clip through the launcher as Kestrova composes the command.
#include "LegacyArguments.h"
#include "MediaFiles.h"
#include "ToolTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace kestrova::ffmpeg {
namespace {

using namespace kestrova::tools;
using namespace kestrova::tools::testing;

// Splits on runs of whitespace through stream extraction, so empty or all-blank text yields no
// words and quotes get no special treatment: a template word holding a space would come out as two
// words.
std::vector<std::string> Split(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Taken together, the cases show the mending rules. A bare whole number after "-b" up to 99999
// gains "k", while 100000 and up stays bit/s. Only the exact word "xvid" after "-vcodec" becomes
// "libxvid". A word after "-i" is a file name, never an option. "-deinterlace" becomes "-vf
// yadif", or is put in front of an existing chain. "-sameq" becomes "-q:v 2", "-loop_input"
// becomes "-loop 1", and a "-t" after the output name moves in front of it.
TEST(LegacyArguments, MendsOnlyTheOldSpellings)
{
    // Each case is a label, the arguments handed in, and the arguments that must come back.
    const struct {
        const char* name;
        std::vector<std::string> args, expected;
    } cases[] = {
        {"kbit/s number", {"-b", "800"}, {"-b", "800k"}},
        {"largest kbit/s number", {"-b", "99999"}, {"-b", "99999k"}},
        {"bit/s number", {"-b", "100000"}, {"-b", "100000"}},
        {"with unit", {"-b", "800k"}, {"-b", "800k"}},
        {"not a plain number", {"-b", "8.5"}, {"-b", "8.5"}},
        {"negative", {"-b", "-800"}, {"-b", "-800"}},
        {"empty value", {"-b", ""}, {"-b", ""}},
        {"no value", {"-y", "-b"}, {"-y", "-b"}},
        {"new spellings",
         {"-b:v", "800", "-ab", "128", "-bt", "768"},
         {"-b:v", "800", "-ab", "128", "-bt", "768"}},
        {"each -b", {"-b", "800", "-b", "900"}, {"-b", "800k", "-b", "900k"}},
        {"Xvid", {"-vcodec", "xvid"}, {"-vcodec", "libxvid"}},
        {"Xvid already new", {"-vcodec", "libxvid"}, {"-vcodec", "libxvid"}},
        {"other codec options",
         {"-acodec", "xvid", "-c:v", "xvid", "-vcodec", "XVID"},
         {"-acodec", "xvid", "-c:v", "xvid", "-vcodec", "XVID"}},
        {"input names are not options",
         {"-i", "-b", "800", "-i", "-vcodec", "xvid"},
         {"-i", "-b", "800", "-i", "-vcodec", "xvid"}},
        {"output name after -b", {"-b", "800", "800"}, {"-b", "800k", "800"}},
        {"nothing", {}, {}},
        {"removed options",
         {"-i", "a.mkv", "-deinterlace", "-sameq", "-ac", "2", "out.avi"},
         {"-i", "a.mkv", "-vf", "yadif", "-q:v", "2", "-ac", "2", "out.avi"}},
        {"deinterlace joins the filters",
         {"-deinterlace", "-vf", "scale=320:240", "o.mp4"},
         {"-vf", "yadif,scale=320:240", "o.mp4"}},
        {"looped picture limited by -t",
         {"-loop_input", "-f", "image2", "-i", "b.jpg", "-i", "s.mp3", "out.avi", "-t", "12"},
         {"-loop", "1", "-f", "image2", "-i", "b.jpg", "-i", "s.mp3", "-t", "12", "out.avi"}},
        {"-t already in front",
         {"-i", "a.mkv", "-t", "12", "out.avi"},
         {"-i", "a.mkv", "-t", "12", "out.avi"}},
        {"whole PSP MPEG-4 row",
         {"-i",
          "in file.avi",
          "-y",
          "-f",
          "psp",
          "-vcodec",
          "xvid",
          "-b",
          "800",
          "-maxrate",
          "2500k",
          "-g",
          "250",
          "-acodec",
          "aac",
          "-ac",
          "2",
          "-ar",
          "24000",
          "-ab",
          "128k",
          "-vol",
          "256",
          "-vf",
          "scale=320:240",
          "out -b 800.MP4"},
         {"-i",
          "in file.avi",
          "-y",
          "-f",
          "psp",
          "-vcodec",
          "libxvid",
          "-b",
          "800k",
          "-maxrate",
          "2500k",
          "-g",
          "250",
          "-acodec",
          "aac",
          "-ac",
          "2",
          "-ar",
          "24000",
          "-ab",
          "128k",
          "-vol",
          "256",
          "-vf",
          "scale=320:240",
          "out -b 800.MP4"}},
    };
    // The label is streamed into the failure message, so a failing case can be told apart from the
    // others in the table.
    for (const auto& c : cases)
        EXPECT_EQ(MendLegacyArguments(c.args), c.expected) << c.name;
}

// The cases show the rule. Once a video encoder other than "copy" is named and there is no
// "-filter_complex", "yadif=deint=interlaced" is added. It becomes a "-vf" of its own just before
// the output name, or the front of the command's own chain. A chain that already holds yadif is
// left unchanged.
TEST(LegacyArguments, InterlacedFramesOfAnEncodedPictureAreDeinterlaced)
{
    const struct {
        const char* name;
        std::vector<std::string> args, expected;
    } cases[] = {
        {"a chain of its own before the output",
         {"-i", "in.ts", "-vcodec", "libx264", "-acodec", "aac", "out.mp4"},
         {"-i", "in.ts", "-vcodec", "libx264", "-acodec", "aac", "-vf", "yadif=deint=interlaced",
          "out.mp4"}},
        {"in front of the command's chain",
         {"-i", "in.ts", "-c:v", "libxvid", "-vf", "scale=320:240", "out.avi"},
         {"-i", "in.ts", "-c:v", "libxvid", "-vf", "yadif=deint=interlaced,scale=320:240",
          "out.avi"}},
        {"deinterlaced already",
         {"-i", "in.ts", "-vcodec", "mpeg4", "-vf", "yadif", "out.avi"},
         {"-i", "in.ts", "-vcodec", "mpeg4", "-vf", "yadif", "out.avi"}},
        {"a copy",
         {"-i", "in.ts", "-vcodec", "copy", "out.mp4"},
         {"-i", "in.ts", "-vcodec", "copy", "out.mp4"}},
        {"no video encoder named",
         {"-i", "in.ts", "-f", "image2", "out.jpg"},
         {"-i", "in.ts", "-f", "image2", "out.jpg"}},
        {"a filter graph",
         {"-i", "a", "-c:v", "h264", "-filter_complex", "[0]null", "o.mp4"},
         {"-i", "a", "-c:v", "h264", "-filter_complex", "[0]null", "o.mp4"}},
        {"an input named like the option",
         {"-i", "-vf", "-c:v", "h264", "o.mp4"},
         {"-i", "-vf", "-c:v", "h264", "-vf", "yadif=deint=interlaced", "o.mp4"}},
    };
    // Same table-driven check as above, with the label reported on failure.
    for (const auto& c : cases)
        EXPECT_EQ(DeinterlaceInterlacedFrames(c.args), c.expected) << c.name;
}

// ToStandardRange appends the given filters to the end of the command's chain, or makes a chain of
// its own. When the third argument is true it adds "-pix_fmt yuv420p" unless the command names a
// pixel format. It always adds the bt709/tv tags, except for a copy, which is returned untouched.
TEST(LegacyArguments, EncodedPicturesAreStandardRangeBt709)
{
    // The tone-mapping chain handed in for the HDR cases; its last step already asks for yuv420p.
    const std::string toSdr = "zscale=tin=arib-std-b67,tonemap=tonemap=mobius,format=yuv420p";
    const std::vector<std::string> tags = {"-color_primaries", "bt709", "-color_trc",   "bt709",
                                           "-colorspace",      "bt709", "-color_range", "tv"};
    // Appends the colour tags and then the output name, so in every expectation the tags sit after
    // all other options and directly before the output.
    const auto with = [&](std::vector<std::string> head, const char* output) {
        head.insert(head.end(), tags.begin(), tags.end());
        head.push_back(output);
        return head;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string filters;
        // True in the cases named for deeper sources; with true, "-pix_fmt yuv420p" is expected
        // unless the command already sets a pixel format.
        bool deep;
        std::vector<std::string> expected;
    } cases[] = {
        {"HDR: tone-mapped after the command's chain (the small picture), then tagged",
         {"-i", "in.mov", "-vcodec", "h264", "-vf", "yadif=deint=interlaced,scale=320:240",
          "o.mp4"},
         toSdr,
         true,
         with({"-i", "in.mov", "-vcodec", "h264", "-vf",
               "yadif=deint=interlaced,scale=320:240," + toSdr, "-pix_fmt", "yuv420p"},
              "o.mp4")},
        {"HDR without a chain: one of its own",
         {"-i", "in.mov", "-c:v", "libxvid", "o.mp4"},
         toSdr,
         false,
         with({"-i", "in.mov", "-c:v", "libxvid", "-vf", toSdr}, "o.mp4")},
        {"10-bit standard range: 8-bit 4:2:0, tagged",
         {"-i", "in.mp4", "-vcodec", "h264", "o.mp4"},
         "",
         true,
         with({"-i", "in.mp4", "-vcodec", "h264", "-pix_fmt", "yuv420p"}, "o.mp4")},
        {"a pixel format of the command's own stays",
         {"-i", "in.mp4", "-vcodec", "h264", "-pix_fmt", "yuv422p", "o.mp4"},
         "",
         true,
         with({"-i", "in.mp4", "-vcodec", "h264", "-pix_fmt", "yuv422p"}, "o.mp4")},
        {"a filter graph of its own: only the tags",
         {"-i", "a", "-c:v", "h264", "-filter_complex", "[0]null", "o.mp4"},
         toSdr,
         true,
         with({"-i", "a", "-c:v", "h264", "-filter_complex", "[0]null"}, "o.mp4")},
        {"a copy is left alone",
         {"-i", "in.mov", "-vcodec", "copy", "o.mp4"},
         toSdr,
         true,
         {"-i", "in.mov", "-vcodec", "copy", "o.mp4"}},
    };
    // Each case runs through ToStandardRange, and a failure is reported under the case's label.
    for (const auto& c : cases)
        EXPECT_EQ(ToStandardRange(c.args, c.filters, c.deep), c.expected) << c.name;
}

// WritesPspFile must see "-f psp" as an output format, not an input format or an input name.
// WithSilentTrack adds a silent lavfi input and "-shortest".
TEST(LegacyArguments, PspFilesOfSilentSourcesGetASilentTrack)
{
    const std::vector<std::string> psp = {"-i",      "in.mp4", "-y",      "-f",  "psp",
                                          "-vcodec", "h264",   "-acodec", "aac", "out.MP4"};
    EXPECT_TRUE(WritesPspFile(psp));
    EXPECT_EQ(FirstInput(psp), "in.mp4");
    // The generated silence is inserted right after the first input's pair, and "-shortest" is
    // inserted right before the output name. The output therefore ends when the picture does.
    EXPECT_EQ(WithSilentTrack(psp),
              (std::vector<std::string>{"-i", "in.mp4", "-f", "lavfi", "-i",
                                        "anullsrc=r=48000:cl=stereo", "-y", "-f", "psp", "-vcodec",
                                        "h264", "-acodec", "aac", "-shortest", "out.MP4"}));
    // Each of these either writes another format, reads PSP only as an input, or names no output
    // format.
    const struct {
        const char* name;
        std::vector<std::string> args;
    } others[] = {
        {"iPod file", {"-i", "in.mp4", "-y", "-f", "ipod", "out.mp4"}},
        {"an input read as PSP", {"-f", "psp", "-i", "in.mp4", "-f", "mp4", "out.mp4"}},
        {"an input named psp", {"-i", "psp", "-f", "mp4", "out.mp4"}},
        {"no output format", {"-i", "in.mp4", "out.MP4"}},
    };
    for (const auto& c : others)
        EXPECT_FALSE(WritesPspFile(c.args)) << c.name;
    // Nothing to add to without an input or an output name.
    EXPECT_EQ(WithSilentTrack({"-f", "psp", "-y"}), (std::vector<std::string>{"-f", "psp", "-y"}));
}

// The option template of a row of the format table, with Kestrova's placeholders filled.
std::string FilledTemplate(const std::string& code, std::string& extension)
{
    // If the table cannot be opened, the loop reads nothing, and the failure below reports the
    // missing row.
    std::ifstream table(KESTROVA_FORMAT_TABLE);
    for (std::string line; std::getline(table, line);) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        // Rows are tab-separated: the code is in field 0, the option template in field 2, and the
        // output extension in field 3.
        for (std::string field; std::getline(row, field, '\t');)
            fields.push_back(field);
        // Short rows and rows for other codes are skipped; the first matching row wins.
        if (fields.size() < 4 || fields[0] != code) continue;
        extension = fields[3];
        std::string text = fields[2];
        for (const auto& [placeholder, value] :
             {std::pair<std::string, std::string>{"$vbr", "800"}, {"$abr", "128"}, {"$ac", "2"}}) {
            for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;)
                text.replace(at, placeholder.size(), value);
        }
        return text;
    }
    // This is a non-fatal failure, so the caller still runs and gets an empty template with its
    // extension unchanged.
    ADD_FAILURE() << "no row " << code << " in " << KESTROVA_FORMAT_TABLE;
    return {};
}

TEST(LegacyRows, ConvertThroughTheLauncher)
{
    TempFolder folder;
    // The space in the name checks that the file name reaches FFmpeg as one argument.
    const std::string source = folder / "source clip.mp4";
    MakeClip(Clip::Yuv420Source, source);
    // A silent camera or screen recording: the PSP rows give it a silent track, the iPod row
    // none.
    const std::string silent = folder / "silent clip.mp4";
    // Copies only the video stream ("-map 0:v") without re-encoding, giving the same picture with
    // no audio track.
    ASSERT_TRUE(
        tools::Run({FfmpegPath(), "-v", "error", "-i", source, "-map", "0:v", "-c", "copy", silent},
                   Stream::Capture, Stream::Capture)
            .ok());

    // Each row holds its table code, the video codec expected in the output, and the MP4 major
    // brand expected: MSNV for the two PSP rows and "M4V " for the iPod row.
    const struct {
        const char* code;
        std::string video, brand;
    } rows[] = {
        {"h264_psp2", "h264", "MSNV"},
        {"h264_ipod2", "h264", "M4V "},
        {"mpeg4_psp", "mpeg4", "MSNV"},
    };
    // At 800 kbit/s for about 3 s, the video alone is about 2.4 Mbit, or 300 kB. The size check
    // further down only demands more than 150 kB.
    const auto check = [&](const auto& row, const std::string& input) {
        SCOPED_TRACE(std::string(row.code) + " from " + input);
        std::string extension;
        const std::string options = FilledTemplate(row.code, extension);
        const std::string output = folder / (std::string("out ") + row.code + "." + extension);
        // Audio is expected when the input has it, or when the row is a PSP row, which adds a
        // silent track.
        const bool sound = input == source || row.brand == "MSNV";

        // "ffmpeg.exe" -i "<input>" <template> <crop options> <extra options> "<output>"
        std::vector<std::string> argv{KESTROVA_FFMPEG_LAUNCHER, "-i", input};
        for (const std::string& word : Split(options))
            argv.push_back(word);
        // The scale filter follows the template, standing in for Kestrova's extra options, and the
        // output name comes last.
        argv.insert(argv.end(), {"-vf", "scale=320:240", output});
        const RunResult run = tools::Run(argv, Stream::Capture, Stream::Capture);
        ASSERT_TRUE(run.ok()) << run.output;

        std::string error;
        const std::optional<MediaInfo> info = Probe(output, error);
        ASSERT_TRUE(info) << error;
        EXPECT_NE(info->formatName.find("mp4"), std::string::npos);
        ASSERT_TRUE(info->first("video"));
        EXPECT_EQ(info->first("video")->codec, row.video);
        // ASSERT, so that reading the audio codec below never goes through a null pointer.
        ASSERT_EQ(info->first("audio") != nullptr, sound);
        if (sound) {
            EXPECT_EQ(info->first("audio")->codec, "aac");
        }
        // The silent track ends with the picture.
        EXPECT_NEAR(info->duration, 3.0, 0.2);
        // The major brand shows which MP4 muxer variant actually wrote the file.
        EXPECT_EQ(ReadMp4Layout(output).majorBrand, row.brand);
        // 800 kbit/s of video for 3 s, give or take: read as bit/s, "-b 800" would make the
        // file several times smaller.
        EXPECT_GT(std::filesystem::file_size(output), 150u * 1000) << "-b was not read as kbit/s";
    };
    // Three rows times two inputs: six conversions in all.
    for (const auto& row : rows)
        for (const std::string& input : {source, silent})
            check(row, input);
}

// A missing input makes FFmpeg fail; the launcher must pass on its exit code 1 and its message
// naming the file.
TEST(Launcher, PassesFfmpegsStatusAndReportsAMissingEngine)
{
    TempFolder folder;
    RunResult run = tools::Run(
        {KESTROVA_FFMPEG_LAUNCHER, "-v", "error", "-i", folder / "missing.mp4", folder / "out.mp4"},
        Stream::Capture, Stream::Capture);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("missing.mp4"), std::string::npos) << run.output;

    // For this scope, the engine path points at a file that does not exist; the launcher is
    // expected to exit with 127 and say it cannot run FFmpeg.
    ScopedEnvironment engine("KESTROVA_FFMPEG", folder / "no ffmpeg here");
    run = tools::Run({KESTROVA_FFMPEG_LAUNCHER, "-version"}, Stream::Capture, Stream::Capture);
    EXPECT_EQ(run.exitCode, 127);
    EXPECT_NE(run.output.find("cannot run FFmpeg"), std::string::npos) << run.output;
}

} // namespace
} // namespace kestrova::ffmpeg

// The three post-processing tools run as Kestrova runs them, on clips made at test time.
#include "MediaFiles.h"
#include "ToolTestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace kestrova::tools::testing {
namespace {

namespace fs = std::filesystem;

// Blanks, both quotes, a command substitution a shell would run, and non-ASCII letters.
const std::string kHostile = "a b 'q' \"d\" $(touch x) \xC3\xA9t\xC3\xA9";

// A text file under an ".mp4" name, so ffprobe and FFmpeg fail to read it.
const std::string kNotAVideo = "this is a text file, not a video\n";

enum class Input { Mp4, Psp, Ipod, Avi, AviFmp4, Text, Missing };

// One clip of each kind for all tests.
class Clips {
public:
    // The function-local static builds every clip once, on the first call, and keeps its folder
    // until the program exits.
    static const std::string& Path(Input kind)
    {
        static Clips clips;
        return clips.m_paths.at(kind);
    }

private:
    // m_folder is constructed before this body runs. The Missing path is given a name but never
    // written.
    Clips()
    {
        m_paths[Input::Mp4] = m_folder / "clip.mp4";
        m_paths[Input::Psp] = m_folder / "clip-psp.mp4";
        m_paths[Input::Ipod] = m_folder / "clip-ipod.mp4";
        m_paths[Input::Avi] = m_folder / "clip.avi";
        m_paths[Input::AviFmp4] = m_folder / "clip-fmp4.avi";
        m_paths[Input::Text] = m_folder / "text.mp4";
        m_paths[Input::Missing] = m_folder / "missing.mp4";
        MakeClip(Clip::Mp4H264Aac, m_paths[Input::Mp4]);
        MakeClip(Clip::PspH264Aac, m_paths[Input::Psp]);
        MakeClip(Clip::IpodH264Aac, m_paths[Input::Ipod]);
        MakeClip(Clip::AviMpeg4Mp3, m_paths[Input::Avi]);
        MakeClip(Clip::AviFmp4Mp3, m_paths[Input::AviFmp4]);
        WriteFile(m_paths[Input::Text], kNotAVideo);
    }
    TempFolder m_folder;
    std::map<Input, std::string> m_paths;
};

// Puts the clip of `kind` at `path` (nothing for Input::Missing).
void Place(Input kind, const std::string& path)
{
    // copy_file with default options fails if the destination exists, so a clip must be placed
    // before anything else is written at that path.
    if (kind != Input::Missing) fs::copy_file(Clips::Path(kind), path);
}

// Runs a tool to its end; standard output and error are captured together.
RunResult RunTool(const std::string& tool, std::vector<std::string> args)
{
    // The tool path becomes argv[0], as Run expects.
    args.insert(args.begin(), tool);
    return Run(args, Stream::Capture, Stream::Capture);
}

MediaInfo ProbeOrFail(const std::string& path)
{
    std::string error;
    std::optional<MediaInfo> info = Probe(path, error);
    // EXPECT rather than ASSERT lets the caller go on; an empty MediaInfo then makes its later
    // checks fail.
    EXPECT_TRUE(info) << error;
    return info ? *info : MediaInfo{};
}

std::string CodecOf(const MediaInfo& info, const char* type)
{
    const StreamInfo* stream = info.first(type);
    return stream ? stream->codec : "";
}

// Nothing named "x" appeared where a shell would have made it.
void ExpectNoCommandRan(const TempFolder& folder)
{
    // Checks both the test folder and the current working directory, because a shell-run "touch x"
    // would create it in either one.
    EXPECT_FALSE(Exists(folder / "x"));
    EXPECT_FALSE(Exists("x"));
}

// Only a non-empty value overrides an engine; `variable` matters only when `value` is set.
struct EngineOverride {
    const char* variable = "KESTROVA_FFPROBE";
    std::string value; // empty: as configured
};

struct Mp4BoxCase {
    const char* name;
    Input input;
    std::string output; // name in the folder
    bool outputExisted; // a file is already at the output path
    EngineOverride engine;
    int exitCode;
    std::string video, audio; // codecs of a good result
};

TEST(Mp4Box, RemuxesIntoACompatibleMp4OrLeavesNothing)
{
    const std::vector<Mp4BoxCase> cases = {
        {"H.264/AAC", Input::Mp4, "Film.mp4", false, {}, 0, "h264", "aac"},
        {"hostile output name", Input::Mp4, kHostile + ".mp4", false, {}, 0, "h264", "aac"},
        {"replaces an old output", Input::Mp4, "Film.mp4", true, {}, 0, "h264", "aac"},
        {"MPEG-4/MP3 from AVI", Input::Avi, "Film.mp4", false, {}, 0, "mpeg4", "mp3"},
        {"broken input", Input::Text, "Film.mp4", false, {}, 1, "", ""},
        {"broken input, old output stays", Input::Text, kHostile + ".mp4", true, {}, 1, "", ""},
        {"missing input", Input::Missing, "Film.mp4", false, {}, 1, "", ""},
        {"no ffprobe",
         Input::Mp4,
         "Film.mp4",
         false,
         {"KESTROVA_FFPROBE", "/nonexistent/ffprobe"},
         1,
         "",
         ""},
        {"no ffmpeg",
         Input::Mp4,
         "Film.mp4",
         true,
         {"KESTROVA_FFMPEG", "/nonexistent/ffmpeg"},
         1,
         "",
         ""},
    };
    // Every case runs in its own TempFolder, so no leftovers carry over from one case to the next.
    const auto check = [&](const Mp4BoxCase& c) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string input = folder / "temp.mp4x";
        const std::string output = folder / c.output;
        Place(c.input, input);
        if (c.outputExisted) WriteFile(output, "old output");
        // The listing is taken after the input and any old output are in place, so a failing run
        // must leave exactly these entries and nothing else.
        const std::vector<std::string> before = FolderEntries(folder.path());
        std::optional<ScopedEnvironment> engine;
        if (!c.engine.value.empty()) engine.emplace(c.engine.variable, c.engine.value);

        const RunResult run = RunTool(KESTROVA_MP4BOX, {"-add", input, output});
        // The override ends right after the tool, so ProbeOrFail below uses the configured
        // ffprobe.
        engine.reset();

        // The tool itself must start even when its engine is missing; the failure has to come from
        // the tool.
        ASSERT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        ExpectNoCommandRan(folder);
        if (c.exitCode != 0) {
            EXPECT_NE(run.output.find("mp4box.exe: "), std::string::npos) << run.output;
            // No temporary file is left behind, and an old output is still there.
            EXPECT_EQ(FolderEntries(folder.path()), before);
            if (c.outputExisted) {
                EXPECT_EQ(ReadFile(output), "old output");
            }
            return;
        }
        // Written already in sorted order: "Film.mp4" and the hostile name, which begins with "a",
        // both sort before "temp.mp4x".
        const std::vector<std::string> expected = {c.output, "temp.mp4x"};
        EXPECT_EQ(FolderEntries(folder.path()), expected);
        const MediaInfo info = ProbeOrFail(output);
        EXPECT_NE(info.formatName.find("mp4"), std::string::npos);
        EXPECT_EQ(CodecOf(info, "video"), c.video);
        EXPECT_EQ(CodecOf(info, "audio"), c.audio);
        // 3.0 is MakeClip's default length in seconds.
        EXPECT_NEAR(info.duration, 3.0, 0.2);
        const Mp4Layout layout = ReadMp4Layout(output);
        // The result has brand isom and moov before the media data, even when the input was an
        // AVI.
        EXPECT_EQ(layout.majorBrand, "isom");
        EXPECT_TRUE(layout.moovFirst);
    };
    for (const Mp4BoxCase& c : cases)
        check(c);
}

TEST(Mp4Box, RefusesOtherCommandLines)
{
    // Exit status 2 and a usage text for an empty command line, a missing output, another command,
    // or a missing "-add".
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"-add", "in.mp4"}, {"-cat", "in.mp4", "out.mp4"}, {"in.mp4", "out.mp4"}}) {
        const RunResult run = RunTool(KESTROVA_MP4BOX, args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("usage"), std::string::npos);
    }
}

struct Mp4ChapsCase {
    const char* name;
    Input input;
    std::string file;                    // name in the folder
    std::optional<std::string> chapters; // the chapters file Kestrova wrote, if any
    std::vector<std::string> options;    // before the file
    EngineOverride engine;
    int exitCode;
    std::vector<std::pair<double, std::string>> expected = {};
    std::string brand = "isom";
    bool chapteredBefore = false; // chapters were added once already
};

TEST(Mp4Chaps, WritesChaptersInPlaceOrLeavesTheFileAlone)
{
    // The time-only last line falls at 3.000 s, the clip's end, so it gives no chapter and two are
    // expected.
    const std::string kestrovaFile =
        "0:00:00.000 Chapter 1\r\n0:00:01.500 Chapter 2\r\n0:00:03.000";
    // In the literals, "\xC3\x9C" "ber" is split so that the hex escape stops at \x9C instead of
    // swallowing the hex digits "be". The hostile title ends in a backslash.
    const std::vector<Mp4ChapsCase> cases = {
        {"chapters file as Kestrova writes it",
         Input::Mp4,
         "Film.mp4",
         kestrovaFile,
         {"-i", "-Q"},
         {},
         0,
         {{0, "Chapter 1"}, {1.5, "Chapter 2"}}},
        {"hostile names and titles",
         Input::Mp4,
         kHostile + ".mp4",
         "0:00:00 Anfang \"q\" $(touch x) = ; # \\\r\n0:00:02. \xC3\x9C"
         "ber\r\n",
         {"-i", "-Q"},
         {},
         0,
         {{0, "Anfang \"q\" $(touch x) = ; # \\"},
          {2, "\xC3\x9C"
              "ber"}}},
        {"a mark every second",
         Input::Mp4,
         "Film.mp4",
         std::nullopt,
         {"-e", "1", "-Q"},
         {},
         0,
         {{0, "Chapter 1"}, {1, "Chapter 2"}, {2, "Chapter 3"}}},
        {"not quiet",
         Input::Mp4,
         "Film.mp4",
         std::nullopt,
         {"-e", "300"},
         {},
         0,
         {{0, "Chapter 1"}}},
        {"an iPod file stays one",
         Input::Ipod,
         "Film.mp4",
         std::nullopt,
         {"-e", "2", "-Q"},
         {},
         0,
         {{0, "Chapter 1"}, {2, "Chapter 2"}},
         "M4V "},
        {"a PSP file cannot carry chapters",
         Input::Psp,
         "Film.MP4",
         std::nullopt,
         {"-e", "2", "-Q"},
         {},
         1},
        {"chapters replace earlier ones",
         Input::Mp4,
         "Film.mp4",
         kestrovaFile,
         {"-i", "-Q"},
         {},
         0,
         {{0, "Chapter 1"}, {1.5, "Chapter 2"}},
         "isom",
         true},
        {"broken input", Input::Text, "Film.mp4", kestrovaFile, {"-i", "-Q"}, {}, 1},
        {"broken input, hostile name",
         Input::Text,
         kHostile + ".mp4",
         std::nullopt,
         {"-e", "1", "-Q"},
         {},
         1},
        {"missing file", Input::Missing, "Film.mp4", kestrovaFile, {"-i", "-Q"}, {}, 1},
        {"no chapters file", Input::Mp4, "Film.mp4", std::nullopt, {"-i", "-Q"}, {}, 1},
        {"unreadable chapters file",
         Input::Mp4,
         "Film.mp4",
         "0:00:00 A\r\nB\r\n",
         {"-i", "-Q"},
         {},
         1},
        {"no chapter within the file",
         Input::Mp4,
         "Film.mp4",
         "0:01:00 Late\r\n",
         {"-i", "-Q"},
         {},
         1},
        {"no ffprobe",
         Input::Mp4,
         "Film.mp4",
         std::nullopt,
         {"-e", "1", "-Q"},
         {"KESTROVA_FFPROBE", "/nonexistent/ffprobe"},
         1},
        {"no ffmpeg",
         Input::Mp4,
         "Film.mp4",
         std::nullopt,
         {"-e", "1", "-Q"},
         {"KESTROVA_FFMPEG", "/nonexistent/ffmpeg"},
         1},
        {"both -i and -e", Input::Mp4, "Film.mp4", kestrovaFile, {"-i", "-e", "5"}, {}, 2},
        {"interval 0", Input::Mp4, "Film.mp4", std::nullopt, {"-e", "0"}, {}, 2},
        {"interval not a number", Input::Mp4, "Film.mp4", std::nullopt, {"-e", "5x"}, {}, 2},
        {"neither -i nor -e", Input::Mp4, "Film.mp4", std::nullopt, {"-Q"}, {}, 2},
        {"unknown option", Input::Mp4, "Film.mp4", std::nullopt, {"-r", "-Q"}, {}, 2},
    };
    const auto check = [&](const Mp4ChapsCase& c) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder / c.file;
        Place(c.input, file);
        if (c.chapteredBefore) {
            // Adds one-second chapters first, so the real run must replace them and leave only the
            // two expected ones.
            ASSERT_EQ(RunTool(KESTROVA_MP4CHAPS, {"-e", "1", "-Q", file}).exitCode, 0);
        }
        if (c.input != Input::Missing) chmod(file.c_str(), 0640);
        if (c.chapters) {
            // The chapters file is the path up to its last dot plus ".chapters.txt", the first
            // candidate ChaptersFileCandidates gives.
            const std::string base = file.substr(0, file.rfind('.'));
            WriteFile(base + ".chapters.txt", *c.chapters);
        }
        // Taken after the chapters file is written. The file is rewritten in place, so success and
        // failure alike must leave this listing unchanged.
        const std::vector<std::string> before = FolderEntries(folder.path());
        const std::string original = ReadFile(file);
        std::optional<ScopedEnvironment> engine;
        if (!c.engine.value.empty()) engine.emplace(c.engine.variable, c.engine.value);

        std::vector<std::string> args = c.options;
        args.push_back(file);
        const RunResult run = RunTool(KESTROVA_MP4CHAPS, args);
        engine.reset();

        ASSERT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(FolderEntries(folder.path()), before);
        ExpectNoCommandRan(folder);
        if (c.exitCode != 0) {
            // Status 2 must come with a usage text; any other failure with a message prefixed by
            // the tool's name.
            EXPECT_NE(run.output.find(c.exitCode == 2 ? "usage" : "mp4chaps.exe: "),
                      std::string::npos)
                << run.output;
            EXPECT_EQ(ReadFile(file), original);
            return;
        }
        // Output is empty exactly when -Q was given: "not quiet" must print something, and quiet
        // runs nothing.
        const bool quiet = std::find(args.begin(), args.end(), "-Q") != args.end();
        EXPECT_EQ(run.output.empty(), quiet) << run.output;
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // The 07777 mask compares the setuid, setgid and sticky bits as well as the permissions.
        EXPECT_EQ(info.st_mode & 07777, 0640u);

        const MediaInfo media = ProbeOrFail(file);
        EXPECT_EQ(CodecOf(media, "video"), "h264");
        EXPECT_EQ(CodecOf(media, "audio"), "aac");
        // Exactly one video and one audio stream remain, plus at most one data stream.
        EXPECT_EQ(media.count("video") + media.count("audio"), 2);
        EXPECT_LE(media.count("data"), 1); // the chapter text track
        ASSERT_EQ(media.chapters.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(media.chapters[i].start, c.expected[i].first, 0.01);
            EXPECT_EQ(media.chapters[i].title, c.expected[i].second);
        }
        // The last chapter ends at the clip's end, about 3 s; "not quiet" with a 300 s interval
        // gives a single chapter from 0 to 3.
        EXPECT_NEAR(media.chapters.back().end, 3.0, 0.1);
        // The brand is kept, so an iPod file stays "M4V ".
        EXPECT_EQ(ReadMp4Layout(file).majorBrand, c.brand);
    };
    for (const Mp4ChapsCase& c : cases)
        check(c);
}

struct FuzeMuxCase {
    const char* name;
    Input input;
    std::string output;
    int exitCode;
    std::string video, tag, audio;
};

TEST(FuzeMux, RemuxesIntoAPlainIndexedAviOrLeavesNothing)
{
    // The generic "FMP4" tag is rewritten to "XVID", and H.264 taken from an MP4 is tagged "H264".
    const std::vector<FuzeMuxCase> cases = {
        {"MPEG-4/MP3", Input::Avi, "Film.avi", 0, "mpeg4", "XVID", "mp3"},
        {"generic MPEG-4 tag becomes XVID", Input::AviFmp4, "Film.avi", 0, "mpeg4", "XVID", "mp3"},
        {"hostile output name", Input::Avi, kHostile + ".avi", 0, "mpeg4", "XVID", "mp3"},
        {"H.264/AAC from MP4", Input::Mp4, "Film.avi", 0, "h264", "H264", "aac"},
        {"broken input", Input::Text, "Film.avi", 1, "", "", ""},
        {"missing input", Input::Missing, kHostile + ".avi", 1, "", "", ""},
    };
    const auto check = [&](const FuzeMuxCase& c) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The folder ends in a slash and Kestrova adds one more.
        const std::string input = folder.path() + "//sansa_temp.avi";
        const std::string output = folder / c.output;
        Place(c.input, input);
        const std::vector<std::string> before = FolderEntries(folder.path());

        const RunResult run = RunTool(KESTROVA_FUZEMUX, {input, output});

        ASSERT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        ExpectNoCommandRan(folder);
        if (c.exitCode != 0) {
            EXPECT_NE(run.output.find("fuzemux.exe: "), std::string::npos) << run.output;
            EXPECT_EQ(FolderEntries(folder.path()), before);
            return;
        }
        // Sorted here because the expected names are not written in order.
        std::vector<std::string> expected = {c.output, "sansa_temp.avi"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FolderEntries(folder.path()), expected);
        const MediaInfo info = ProbeOrFail(output);
        EXPECT_EQ(info.formatName, "avi");
        ASSERT_TRUE(info.first("video"));
        EXPECT_EQ(info.first("video")->codec, c.video);
        EXPECT_EQ(info.first("video")->tag, c.tag);
        EXPECT_EQ(CodecOf(info, "audio"), c.audio);
        EXPECT_NEAR(info.duration, 3.0, 0.2);
        // The result must be a single RIFF chunk with an index and no OpenDML extension.
        const AviLayout layout = ReadAviLayout(output);
        EXPECT_TRUE(layout.readable);
        EXPECT_EQ(layout.riffChunks, 1);
        EXPECT_TRUE(layout.hasIndex);
        EXPECT_FALSE(layout.openDml);
    };
    for (const FuzeMuxCase& c : cases)
        check(c);
    // A single argument is a usage error, status 2.
    EXPECT_EQ(RunTool(KESTROVA_FUZEMUX, {"only-one-argument.avi"}).exitCode, 2);
}

// An interrupt while the engine writes ends the tool by that interrupt, with the engine
// ended too and neither a partial output nor a temporary file left behind.
TEST(Interrupt, EndsEveryToolWithoutLeftovers)
{
    struct Case {
        const char* tool;
        const char* program;
        Input input;
        // For mp4chaps the input is rewritten in place, so there is no OUT.
        std::vector<std::string> args; // "IN" and "OUT" stand for the paths
    };
    const std::vector<Case> cases = {
        {"mp4box", KESTROVA_MP4BOX, Input::Mp4, {"-add", "IN", "OUT"}},
        {"mp4chaps", KESTROVA_MP4CHAPS, Input::Mp4, {"-e", "1", "-Q", "IN"}},
        {"fuzemux", KESTROVA_FUZEMUX, Input::Avi, {"IN", "OUT"}},
    };
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.tool);
        TempFolder folder;
        // Both paths carry the hostile text, so the interrupt path is also tested with names a
        // shell would misread.
        const std::string input = folder / ("in " + kHostile);
        const std::string output = folder / ("out " + kHostile);
        Place(c.input, input);
        const std::string original = ReadFile(input);
        const std::vector<std::string> before = FolderEntries(folder.path());

        std::vector<std::string> argv{c.program};
        for (const std::string& arg : c.args)
            argv.push_back(arg == "IN" ? input : arg == "OUT" ? output : arg);
        TempFolder reports;
        const std::string report = reports / "engine report";
        pid_t pid = -1;
        {
            // The variables exist only while the tool is spawned. The child keeps its copy, and
            // later tests see the real engine again.
            ScopedEnvironment engine("KESTROVA_FFMPEG", KESTROVA_STALL_ENGINE);
            ScopedEnvironment reportTo("KESTROVA_STALL_REPORT", report);
            pid = Start(argv);
        }
        ASSERT_GT(pid, 0);

        // Wait until the engine has begun to write.
        bool writing = false;
        // The temporary file's name is not known here, so every entry is polled, for up to 10 s,
        // for the stall engine's "partial" text.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : FolderEntries(folder.path()))
                writing = writing || ReadFile(folder / name).rfind("partial", 0) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(writing);
        // The signal goes to the tool only; the engine's report shows whether the tool passed it
        // on.
        kill(pid, SIGINT);
        const int status = Wait(pid);

        // The tool must end by SIGINT itself, not with an exit status.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        // Without the interrupt, the stall engine returns 0 after 20 s and writes no report, so
        // this text is empty.
        EXPECT_EQ(ReadFile(report), "interrupted") << "the engine did not get the interrupt";
        // Neither a partial output nor a temporary file is left behind.
        EXPECT_EQ(FolderEntries(folder.path()), before);
        // For mp4chaps this shows the in-place rewrite never touched the input.
        EXPECT_EQ(ReadFile(input), original);
    };
    for (const Case& c : cases)
        check(c);
}

} // namespace
} // namespace kestrova::tools::testing
